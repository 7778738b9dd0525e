// Destination options base.
#include "writer/UDestOptions.h"

namespace ostrella {

// Equal only when the other model is also a TDestOptions subclass with the same ClassName, so two
// different destinations never match. Field names are compared as items, and date formats and
// NULLIF texts as their text lines; flagged fields are not compared.
bool TDestOptions::SameAs(const TDataConvertModel& other) const {
    const auto* o = dynamic_cast<const TDestOptions*>(&other);
    return o && o->ClassName() == ClassName() && m_FieldNames.Items() == o->m_FieldNames.Items() &&
           m_DateFormats.Lines() == o->m_DateFormats.Lines() && m_NullIfValues.Lines() == o->m_NullIfValues.Lines();
}

// The date format is kept only when the subclass's IsDateColumn accepts the field, so a format
// given for a non-date column is dropped.
void TDestOptions::AddItem(const TDestItemInfo& item) {
    m_FieldNames.Add(item.Name);
    if (!item.DateFormat.empty() && IsDateColumn(item.Name)) m_DateFormats.SetValue(item.Name, item.DateFormat);
    if (!item.NullIf.empty()) m_NullIfValues.SetValue(item.Name, item.NullIf);
    if (item.Flag) m_FlaggedFields.Add(item.Name);
}

// Unlike AddItem, this asks no IsDateColumn question, so it works before any target is known.
void TDestOptions::AddLoadedItem(const TDestItemInfo& item) {
    m_FieldNames.Add(item.Name);
    if (!item.DateFormat.empty()) m_DateFormats.SetValue(item.Name, item.DateFormat);
    if (!item.NullIf.empty()) m_NullIfValues.SetValue(item.Name, item.NullIf);
    if (item.Flag) m_FlaggedFields.Add(item.Name);
}

void TDestOptions::ClearItems() {
    m_FieldNames.Clear();
    m_DateFormats.Clear();
    m_NullIfValues.Clear();
    m_FlaggedFields.Clear();
}

}  // namespace ostrella
