// Source and destination sets of a session, and the item maps between them.
#include "engine/USetOptions.h"

#include "logging/ULog.h"

#include "persistence/UIniFile.h"
#include "source/USourceOptions.h"
#include "source/USourceSetChoiceOptions.h"
#include "util/UErrors.h"
#include "writer/UDestOptions.h"

namespace ostrella {

TSourceSetOptions::TSourceSetOptions(std::string sourceType, std::unique_ptr<TSourceOptions> sourceOptions)
    : m_SourceType(std::move(sourceType)), m_SourceOptions(std::move(sourceOptions)) {}
TSourceSetOptions::~TSourceSetOptions() = default;

void T1ItemSourceSetOptions::SaveToFile(TIniFile& file, std::string_view section) {
    m_SourceOptions->SaveToFile(file, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    m_SourceOptions->LoadFromFile(file, section);
    // Without a source the sample read below could only fail, naming no file.
    if (m_SourceOptions->SourceDisplayName().empty())
        throw EInvalidSessionError(file.FileName().string(),
                                   EInvalidSessionError::KeyReason(std::string(section), "SourceFile", "",
                                                                   "is empty: a one-file session needs the file to read "
                                                                   "(or SourceUrl)"));
    // AfterLoad runs only once the check above has passed, so a session without a source never
    // reaches the sample read.
    m_SourceOptions->AfterLoad();
}

// Reads values only, with no empty-source check and no AfterLoad. A session whose source is still
// blank loads here without throwing.
void T1ItemSourceSetOptions::LoadValuesFromFile(const TIniFile& file, std::string_view section) {
    m_SourceOptions->LoadFromFile(file, section);
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& other) const {
    // The dynamic_cast makes a set of any other class compare unequal (o is null) instead of being
    // read as the wrong type.
    const auto* o = dynamic_cast<const T1ItemSourceSetOptions*>(&other);
    return o && m_SourceOptions->SameAs(*o->m_SourceOptions);
}

std::string T1ItemSourceSetOptions::GetDescription() const { return m_SourceOptions->GetDescription(); }

std::string T1ItemSourceSetOptions::GetDisplayText() const { return m_SourceOptions->SourceDisplayName(); }

std::string T1ItemSourceSetOptions::ItemSourceDisplayName(int index) const {
    // Index 0 is the only item, which matches ItemCount returning 1. Every other index, negative
    // ones included, gives an empty name.
    return index == 0 ? m_SourceOptions->SourceDisplayName() : std::string();
}

TNItemSourceSetOptions::TNItemSourceSetOptions(std::string sourceType, std::string setType,
                                               std::unique_ptr<TSourceOptions> sourceOptions,
                                               std::unique_ptr<TSourceSetChoiceOptions> choice)
    : TSourceSetOptions(std::move(sourceType), std::move(sourceOptions)),
      m_SetType(std::move(setType)),
      m_Choice(std::move(choice)) {
    // The set type is handed to the source options at construction, so they carry it before any
    // load or save.
    m_SourceOptions->SetSetType(m_SetType);
}
TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveToFile(TIniFile& file, std::string_view section) {
    // LoadFromFile reads the choice first as well, in the same section, so both methods keep the
    // same order.
    m_Choice->SaveToFile(file, section);
    m_SourceOptions->SaveToFile(file, section);
}

void TNItemSourceSetOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    m_Choice->LoadFromFile(file, section);
    // This is a substring search of the file's text, not a key lookup in section. When the text is
    // absent, the source options keep the values they already had.
    if (file.ReadText().find("MapColumns=") != std::string::npos) m_SourceOptions->LoadFromFile(file, section);
    // The choice's AfterLoad runs before FirstFile is asked, so the first file comes from the
    // choice's state after loading.
    m_Choice->AfterLoad();
    m_SourceOptions->SetSource(m_Choice->FirstFile());
    try {
        m_SourceOptions->AfterLoad();
    } catch (const std::exception& e) {
        // A first file that cannot be read must not stop the others: its own item fails when the
        // run configures it, and every other file is still imported.
        TLog::Global().Warn(std::string("TNItemSourceSetOptions.LoadFromFile: ") + e.what());
    }
}

void TNItemSourceSetOptions::LoadValuesFromFile(const TIniFile& file, std::string_view section) {
    m_Choice->LoadFromFile(file, section);
    if (file.ReadText().find("MapColumns=") != std::string::npos) m_SourceOptions->LoadFromFile(file, section);
}

bool TNItemSourceSetOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TNItemSourceSetOptions*>(&other);
    return o && m_Choice->SameAs(*o->m_Choice) && m_SourceOptions->SameAs(*o->m_SourceOptions);
}

