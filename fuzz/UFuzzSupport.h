// Shared pieces of the fuzz targets: a private per-process folder that stands in for the user's
// folders, byte-exact file writing, and a reader that takes settings off the front of an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace ostrella::fuzz {

// Creates (once per process) a fresh folder below the system's temporary folder, points HOME,
// XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR into it so that settings, logs and per-user state never
// reach the real user's files, and removes it when the process exits.
const std::filesystem::path& WorkDir();

// Writes the bytes as they are (no encoding, no line-end change) into WorkDir()/name; returns the
// path. Aborts when the file cannot be written: a fuzz run on a full disk would report nonsense.
std::filesystem::path WriteInput(std::string_view name, std::string_view bytes);

// Reports a broken property of the code under test and aborts, so that libFuzzer keeps the input.
[[noreturn]] void Fail(std::string_view what, std::string_view detail);

// Consumes an input front to back: single bytes for settings, lines for texts, the rest as it is.
class TInputCursor {
public:
    TInputCursor(const uint8_t* data, size_t size)
        : m_text(reinterpret_cast<const char*>(data), size) {}

    // The next byte, or 0 when the input is used up.
    uint8_t Byte();
    // The text up to the next LF (not included; the LF is consumed), or all that is left.
    std::string_view Line();
    // Everything not consumed yet.
    std::string_view Rest() const { return m_text.substr(m_pos); }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

}  // namespace ostrella::fuzz
