// Rejected-rows file: opened on first use, backed up once, deleted when nothing was rejected.
#include "engine/UBadFileCreator.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/ULog.h"
#include "source/UDataReader.h"
#include "util/UFileUtils.h"
#include "util/UUnicode.h"
#include "util/UUserFolders.h"

namespace ostrella {
namespace fs = std::filesystem;

namespace {

void AppendQuoted(std::string& line, std::string_view value) {
    line += '"';
    for (const char c : value) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

// Takes the advisory lock "<file>.lock". Returns its descriptor; -1 when another process holds
// it (`busy`) or the lock file cannot be made. The lock file is removed by its holder (Unlock),
// so a lock taken on a file that was removed meanwhile is tried again.
int TryLock(const std::string& lockPath, bool& busy) {
    busy = false;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0) return -1;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            busy = errno == EWOULDBLOCK;
            ::close(fd);
            return -1;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(lockPath.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    return -1;
}

void ReleaseLock(int fd, const std::string& lockPath) {
    ::unlink(lockPath.c_str());
    ::close(fd);
}

// "rows_bad.txt" -> "rows_bad.<process id>.txt".
fs::path PerRunName(const fs::path& path) {
    return path.parent_path() / (path.stem().string() + "." + std::to_string(::getpid()) + path.extension().string());
}

std::string TwoDigits(int value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

// True when `path` can be opened for writing; creates nothing that was not there.
bool CanCreate(const fs::path& path) {
    std::error_code ec;
    const bool existed = fs::exists(path, ec);
    {
        std::ofstream probe(path, std::ios::binary | std::ios::app);
        if (!probe) return false;
    }
    if (!existed) fs::remove(path, ec);
    return true;
}

}  // namespace

TBadFileCreator::~TBadFileCreator() {
    if (m_out.is_open()) m_out.close();
    Unlock();
}

std::string ReplaceDateMarkers(std::string_view name) {
    if (name.find('#') == std::string_view::npos) return std::string(name);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::pair<std::string_view, std::string> markers[] = {
        {"#yyyy#", std::to_string(local.tm_year + 1900)}, {"#mm#", TwoDigits(local.tm_mon + 1)},
        {"#dd#", TwoDigits(local.tm_mday)},               {"#hh#", TwoDigits(local.tm_hour)},
        {"#mi#", TwoDigits(local.tm_min)},                {"#ss#", TwoDigits(local.tm_sec)}};
    std::string result(name);
    for (const auto& [marker, value] : markers) {
        for (std::size_t pos = 0; pos + marker.size() <= result.size();) {
            if (SameText(std::string_view(result).substr(pos, marker.size()), marker)) {
                result.replace(pos, marker.size(), value);
                pos += value.size();
            } else {
                ++pos;
            }
        }
    }
    return result;
}

std::string TBadFileCreator::CsvLine(const std::vector<std::string_view>& values) {
    std::string line;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) line += ',';
        AppendQuoted(line, values[i]);
    }
    line += "\r\n";
    return line;
}

void TBadFileCreator::Init(TDataReader& reader) {
    m_reader = &reader;
    m_fileName = ReplaceDateMarkers(reader.BadFileName());
    m_hasHeader = reader.HasColumnNames();
    m_columnCount = reader.ColumnCount();
    m_columnNames.clear();
    for (int i = 0; i < m_columnCount; ++i) m_columnNames.push_back(reader.ColumnName(i));
}

void TBadFileCreator::StartCreate() {
    m_hasRecords = false;
    m_lostCount = 0;
    m_lostReason.clear();
}

bool TBadFileCreator::EnsureOpen() {
    if (m_isOpen) return true;
    if (m_fileName.empty()) return false;
    fs::path path(m_fileName);
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    if (!CanCreate(path)) {
        // The source's folder may be read-only (a share, a CD): fall back to the Documents folder.
        const fs::path fallback = DocumentsFolder() / "Ostrella";
        fs::create_directories(fallback, ec);
        path = fallback / path.filename();
        m_fileName = path.string();
    }
    // Another run of the same source writes this file now: this run's rows go to a file of its own.
    bool busy = false;
    m_lockPath = path.string() + ".lock";
    m_lockFd = TryLock(m_lockPath, busy);
    if (m_lockFd < 0 && busy) {
        path = PerRunName(path);
        m_fileName = path.string();
        TLog::Global().Debug("Bad file in use by another run, this run writes " + m_fileName);
    }
    try {
        // A file left by an earlier run is kept as ".bak" with its rows, replacing an older one.
        if (fs::exists(path)) {
            const fs::path backup = path.string() + ".bak";
            fs::remove(backup, ec);
            fs::rename(path, backup);
        }
        m_out.open(path, std::ios::binary | std::ios::trunc);
        if (!m_out) throw std::system_error(errno, std::generic_category(), "cannot create " + path.string());
        std::string head = "\xEF\xBB\xBF";
        if (m_hasHeader) {
            for (int i = 0; i < m_columnCount; ++i) {
                if (i > 0) head += ',';
                AppendQuoted(head, m_columnNames[static_cast<std::size_t>(i)]);
            }
            head += "\r\n";
        }
        m_out << head;
        m_out.flush();
        if (!m_out) throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
        m_isOpen = true;
    } catch (const std::exception& e) {
        if (m_out.is_open()) m_out.close();
        Unlock();
        m_lostReason = e.what();
        TLog::Global().Debug(std::string("Create bad file error: ") + e.what());
    }
    return m_isOpen;
}

void TBadFileCreator::WriteCurrentRow() {
    try {
        if (!m_reader) return;
        if (!EnsureOpen()) {
            ++m_lostCount;
            return;
        }
        std::vector<std::string_view> values;
        values.reserve(static_cast<std::size_t>(m_columnCount));
        for (int i = 0; i < m_columnCount; ++i) values.push_back(m_reader->Value(i));
        m_out << CsvLine(values);
        m_out.flush();
        if (!m_out) throw std::system_error(errno, std::generic_category(), "cannot write " + m_fileName);
        m_hasRecords = true;
    } catch (const std::exception& e) {
        ++m_lostCount;
        m_lostReason = e.what();
        TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
    }
}

void TBadFileCreator::WriteTextBlock(std::string_view text) {
    try {
        if (!EnsureOpen()) {
            ++m_lostCount;
            return;
        }
        std::string block(text);
        // The block's rows each start with a line break; the file has one after its header.
        if (block.starts_with("\r\n")) block.erase(0, 2);
        if (!block.empty() && block.back() != '\n') block += "\r\n";
        m_out << block;
        m_out.flush();
        if (!m_out) throw std::system_error(errno, std::generic_category(), "cannot write " + m_fileName);
        m_hasRecords = true;
    } catch (const std::exception& e) {
        ++m_lostCount;
        m_lostReason = e.what();
        TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
    }
}

void TBadFileCreator::Finish() {
    if (m_isOpen) {
        m_out.close();
        if (m_out.fail()) TLog::Global().Debug("Close bad file error: " + m_fileName);
        m_isOpen = false;
    }
    // Only a file is removed: whatever else holds the name is not ours. Neither is a file that
    // another run of the same source is writing now.
    std::error_code ignored;
    if (!m_hasRecords && !m_fileName.empty() && fs::is_regular_file(m_fileName, ignored)) {
        if (m_lockFd < 0) {
            bool busy = false;
            m_lockPath = m_fileName + ".lock";
            m_lockFd = TryLock(m_lockPath, busy);
        }
        if (m_lockFd >= 0) fs::remove(m_fileName, ignored);
    }
    Unlock();
}

void TBadFileCreator::Unlock() {
    if (m_lockFd >= 0) ReleaseLock(m_lockFd, m_lockPath);
    m_lockFd = -1;
}

void TBadFileCreator::CountLost(const std::string& reason) {
    ++m_lostCount;
    m_lostReason = reason;
}

void TBadFileCreator::PrependNote(const std::string& fileName, std::string_view note) {
    try {
        std::string body = ReadFileContents(fileName);
        constexpr std::string_view bom = "\xEF\xBB\xBF";
        if (std::string_view(body).starts_with(bom)) body.erase(0, bom.size());
        std::string head(bom);
        AppendQuoted(head, note);
        head += "\r\n";
        WriteBytesToFile(fileName, head + body);
    } catch (const std::exception& e) {
        TLog::Global().Debug(std::string("Write bad file error: ") + e.what());
    }
}

}  // namespace ostrella
