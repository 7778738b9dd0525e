// Test helper: the lines the "Global" logger writes while the object lives.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "logging/ULog.h"

namespace ostrella::ui::uitest {

class TLogCapture {
public:
    TLogCapture() { TLog::Global().AddAppender(m_memory); }
    ~TLogCapture() { TLog::Global().RemoveAppender(m_memory); }
    TLogCapture(const TLogCapture&) = delete;
    TLogCapture& operator=(const TLogCapture&) = delete;

    // True when a line holds the level word ("[error]") and then `text` after a TAB.
    bool HasLine(std::string_view level, std::string_view text) const {
        const auto lines = m_memory.Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            const std::string tail = std::string(level) + "\t" + std::string(text);
            return line.find(tail) != std::string::npos;
        });
    }
    std::string Text() const { return m_memory.GetText(); }

private:
    TMemoryLogAppender m_memory;
};

}  // namespace ostrella::ui::uitest
