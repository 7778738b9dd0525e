// A conversion session: six option objects saved in one session file, and the one item that the
// row loop converts at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/USessionObjectFactory.h"

namespace ostrella {

class TBadFileCreator;
class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TConvertTypeOptions;
class TDataConvertModel;
class TDataReader;
class TDataWriter;
class TDestOptions;
class TDestSetOptions;
class TItemMapOptions;
class TPartRowDataReader;
class TSourceOptions;
class TSourceSetOptions;

// The work of one item: a prepared reader on one source and a prepared writer on the target.
class TConvertItem {
public:
    TConvertItem();
    ~TConvertItem();

    // References set by the session's ConfigOne; they point into the session's option objects.
    TConvertTypeOptions* TypeOptions = nullptr;
    TSourceOptions* SourceOptions = nullptr;
    TDestOptions* DestOptions = nullptr;
    TConvertRowsSelectOptions* RowsSelect = nullptr;
    TConvertMiscOptions* Misc = nullptr;
    bool IsMulti = false;
    // Whether a file is one of the sources of the session's set (N To 1; empty for 1 To 1).
    std::function<bool(const std::string& path)> IsSetSource;

    // Prepares the source reader, the writer (once per N To 1 run) and the row window.
    // Throws "Error: Skip rows (n) >= Total rows (m)" when the window starts after the last row.
    void Prepare();
    // Initialises the rejected-rows file and checks that the writer takes every read column.
    // Throws EOstrellaError when the rejected-rows file would be another source of the set.
    void DoAfterDataReaderOpen();
    int64_t MaxErrors() const;
    // Misc's AbsentAsNull; false without misc options.
    bool AbsentAsNull() const;
    bool IsMultiItem() const;
    bool IsFirstItem() const;
    bool IsLastItem() const;

    TDataReader& Reader() const { return *m_Reader; }
    TDataWriter& Writer() const { return *m_Writer; }
    TBadFileCreator& BadFile() const { return *m_BadFile; }

private:
    TDataReader* m_Reader = nullptr;  // the source options' reader or m_RowWindow
    TDataWriter* m_Writer = nullptr;  // owned by the destination options
    std::unique_ptr<TPartRowDataReader> m_RowWindow;
    std::unique_ptr<TBadFileCreator> m_BadFile;
};

class TConvertSession {
public:
    // The factory must outlive the session. The session owns the type options.
    TConvertSession(TSessionObjectFactory& factory, std::unique_ptr<TConvertTypeOptions> typeOptions);
    ~TConvertSession();
    TConvertSession(const TConvertSession&) = delete;
    TConvertSession& operator=(const TConvertSession&) = delete;

    void ApplyFileSetting(const TSessionFileSetting& setting);

    // Backs up an existing file (".bak"), remembers the name and writes every option object.
    void SaveAs(const std::filesystem::path& file);
    // Writes every option object into the main section of the file, key by key.
    void SaveToFile(const std::filesystem::path& file);
    // Reads every option object from the main section, each followed by its AfterLoad. Throws
    // EInvalidSessionError naming the file when it has no main section (an empty file, one of
    // other sections or of lines that are no INI entries) and, from the option objects, naming
    // the key and its value when a value cannot be taken.
    void Load(const std::filesystem::path& file);
    bool SameAs(const TConvertSession& other) const;
    bool IsBlank() const;
    // True without a file name, and when the option values saved in the file differ from the
    // session's. The file is read without AfterLoad (no source parsed, no database asked).
    bool IsChanged() const;
    std::unique_ptr<TConvertSession> NewCopy() const;
    // "From : " + source display text + CR LF + "To : " + destination display text.
    std::string Describe() const;
    std::string DisplayName() const;

    int ItemCount() const;
    // Points the item at item number index (from 0). Throws EOstrellaError when the session's
    // "LogFile" is the item's source file, or its "SaveToSqlFile" the source or the session file.
    void ConfigOne(int index);
    bool IsItemReady() const;
    void AfterConvertOne(int index);
    void AfterConvertAll(const std::vector<std::string>& succeededNames);
    std::string GetItemSourceName() const;
    // The source of item number index as the run log names it, known also when ConfigOne(index)
    // failed; empty when there is no such item.
    std::string ItemSourceDisplayName(int index) const;
    std::string GetItemDestName() const;

    TConvertTypeOptions& TypeOptions() const { return *m_TypeOptions; }
    TSourceSetOptions& SourceSet() const { return *m_SourceSet; }
    TDestSetOptions& DestSet() const { return *m_DestSet; }
    TItemMapOptions& ItemMap() const { return *m_ItemMap; }
    TConvertRowsSelectOptions& RowsSelect() const { return *m_RowsSelect; }
    TConvertMiscOptions& Misc() const { return *m_Misc; }
    TConvertItem& Item() const { return *m_Item; }

    const std::filesystem::path& FileName() const { return m_FileName; }
    const TSessionFileSetting& FileSetting() const { return m_Setting; }
    std::string SectionName() const { return m_Setting.SectionName.empty() ? "Convert" : m_Setting.SectionName; }

private:
    void AddToRecentList() const;
    void CheckScriptFile() const;
    std::vector<TDataConvertModel*> Models() const;

    TSessionObjectFactory& m_Factory;
    std::unique_ptr<TConvertTypeOptions> m_TypeOptions;
    std::unique_ptr<TSourceSetOptions> m_SourceSet;
    std::unique_ptr<TDestSetOptions> m_DestSet;
    std::unique_ptr<TItemMapOptions> m_ItemMap;
    std::unique_ptr<TConvertRowsSelectOptions> m_RowsSelect;
    std::unique_ptr<TConvertMiscOptions> m_Misc;
    std::unique_ptr<TConvertItem> m_Item;
    TSessionFileSetting m_Setting;
    std::filesystem::path m_FileName;
};

// Builds a session for a file: the conversion type stored in its main section, else the one of
// its extension; then loads it (Load: EInvalidSessionError for a session that cannot run).
std::unique_ptr<TConvertSession> LoadSession(TSessionObjectFactory& factory, const std::filesystem::path& file);

}  // namespace ostrella
