// Shared pieces of the fuzz targets.
#include "fuzz/UFuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace ostrella::fuzz {

namespace {

// Empty until the first WorkDir() call creates the folder; every later call returns this same
// path.
std::filesystem::path g_workDir;

// Uses the error_code overload so that a folder that cannot be removed at exit is ignored rather
// than throwing.
void RemoveWorkDir() {
    std::error_code ignored;
    if (!g_workDir.empty()) std::filesystem::remove_all(g_workDir, ignored);
}

}  // namespace

const std::filesystem::path& WorkDir() {
    if (!g_workDir.empty()) return g_workDir;
    // A memory file system where there is one: the targets write files on every run, and the INI
    // layer syncs each write to disk.
    std::error_code ec;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm")
                                                                                        : std::filesystem::temp_directory_path();
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the name of the
    // folder it created.
    std::string pattern = (base / "ostrella-fuzz.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create the work folder", pattern);
    g_workDir = pattern;
    const std::filesystem::path config = g_workDir / "config";
    const std::filesystem::path documents = g_workDir / "documents";
    std::filesystem::create_directories(config);
    std::filesystem::create_directories(documents);
    ::setenv("HOME", g_workDir.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    // Registered only on the first call, because later calls return before reaching here.
    std::atexit(RemoveWorkDir);
    return g_workDir;
}

std::filesystem::path WriteInput(std::string_view name, std::string_view bytes) {
    const std::filesystem::path path = WorkDir() / std::filesystem::path(name);
    std::error_code ignored;
    // Lets names with folders, such as "data/orders.xml", be written; errors here surface through
    // the stream check below.
    std::filesystem::create_directories(path.parent_path(), ignored);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close so that a failed final flush also counts as a failed write.
    if (!out) Fail("cannot write the input file", path.string());
    return path;
}

void Fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "FUZZ PROPERTY BROKEN: %.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

uint8_t TInputCursor::Byte() {
    // Past the end every call yields 0, so a short input reads as zero settings rather than
    // failing.
    if (m_pos >= m_text.size()) return 0;
    return static_cast<uint8_t>(m_text[m_pos++]);
}

std::string_view TInputCursor::Line() {
    const std::string_view rest = Rest();
    const size_t end = rest.find('\n');
    if (end == std::string_view::npos) {
        m_pos = m_text.size();
        return rest;
    }
    // Example: rest "ab\ncd" gives end 2, returns "ab" and advances 3, leaving "cd".
    m_pos += end + 1;
    return rest.substr(0, end);
}

}  // namespace ostrella::fuzz
