// File source options: keys, parameters, the download on load and the reader's file settings.
#include "source/UFileSourceOptions.h"

#include <atomic>
#include <filesystem>

#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "schema/UTableStruct.h"
#include "source/UFileDownloader.h"
#include "source/UFileReader.h"
#include "util/UErrors.h"
#include "util/UFileUtils.h"
#include "util/UUnicode.h"

namespace ostrella {

namespace {

// Read by LoadFromFile through WindowMode; false until SetWindowMode is called.
std::atomic<bool> g_windowMode{false};
std::filesystem::path g_downloadFolder;  // set once before sessions load

// The text after the last '/', or the whole path when there is none: "/data/in/orders.v2.xml"
// gives "orders.v2.xml", and a path ending in '/' gives "". Backslashes are not treated as
// separators.
std::string NameOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

void TFileSourceOptions::SetWindowMode(bool hasWindow) { g_windowMode = hasWindow; }

bool TFileSourceOptions::WindowMode() { return g_windowMode; }

void TFileSourceOptions::SetDownloadFolder(const std::filesystem::path& folder) { g_downloadFolder = folder; }

void TFileSourceOptions::SaveToFile(TIniFile& file, std::string_view section) {
    TSourceOptions::SaveToFile(file, section);
    file.WriteString(section, "SourceFile", m_SourceFile);
    file.WriteString(section, "SourceUrl", m_SourceUrl);
}

// The base keys are read first. SetSourceFile is used instead of a plain assignment so that
// ObjectName and DisplayName follow the path.
void TFileSourceOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    TSourceOptions::LoadFromFile(file, section);
    SetSourceFile(file.ReadString(section, "SourceFile", ""));
    // The legacy "DataFile" is consulted only when "SourceFile" is missing or empty, so
    // "SourceFile" wins whenever both are set.
    if (m_SourceFile.empty()) SetSourceFile(file.ReadString(section, "DataFile", ""));
    m_SourceUrl = file.ReadString(section, "SourceUrl", "");
    if (!m_SourceUrl.empty()) {
        // With a download folder set, the download happens regardless of window mode or any
        // existing file, and SourceFile is replaced by the path in that folder.
        if (!g_downloadFolder.empty()) {
            const std::string name = NameOf(m_SourceFile);
            // The name is empty when SourceFile is empty or ends in '/'; "download.xml" is used
            // then.
            SetSourceFile((g_downloadFolder / (name.empty() ? std::string("download.xml") : name)).string());
            Download();
            return;
        }
        // With the error_code overload a failing check does not throw; exists then returns false,
        // so the file is downloaded.
        std::error_code ignored;
        // Only window mode with an existing local file skips the download; the other three
        // combinations download.
        if (!WindowMode() || !std::filesystem::exists(m_SourceFile, ignored)) Download();
    }
}

bool TFileSourceOptions::SameAs(const TDataConvertModel& other) const {
    const auto* that = dynamic_cast<const TFileSourceOptions*>(&other);
    if (that == nullptr) return false;
    // Outside "SetType1To1" neither the file nor the URL takes part in the comparison.
    if (m_SetType != kSetType1To1) return TSourceOptions::SameAs(other);
    // Two options with the same URL but different local files compare equal.
    if (!m_SourceUrl.empty()) return m_SourceUrl == that->m_SourceUrl && TSourceOptions::SameAs(other);
    return GetSourceFile() == that->GetSourceFile() && TSourceOptions::SameAs(other);
}

TFileReader& TFileSourceOptions::FileReader() {
    TDataReader& reader = Reader();
    auto* fileReader = dynamic_cast<TFileReader*>(&reader);
    if (fileReader == nullptr) {
        throw EOstrellaError("Cast Error: " + reader.ClassName() + " to TFileReader, Real type: " + reader.ClassName());
    }
    return *fileReader;
}

// SetFileName comes last and may throw EConvertError for a missing or empty file; by then the two
// flags are already set on the reader.
void TFileSourceOptions::ConfigureReader() {
    TFileReader& reader = FileReader();
    reader.SetAddFileNameColumn(m_AddFileNameColumn);
    reader.SetWithoutFileExt(m_WithoutFileExt);
    reader.SetFileName(GetSourceFile());
}

void TFileSourceOptions::RefreshTableStruct() {
    // Selecting all columns first means the names given to the table description cover every
    // column of the source.
    SelectAllColumns();
    // After SelectAllColumns the selected names are those of GetSelectedColumnNames.
    ApplySelectionToStruct();
    // The field types are inferred from m_SampleRows only after the names are applied.
    m_TableStruct->ReadSourceSampleForFieldTypes(m_SampleRows);
}

std::string TFileSourceOptions::SourceDisplayName() const {
    return m_SourceUrl.empty() ? m_SourceFile : m_SourceUrl;
}

std::string TFileSourceOptions::SourceName() const { return NameOf(m_SourceFile); }

void TFileSourceOptions::SetSource(std::string_view name) { SetSourceFile(name); }

void TFileSourceOptions::SetSourceFile(std::string_view path) {
    m_SourceFile = path;
    // RemoveExt drops the extension of the bare name: "/data/in/orders.v2.xml" gives "orders.v2".
    m_ObjectName = RemoveExt(NameOf(path));
    m_DisplayName = m_ObjectName;
}

void TFileSourceOptions::SetParam(std::string_view name, std::string_view value) {
    // "datafile" and any other name are ignored; the source file changes only through
    // SetSourceFile or SetSource.
    if (LowerCase(name) == "url") m_SourceUrl = value;
}

std::string TFileSourceOptions::GetParam(std::string_view name) const {
    const std::string lower = LowerCase(name);
    if (lower == "url") return m_SourceUrl;
    if (lower == "datafile") return m_SourceFile;
    return {};
}

void TFileSourceOptions::Download() {
    TLogger& log = TLog::CommandLine();
    log.Info("Start download");
    log.Info("From " + m_SourceUrl);
    log.Info("To " + m_SourceFile);
    // The message is kept so that "End download" is logged after a failed download as well as
    // after a successful one, before the error is raised.
    std::string failure;
    try {
        TFileDownloader downloader;
        downloader.Download(m_SourceUrl, m_SourceFile);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    log.Info("End download");
    // The downloader's message is wrapped, e.g. "Download exception: Download of " + url + "
    // failed: HTTP/1.1 404 Not Found" in the test of a 404.
    if (!failure.empty()) throw EDownloadError("Download exception: " + failure);
}

}  // namespace ostrella
