// Sessions and items: saving, loading, comparing, and preparing one item for the row loop.
#include "engine/UConvertSession.h"

#include <system_error>

#include "engine/UBadFileCreator.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/USetOptions.h"
#include "logging/ULog.h"
#include "persistence/UIniFile.h"
#include "persistence/USessionFiles.h"
#include "source/UDataReader.h"
#include "source/UFileSourceOptions.h"
#include "source/USourceOptions.h"
#include "source/USourceSetChoiceOptions.h"
#include "util/UErrors.h"
#include "values/UNumberFormatParser.h"
#include "writer/UDataWriter.h"
#include "writer/UDestOptions.h"
#include "writer/UTableDestOptions.h"

namespace ostrella {
namespace fs = std::filesystem;

namespace {

// Shorthand for a debug line in the Global log.
void Debug(std::string_view text) { TLog::Global().Debug(text); }

bool SameFile(const std::string& a, const std::string& b) {
    // An empty name never matches, so an unset log file or script name never counts as the source.
    if (a.empty() || b.empty()) return false;
    if (a == b) return true;
    std::error_code ec;
    // Compares the files on disk; with an error code a missing file yields false instead of
    // throwing.
    return fs::equivalent(a, b, ec);
}

}  // namespace

// Each item owns one rejected-rows creator for its whole life and reuses it for every item it
// prepares.
TConvertItem::TConvertItem() : m_BadFile(std::make_unique<TBadFileCreator>()) {}
TConvertItem::~TConvertItem() = default;

// Without Misc there is no limit, which 0 stands for.
int64_t TConvertItem::MaxErrors() const { return Misc ? Misc->ErrorsToAllow : 0; }
bool TConvertItem::AbsentAsNull() const { return Misc && Misc->AbsentAsNull; }
// Without DestOptions an item counts as a single, stand-alone item.
bool TConvertItem::IsMultiItem() const { return DestOptions && DestOptions->IsMultiItem; }
bool TConvertItem::IsFirstItem() const { return DestOptions && DestOptions->IsFirstItem; }
bool TConvertItem::IsLastItem() const { return DestOptions && DestOptions->IsLastItem; }

void TConvertItem::Prepare() {
    Debug("SourceOptions.PrepareConvert");
    TLog::CommandLine().Debug("SourceOptions.PrepareConvert");
    SourceOptions->PrepareConvert();
    Debug("SourceOptions.DataReader");
    // A window built for an earlier item wraps that item's reader, so it is dropped before
    // m_Reader takes the plain reader of this one.
    m_RowWindow.reset();
    m_Reader = &SourceOptions->DataReader();

    // The first file of a folder run may have failed before it chose the writer: the first
    // item that gets here does it then.
    if (!DestOptions->IsMultiItem || DestOptions->IsFirstItem || !m_Writer) {
        Debug("DestOptions.PrepareConvert");
        DestOptions->AfterLoad();
        DestOptions->ChooseWriter();
        Debug("DestOptions.DataWriter");
        m_Writer = DestOptions->CurrentWriter();
    } else if (DestOptions->NeedRefreshAfterNTo1First()) {
        Debug("SourceOptions.SelectAllColumns");
        // All columns are selected so that OriginColumnNames lists every column the destination
        // must learn about.
        SourceOptions->SelectAllColumns();
        Debug("DestOptions.RefreshAfterNTo1First");
        TStringList columns;
        for (const auto& name : SourceOptions->OriginColumnNames()) columns.Add(name);
        DestOptions->RefreshAfterNTo1First(columns);
        Debug("DestOptions.DataWriter");
        m_Writer = DestOptions->CurrentWriter();
    }
    // Choosing or refreshing may still leave no writer; the item stops here, before any row is
    // read.
    if (!m_Writer) throw EOstrellaError("No data writer for " + DestOptions->GetDestDescription());

    Debug("ConfigDataReaderWithConvertRowsSelectOptions");
    if (RowsSelect->IsPart()) {
        const int64_t total = m_Reader->TotalRows();
        // An unknown or empty total (0 or less) skips the check; with 100 rows, SkipRows 100
        // throws, while SkipRows 99 leaves row 100.
        if (total > 0 && total <= RowsSelect->SkipRows)
            throw EOstrellaError("Error: Skip rows (" + std::to_string(RowsSelect->SkipRows) + ") >= Total rows (" +
                                 std::to_string(total) + ")");
        // Rows count from 1, so SkipRows 10 makes row 11 the window's first row.
        m_RowWindow = std::make_unique<TPartRowDataReader>(*m_Reader, RowsSelect->SkipRows + 1, RowsSelect->LoadRows);
        // From here on the row loop reads through the window; m_RowWindow owns it, and it refers
        // to the plain reader.
        m_Reader = m_RowWindow.get();
    }

    // The source's table structure is handed over only when the writer asks for it and the source
    // has one.
    if (m_Writer->NeedInitBySourceTableStruct() && SourceOptions->HasTableStruct()) {
        Debug("FDataWriter.InitBySourceTableStruct");
        m_Writer->InitBySourceTableStruct(SourceOptions->TableStruct());
    }

    // The table writer takes its columns from the target, not from the source's description.
    if (IsMulti || TypeOptions->DestType == "Table") {
        // A sample is read only for items of several-item sessions or for table destinations, and
        // only when the writer asks.
        if (m_Writer->NeedReadSourceSample()) {
            Debug("FDataWriter.ReadSourceSample");
            m_Writer->ReadSourceSample(SourceOptions->SampleRows());
        }
    }

    // The check keeps the four descriptions from being built when debug logging is off.
    if (TLog::Global().IsEnabled(TLogLevel::Debug)) {
        Debug(SourceOptions->GetDescription());
        Debug(DestOptions->GetDescription());
        Debug(m_Reader->DebugText());
        Debug(m_Writer->DebugText());
    }
}

void TConvertItem::DoAfterDataReaderOpen() {
    // The rejected-rows file is replaced when rows are rejected and deleted when none are: it
    // may not be a source that is still to be read.
    if (IsSetSource) {
        // The markers are replaced as the creator will replace them, so the name checked is the
        // one that would be written.
        const std::string badFile = ReplaceDateMarkers(m_Reader->BadFileName());
        // IsSetSource is set only for item source sets (see ConfigOne); for other sources no check
        // is made.
        if (!badFile.empty() && IsSetSource(badFile))
            throw EOstrellaError("The rejected-rows file \"" + badFile + "\" of \"" +
                                 SourceOptions->SourceDisplayName() + "\" is a source file of this session; rename one of them");
    }
    // Init comes after the check, so a conflicting name never reaches the creator.
    m_BadFile->Init(*m_Reader);
    const auto writeCount = static_cast<int>(m_Writer->FieldCount());
    // Fewer target fields than read columns always fails, e.g. 5 columns read into 4 fields.
    if (writeCount < m_Reader->ColumnCount()) {
        throw EOstrellaError("ReadColumnCount: " + std::to_string(m_Reader->ColumnCount()) +
                             " > WriteColumnCount: " + std::to_string(writeCount) +
                             ", SourceOptions.SelectedColumnCount: " + std::to_string(SourceOptions->SelectedColumnCount()) +
                             ", SourceOptions.OriginColumnCount: " + std::to_string(SourceOptions->OriginColumnCount()) +
                             ". ");
    }
    // More target fields than source columns: values would land in the wrong fields. An item
    // of a folder run after the first writes through the first item's fields and is left alone.
    if (writeCount > m_Reader->ColumnCount() && m_Reader->TotalRows() > 0 && (!IsMultiItem() || IsFirstItem())) {
        // Reached only when the source has rows and the item is single or first; e.g. 3 columns
        // into 4 fields fails.
        throw EOstrellaError("ReadColumnCount: " + std::to_string(m_Reader->ColumnCount()) +
                             " < WriteColumnCount: " + std::to_string(writeCount) +
                             ", SourceOptions.SelectedColumnCount: " + std::to_string(SourceOptions->SelectedColumnCount()) +
                             ", SourceOptions.OriginColumnCount: " + std::to_string(SourceOptions->OriginColumnCount()) +
                             ". DestFields names more fields than the source has columns. ");
    }
}

// Type options come first because the factory builds the source set, destination set and item map
// from them.
TConvertSession::TConvertSession(TSessionObjectFactory& factory, std::unique_ptr<TConvertTypeOptions> typeOptions)
    : m_Factory(factory), m_TypeOptions(std::move(typeOptions)) {
    m_SourceSet = factory.NewSourceSetOptions(*m_TypeOptions);
    m_DestSet = factory.NewDestSetOptions(*m_TypeOptions);
    m_ItemMap = factory.NewItemMapOptions(*m_TypeOptions);
    m_RowsSelect = std::make_unique<TConvertRowsSelectOptions>();
    m_Misc = std::make_unique<TConvertMiscOptions>();
    // The item map gets raw pointers to sets that the session owns and keeps for its whole life.
    m_ItemMap->SetSourceSet(m_SourceSet.get());
    m_ItemMap->SetDestSet(m_DestSet.get());
    m_Item = std::make_unique<TConvertItem>();
    // The file setting chosen by convert type decides, among other things, the subkey of the
    // recent list.
    ApplyFileSetting(factory.GetSessionFileSetting(m_TypeOptions->ConvertType));
}

TConvertSession::~TConvertSession() = default;

// The order is fixed: saving and loading follow it, and SameAs compares models by position.
std::vector<TDataConvertModel*> TConvertSession::Models() const {
    return {m_TypeOptions.get(), m_SourceSet.get(), m_DestSet.get(), m_ItemMap.get(), m_RowsSelect.get(), m_Misc.get()};
}

void TConvertSession::ApplyFileSetting(const TSessionFileSetting& setting) { m_Setting = setting; }

void TConvertSession::AddToRecentList() const {
    IUserStateStore* store = m_Factory.StateStore();
    // Without a state store or a subkey, no recent entry is made; otherwise the absolute path is
    // added.
    if (!store || m_Setting.MruSubKey.empty()) return;
    TSessionMruList(*store, m_Setting.MruSubKey).Add(fs::absolute(m_FileName).string());
}

void TConvertSession::SaveAs(const fs::path& file) {
    // The name is set first so the recent list gets the new path; an existing file is backed up
    // before it is overwritten.
    m_FileName = file;
    if (fs::exists(file)) BackupSessionFile(file);
    AddToRecentList();
    SaveToFile(file);
}

void TConvertSession::SaveToFile(const fs::path& file) {
    TIniFile ini(file);
    const std::string section = SectionName();
    // All models write into the one section named by SectionName.
    for (TDataConvertModel* model : Models()) model->SaveToFile(ini, section);
}

void TConvertSession::Load(const fs::path& file) {
    m_FileName = file;
    // The name and the recent entry are set before the section check, so a file that fails to load
    // is still recorded.
    AddToRecentList();
    const TIniFile ini(file);
    const std::string section = SectionName();
    // The message tells a blank file (only spaces and line breaks) from one that merely lacks this
    // section.
    if (!ini.SectionExists(section))
        throw EInvalidSessionError(file.string(), ini.ReadText().find_first_not_of(" \t\r\n") == std::string::npos
                                                      ? "the file is empty, a session needs a [" + section + "] section"
                                                      : "no [" + section + "] section");
    for (TDataConvertModel* model : Models()) {
        model->LoadFromFile(ini, section);
        // Each model gets AfterLoad right after its own values are read, before the next model
        // loads.
        model->AfterLoad();
    }
    // A file without a convert type takes it from its extension.
    if (m_TypeOptions->ConvertType.empty())
        m_TypeOptions->ConvertType = m_Factory.GetConvertTypeByExt(file.extension().string());
}

bool TConvertSession::SameAs(const TConvertSession& other) const {
    const auto mine = Models();
    const auto theirs = other.Models();
    if (mine.size() != theirs.size()) return false;
    for (std::size_t i = 0; i < mine.size(); ++i)
        if (!mine[i]->SameAs(*theirs[i])) return false;
    return true;
}

bool TConvertSession::IsBlank() const {
    // A named session is never blank; an unnamed one is blank with no destination text or with no
    // items.
    if (!m_FileName.empty()) return false;
    if (m_DestSet->GetDisplayText().empty()) return true;
    return ItemCount() == 0;
}

std::unique_ptr<TConvertSession> TConvertSession::NewCopy() const {
    // The copy holds freshly built options with a copy of the type options; no values are loaded
    // into it.
    return std::make_unique<TConvertSession>(m_Factory, TConvertTypeOptions::Copy(*m_TypeOptions));
}

bool TConvertSession::IsChanged() const {
    // A session never saved always counts as changed.
    if (m_FileName.empty()) return true;
    // Only the saved values are compared: no AfterLoad (which would parse the source again,
    // query the database or download a URL) and no entry in the recent list.
    try {
        if (!fs::exists(m_FileName)) return true;
        const TIniFile ini(m_FileName);
        const std::string section = SectionName();
        if (!ini.SectionExists(section)) return true;
        auto copy = NewCopy();
        // Only the stored values are read into the copy, so the comparison sees the file as it is
        // on disk.
        for (TDataConvertModel* model : copy->Models()) model->LoadValuesFromFile(ini, section);
        if (copy->m_TypeOptions->ConvertType.empty())
            copy->m_TypeOptions->ConvertType = m_Factory.GetConvertTypeByExt(m_FileName.extension().string());
        return !copy->SameAs(*this);
    } catch (const std::exception&) {
        // A file that no longer reads as this session's differs from it.
        return true;
    }
}

std::string TConvertSession::Describe() const {
    return "From : " + m_SourceSet->GetDisplayText() + "\r\nTo : " + m_DestSet->GetDisplayText();
}

std::string TConvertSession::DisplayName() const { return m_FileName.empty() ? Describe() : m_FileName.string(); }

int TConvertSession::ItemCount() const { return m_ItemMap->ItemCount(); }

void TConvertSession::ConfigOne(int index) {
    // The item map chooses the item first; the pointers below then point to the session's options
    // for that item.
    m_ItemMap->ConfigOne(index);
    if (TLog::Global().IsEnabled(TLogLevel::Debug))
        for (TDataConvertModel* model : Models()) Debug(model->GetDescription());
    // More than one item marks the item as part of a multi run, which makes Prepare read a source
    // sample.
    m_Item->IsMulti = ItemCount() > 1;
    m_Item->TypeOptions = m_TypeOptions.get();
    m_Item->SourceOptions = &m_SourceSet->SourceOptions();
    m_Item->DestOptions = &m_DestSet->DestOptions();
    m_Item->RowsSelect = m_RowsSelect.get();
    m_Item->Misc = m_Misc.get();
    // Cleared on each call so a callback from an earlier configuration is not kept; the lambda
    // refers to the choice by reference, so it is valid only while m_SourceSet lives.
    m_Item->IsSetSource = nullptr;
    if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(m_SourceSet.get())) {
        const TSourceSetChoiceOptions& choice = set->Choice();
        m_Item->IsSetSource = [&choice](const std::string& path) { return choice.IndexOfFile(path) >= 0; };
    }
    // Only file sources are compared with the log file, since only they have a path on disk.
    if (dynamic_cast<TFileSourceOptions*>(m_Item->SourceOptions) &&
        SameFile(m_Misc->LogFile, m_Item->SourceOptions->SourceDisplayName()))
        throw EOstrellaError("Log File can not set to Source Data File.");
    // The script check runs last, after DestOptions points to this item's destination.
    CheckScriptFile();
}

