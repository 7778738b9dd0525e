// Rejected-rows file: opened on first use, backed up once, deleted when nothing was rejected.
#include "engine/UBadFileCreator.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "logging/ULog.h"
#include "source/UDataReader.h"
#include "util/UUnicode.h"
#include "util/UUserFolders.h"

namespace ostrella {
namespace fs = std::filesystem;

namespace {

void AppendQuoted(std::string& line, std::string_view value, bool escape) {
    line += '"';
    if (!escape) {
        line.append(value);
    } else {
        for (const char c : value) {
            if (c == '"')
                line += "\"\"";
            else if (c == '\r')
                line += ' ';
            else if (c != '\n')
                line += c;
        }
    }
    line += '"';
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
        AppendQuoted(line, values[i], true);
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
                AppendQuoted(head, m_columnNames[static_cast<std::size_t>(i)], false);
            }
            head += "\r\n";
        }
        m_out << head;
        m_out.flush();
        if (!m_out) throw std::system_error(errno, std::generic_category(), "cannot write " + path.string());
        m_isOpen = true;
    } catch (const std::exception& e) {
        if (m_out.is_open()) m_out.close();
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
    // Only a file is removed: whatever else holds the name is not ours.
    std::error_code ignored;
    if (!m_hasRecords && !m_fileName.empty() && fs::is_regular_file(m_fileName, ignored)) fs::remove(m_fileName, ignored);
}

}  // namespace ostrella
