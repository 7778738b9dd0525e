/*
 * Runs posted tasks one at a time, in posting order, on a thread of its own. Post queues a task
 * under the mutex and wakes Loop. Loop flags itself busy while a task runs, and WaitIdle blocks
 * until the queue is empty and nothing runs.
 */
#include "ui/sql/USqlWorker.h"

namespace ostrella::ui {

TSqlWorker::TSqlWorker() : m_thread([this] { Loop(); }) {}

TSqlWorker::~TSqlWorker() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void TSqlWorker::Post(std::function<void()> task) {
    {
        const std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_all();
}

bool TSqlWorker::WaitIdle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, timeout, [this] { return !m_busy && m_tasks.empty(); });
}

void TSqlWorker::Loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_busy = false;
            if (m_tasks.empty()) m_idle.notify_all();
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            // Reached only when stopping and the queue is empty, so queued tasks still run before
            // the thread ends.
            if (m_tasks.empty()) return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_busy = true;
        }
        task();
    }
}

}  // namespace ostrella::ui
