// The thread on which the SQL window's statements run: tasks in the order posted, one at a time,
// so the window stays live while the server works.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ostrella::ui {

class TSqlWorker {
public:
    TSqlWorker();
    // Runs the tasks still queued, then ends the thread.
    ~TSqlWorker();
    TSqlWorker(const TSqlWorker&) = delete;
    TSqlWorker& operator=(const TSqlWorker&) = delete;

    // Queues a task (from any thread). A task must not throw.
    void Post(std::function<void()> task);
    // Waits until no task runs or waits (false when `timeout` passed first).
    bool WaitIdle(std::chrono::milliseconds timeout);
    // True on the worker's own thread.
    bool OnWorkerThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void Loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    bool m_stopping = false;
    bool m_busy = false;
    std::condition_variable m_idle;
    std::thread m_thread;
};

}  // namespace ostrella::ui