void TConvertSession::CheckScriptFile() const {
    // The script writer keeps an existing file of its name only as ".bak" and writes anew: aimed
    // at the source or at this session file it would take the run's own input away.
    auto* table = dynamic_cast<TTableDestOptions*>(m_Item->DestOptions);
    if (!table) return;
    const TDestTableOptions& options = table->TableOptions();
    // Without SaveToSql or a file name no script is written, so there is nothing to check.
    if (!options.SaveToSql || options.SaveToSqlFile.empty()) return;
    // The date placeholders are expanded so the name compared is the one the script will get.
    const std::string script = ExpandDatePlaceholders(options.SaveToSqlFile);
    if (dynamic_cast<TFileSourceOptions*>(m_Item->SourceOptions) &&
        SameFile(script, m_Item->SourceOptions->SourceDisplayName()))
        throw EOstrellaError("SaveToSqlFile \"" + options.SaveToSqlFile +
                             "\" is the source file of this item; the script would replace it");
    // An unsaved session has an empty name, which SameFile never matches.
    if (SameFile(script, m_FileName.string()))
        throw EOstrellaError("SaveToSqlFile \"" + options.SaveToSqlFile +
                             "\" is the session file; the script would replace it");
}

// The item counts as ready when its destination reports data to write.
bool TConvertSession::IsItemReady() const { return m_DestSet->DestOptions().NeedWriteData(); }