// Only the choice is refreshed here. The source options are neither re-pointed nor re-prepared,
// unlike in LoadFromFile.
void TNItemSourceSetOptions::AfterLoad() { m_Choice->AfterLoad(); }

std::string TNItemSourceSetOptions::GetDescription() const {
    // The two descriptions are joined with CRLF, choice first.
    return m_Choice->GetDescription() + "\r\n" + m_SourceOptions->GetDescription();
}

void TNItemSourceSetOptions::AfterConvertAll(const std::vector<std::string>& names) { m_Choice->AfterConvertAll(names); }

void TNItemSourceSetOptions::SelectItem(int index) {
    // The choice points the shared source options at item index, and AfterLoad then prepares them
    // for that item. Unlike in LoadFromFile, an exception from either call reaches the caller.
    m_Choice->ConfigureItemSource(*m_SourceOptions, index);
    m_SourceOptions->AfterLoad();
}

int TNItemSourceSetOptions::ItemCount() const { return m_Choice->FileCount(); }

std::string TNItemSourceSetOptions::GetDisplayText() const { return m_Choice->GetDisplayText(); }

std::string TNItemSourceSetOptions::ItemSourceDisplayName(int index) const {
    // The names are fetched anew on each call. An index outside them gives an empty string: with 3
    // files, index 3 or -1 returns empty.
    const std::vector<std::string> names = m_Choice->GetRelativeNames();
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) return {};
    return m_Choice->FullPath(names[static_cast<std::size_t>(index)]);
}

TDestSetOptions::TDestSetOptions(std::string destType, std::unique_ptr<TDestOptions> destOptions)
    : m_DestType(std::move(destType)), m_DestOptions(std::move(destOptions)) {}
TDestSetOptions::~TDestSetOptions() = default;

void T1ItemDestSetOptions::SaveToFile(TIniFile& file, std::string_view section) {
    m_DestOptions->SaveToFile(file, section);
}

void T1ItemDestSetOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    m_DestOptions->LoadFromFile(file, section);
    m_DestOptions->AfterLoad();
}

void T1ItemDestSetOptions::LoadValuesFromFile(const TIniFile& file, std::string_view section) {
    m_DestOptions->LoadFromFile(file, section);
}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const T1ItemDestSetOptions*>(&other);
    return o && m_DestOptions->SameAs(*o->m_DestOptions);
}

std::string T1ItemDestSetOptions::GetDescription() const { return m_DestOptions->GetDescription(); }

std::string T1ItemDestSetOptions::GetDisplayText() const { return m_DestOptions->GetDestDescription(); }

// Before SetSourceSet is called the map has no items, so ItemCount gives 0 rather than
// dereferencing null.
int TItemMapOptions::ItemCount() const { return m_SourceSet ? m_SourceSet->ItemCount() : 0; }

void TNTo1ItemMapOptions::ConfigOne(int index) {
    // The source is switched before the destination flags are set, and all three flags are
    // rewritten on every call.
    m_SourceSet->SelectItem(index);
    TDestOptions& dest = m_DestSet->DestOptions();
    dest.IsMultiItem = true;
    dest.IsFirstItem = index == 0;
    // With 3 items, index 0 sets IsFirstItem, index 2 sets IsLastItem (3 == 2 + 1), and index 1
    // sets neither. With a single item, index 0 is both first and last.
    dest.IsLastItem = ItemCount() == index + 1;
}

}  // namespace ostrella
