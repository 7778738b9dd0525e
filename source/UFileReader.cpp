// The file level of the file readers.
#include "source/UFileReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "logging/UDebugHelper.h"
#include "logging/ULog.h"
#include "source/UFileLineCountCache.h"
#include "source/UXmlByteSource.h"
#include "util/UErrors.h"
#include "util/UFileUtils.h"

namespace ostrella {

namespace {

// The name's extension: from its last "." on, within the last path component.
std::string ExtensionOf(std::string_view path) {
    // Only a dot after the last slash counts: "a.b/c" has no extension, and "orders.xml" gives
    // ".xml". The dot is kept in the result, so the caller can cut it off by length.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return std::string(path.substr(dot));
}

std::string NameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    // With no slash, the whole path is the name.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

void TFileReader::SetFileName(const std::string& path) {
    struct stat info {};
    // A missing path, an empty string and a folder all give the same "Can not find file" error.
    // Only after that are other non-regular files, empty files and unreadable files told apart, in
    // that order.
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
        throw EConvertError("Can not find file: " + path);
    }
    if (!S_ISREG(info.st_mode)) throw EConvertError("Not a regular file: " + path);
    if (info.st_size == 0) throw EConvertError("The file is empty: " + path);
    // The file is opened only to prove that it can be read, then closed at once; the concrete
    // reader opens it again itself.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw EConvertError("Can not read file: " + path + " (" + std::strerror(errno) + ")");
    ::close(fd);
    m_FileName = path;
    // Resets the cached count, so a new file is counted the next time LineCount is asked for.
    m_LineCount = -1;
}

int64_t TFileReader::LineCount() const {
    if (!CountsLines() || m_FileName.empty()) return 0;
    // Counted at most once per file name; m_LineCount is mutable so that this const getter can
    // store the result.
    if (m_LineCount < 0) m_LineCount = TFileLineCountCache::GetLineCount(m_FileName);
    return m_LineCount;
}

int TFileReader::ColumnCount() const {
    return static_cast<int>(m_ColumnNames.size()) + (m_AddFileNameColumn ? 1 : 0);
}

std::string TFileReader::ColumnName(int ordinal) const {
    const int own = static_cast<int>(m_ColumnNames.size());
    // The extra column sits at index ColumnNames.size(), so it is checked before the bounds test,
    // which would otherwise reject it.
    if (m_AddFileNameColumn && ordinal == own) return "FileName";
    if (ordinal < 0 || ordinal >= own) {
        throw EOstrellaError("List index out of bounds (" + std::to_string(ordinal) + ")");
    }
    return m_ColumnNames[static_cast<size_t>(ordinal)];
}

std::string_view TFileReader::Value(int ordinal) {
    if (m_AddFileNameColumn && ordinal == static_cast<int>(m_ColumnNames.size())) {
        const std::string name = NameOf(m_FileName);
        // Kept in a member so that the returned view stays valid after this call returns, until
        // the next request for this column.
        m_FileNameValue = m_WithoutFileExt ? RemoveExt(name) : name;
        return m_FileNameValue;
    }
    return FieldValue(ordinal);
}

bool TFileReader::IsAbsent(int ordinal) {
    if (m_AddFileNameColumn && ordinal == static_cast<int>(m_ColumnNames.size())) return false;
    return FieldIsAbsent(ordinal);
}

std::string TFileReader::Description() const { return "From File: " + m_FileName; }

std::string TFileReader::BadFileName() const {
    const std::string ext = ExtensionOf(m_FileName);
    const std::string stem = m_FileName.substr(0, m_FileName.size() - ext.size());
    // The comparison is case-sensitive, so "data.xlsx" gives "data_bad.csv", while a name without
    // an extension gives name + "_bad.txt".
    const bool table = ext == ".txt" || ext == ".xls" || ext == ".xlsx";
    return stem + "_bad" + (table ? ".csv" : ".txt");
}

void TFileReader::LogFileInfo() {
    TDebugHelper& helper = TDebugHelper::Instance();
    if (helper.IsLogged(m_FileName)) return;
    TLogger& log = TLog::Global();
    if (log.IsEnabled(TLogLevel::Debug)) {
        log.Debug(m_FileName);
        const TPackKind packed = TXmlByteSource::DetectKind(m_FileName);
        if (packed != TPackKind::Plain) {
            // The lines are those of the unpacked text; the packed bytes are no text to show.
            log.Debug(FileSizeText(m_FileName) + " (" + TXmlByteSource::KindName(packed) + ")");
            if (CountsLines()) log.Debug(std::to_string(LineCount()) + " lines");
        } else {
            log.Debug(FileSizeText(m_FileName));
            if (CountsLines()) log.Debug(std::to_string(LineCount()) + " lines");
            if (LogsFileHead()) log.Debug(FileHeadText(m_FileName, LineCount()));
        }
    }
    // The path is marked even when debug logging is off, so turning debug on later in the process
    // does not log this file.
    helper.MarkLogged(m_FileName);
}

}  // namespace ostrella