void TConvertSession::AfterConvertOne(int index) { m_ItemMap->AfterConvertOne(index); }

void TConvertSession::AfterConvertAll(const std::vector<std::string>& succeededNames) {
    m_SourceSet->AfterConvertAll(succeededNames);
}

std::string TConvertSession::GetItemSourceName() const { return m_SourceSet->SourceOptions().SourceName(); }

std::string TConvertSession::ItemSourceDisplayName(int index) const { return m_SourceSet->ItemSourceDisplayName(index); }

std::string TConvertSession::GetItemDestName() const { return m_DestSet->DestOptions().GetDestItemName(); }

std::unique_ptr<TConvertSession> LoadSession(TSessionObjectFactory& factory, const fs::path& file) {
    // A missing file fails here with a plain message, before any object is built.
    if (!fs::exists(file)) throw EOstrellaError("Cannot open file \"" + file.string() + "\". No such file or directory");
    const TIniFile ini(file);
    std::unique_ptr<TConvertTypeOptions> options = TConvertTypeOptions::FromSessionFile(ini);
    // A file without its own type options gets them from its extension.
    if (!options) options = TConvertTypeOptions::FromConvertType(factory.GetConvertTypeByExt(file.extension().string()));
    auto session = std::make_unique<TConvertSession>(factory, std::move(options));
    session->Load(file);
    return session;
}

}  // namespace ostrella
