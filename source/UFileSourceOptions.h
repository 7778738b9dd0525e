// Source options of a file source: the local path and, optionally, the URL it is downloaded from.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "source/USourceOptions.h"

namespace ostrella {

class TFileReader;

// Options of a source that is one file. The concrete options (XML) create the reader, which must
// be a TFileReader.
//
// Session keys (after those of TSourceOptions): "SourceFile", "SourceUrl"; the legacy key
// "DataFile" is read when "SourceFile" leaves the source file empty. AddFileNameColumn and
// WithoutFileExt are not stored; the folder set sets them for its items.
class TFileSourceOptions : public TSourceOptions {
public:
    std::string ClassName() const override { return "TFileSourceOptions"; }

    // --- option-object operations ---
    void SaveToFile(TIniFile& file, std::string_view section) override;
    // Reads the keys, then downloads SourceUrl into SourceFile when a URL is set and either the
    // program runs without a window (see SetWindowMode) or the local file does not exist.
    // A failed download throws EDownloadError "Download exception: " + the downloader's message.
    void LoadFromFile(const TIniFile& file, std::string_view section) override;
    // With the set type "SetType1To1": equal SourceUrl when this one has a URL, otherwise equal
    // source files, and in both cases the comparison of TSourceOptions. With any other set type
    // only the latter.
    bool SameAs(const TDataConvertModel& other) const override;

    // --- source-option operations ---
    // The reader's AddFileNameColumn and WithoutFileExt from these options; then the reader's
    // SetFileName(SourceFile), which checks the file (and so raises "Can not find file: " ... or
    // "The file is empty: " ... out of every preview, sample or conversion that needs it).
    void ConfigureReader() override;
    // A file source keeps its saved selection (unknown names are resolved by name later).
    void ValidateSelection() override {}
    // Selects all columns, gives their names to the table description and lets it infer the
    // columns' field types from the sample rows.
    void RefreshTableStruct() override;
    // SourceUrl when set, otherwise SourceFile.
    std::string SourceDisplayName() const override;
    // The file name of SourceFile without folder.
    std::string SourceName() const override;
    // SetSourceFile(name).
    void SetSource(std::string_view name) override;
    // "url" (any letter case) sets SourceUrl; other names are ignored.
    void SetParam(std::string_view name, std::string_view value) override;
    // "url" gives SourceUrl, "datafile" SourceFile (any letter case); other names the empty text.
    std::string GetParam(std::string_view name) const override;

    // --- file-source operations ---
    virtual std::string GetSourceFile() const { return m_SourceFile; }
    // SourceFile := path; ObjectName := its file name without folder and extension; DisplayName :=
    // ObjectName.
    virtual void SetSourceFile(std::string_view path);

    // Downloads SourceUrl into SourceFile, logging "Start download", "From " + url, "To " + file and
    // "End download" at info level to the "cmdline" logger. Throws EDownloadError
    // "Download exception: " + message on failure; the local file is then left as it was.
    void Download();

    // The reader as a file reader; throws EOstrellaError when the concrete options made another kind.
    TFileReader& FileReader();

    const std::string& SourceFile() const { return m_SourceFile; }
    const std::string& SourceUrl() const { return m_SourceUrl; }
    void SetSourceUrl(std::string_view url) { m_SourceUrl = url; }
    bool AddFileNameColumn() const { return m_AddFileNameColumn; }
    void SetAddFileNameColumn(bool value) { m_AddFileNameColumn = value; }
    bool WithoutFileExt() const { return m_WithoutFileExt; }
    void SetWithoutFileExt(bool value) { m_WithoutFileExt = value; }

    // Whether the process shows a window. Without one (the default, as in command-line runs) a
    // session with a URL always downloads the file again when it is loaded; with one only when
    // the local file is missing. The application sets it once at start-up.
    static void SetWindowMode(bool hasWindow);
    static bool WindowMode();
    // When not empty, a URL source is downloaded into this folder (under the file name of its
    // "SourceFile", else "download.xml") instead of its "SourceFile": a dry run reads the URL
    // and leaves the session's source folder alone. Empty by default.
    static void SetDownloadFolder(const std::filesystem::path& folder);

protected:
    std::string m_SourceFile;
    std::string m_SourceUrl;
    bool m_AddFileNameColumn = false;
    bool m_WithoutFileExt = false;
};

}  // namespace ostrella
