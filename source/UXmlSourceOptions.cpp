/*
 * Holds the XML settings of a file source (data item path, sublevel and Record On) on top of the
 * file source options. It saves and loads them as INI keys and passes them to a TXmlReader when
 * the reader is configured. CreateReader keeps a borrowed pointer to the reader it makes, and
 * XmlReader calls Reader() before dereferencing it. Setting a non-empty data item path also sets
 * the display name through ContainerName.
 */
#include "source/UXmlSourceOptions.h"

#include <charconv>

#include "persistence/UIniFile.h"
#include "util/UErrors.h"

namespace ostrella {

// Spaces and tabs around the value are trimmed first. " 3 " gives 3, while "0", "2x" and values
// out of int range throw with the untrimmed text in the message.
int TXmlSourceOptions::ParseSublevel(std::string_view text) {
    std::string_view trimmed = text;
    while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
    if (trimmed.empty()) return 1;  // a key without a value reads as the default
    int value = 0;
    const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (error != std::errc() || end != trimmed.data() + trimmed.size() || value < 1)
        throw EConvertError("Invalid session value: Sublevel=" + std::string(text) +
                            " (Sublevel must be a whole number of 1 or more)");
    return value;
}

// Takes the item before the last one of a '|' path and strips its angle brackets: "<a>|<b>|<c>"
// gives "b". The cut is made at the first occurrence of "|" plus the last item. With a single bar,
// r stays whole and the first bracketed name is taken, so "<a>|<b>" gives "a".
std::string TXmlSourceOptions::ContainerName(std::string_view path) {
    std::string r(path);
    size_t lastBar = r.rfind('|');
    if (lastBar != std::string::npos) {
        std::string last = r.substr(lastBar + 1);
        std::string before = r.substr(0, r.find("|" + last));
        size_t bar = before.rfind('|');
        if (bar != std::string::npos) r = before.substr(bar + 1);
    }
    size_t open = r.find('<');
    if (open != std::string::npos) {
        size_t close = r.find('>', open + 1);
        if (close != std::string::npos) r = r.substr(open + 1, close - open - 1);
    }
    return r;
}

void TXmlSourceOptions::SetDataItem(std::string_view path) {
    m_DataItem = path;
    if (!m_DataItem.empty()) m_DisplayName = ContainerName(m_DataItem);
}

TXmlReader& TXmlSourceOptions::XmlReader() {
    Reader();
    return *m_XmlReader;
}

std::unique_ptr<TDataReader> TXmlSourceOptions::CreateReader() {
    auto reader = std::make_unique<TXmlReader>();
    // The returned unique_ptr owns the reader; m_XmlReader only borrows it.
    m_XmlReader = reader.get();
    return reader;
}

void TXmlSourceOptions::ConfigureReader() {
    TFileSourceOptions::ConfigureReader();
    TXmlReader& reader = XmlReader();
    reader.SetSublevel(m_Sublevel);
    if (m_SetType != kSetTypeNToN) {
        reader.SetDataItem(m_DataItem);
    } else {
        // Each file of such a set keeps its own structure. The probe runs without Record On, so
        // that it only asks whether the record path finds columns in this file.
        reader.SetRecordOn("");
        // If the configured path finds nothing in this file, the reader falls back to the root
        // element. If that differs from the configured path, it uses the root's first child
        // element when there is one.
        if (!reader.ProbeDataItem(m_DataItem)) {
            reader.ReadRootName();
            std::string rootItem = "<" + reader.RootName() + ">";
            reader.SetDataItem(rootItem);
            if (rootItem != m_DataItem) {
                reader.ListChildElementNames();
                if (!reader.ChildElementNames().empty())
                    reader.SetDataItem(rootItem + "|<" + reader.ChildElementNames().front() + ">");
            }
        }
    }
    // Record On is set only after the probe, which ran with it cleared. The display name comes
    // from the reader's data item, which may differ from m_DataItem.
    reader.SetRecordOn(m_RecordOn);
    if (!reader.DataItem().empty()) m_DisplayName = ContainerName(reader.DataItem());
}

int TXmlSourceOptions::IndexOfColumn(std::string_view name) const {
    int index = TFileSourceOptions::IndexOfColumn(name);
    if (index >= 0) return index;
    size_t caret = name.find('^');
    // A name without '^' is retried as name^1, and a name with '^' is retried without its suffix,
    // so "x" can find "x^1" and "x^2" can find "x".
    if (caret == std::string_view::npos) return TFileSourceOptions::IndexOfColumn(std::string(name) + "^1");
    return TFileSourceOptions::IndexOfColumn(name.substr(0, caret));
}

void TXmlSourceOptions::SaveToFile(TIniFile& file, std::string_view section) {
    TFileSourceOptions::SaveToFile(file, section);
    file.WriteString(section, "DataItem", m_DataItem);
    file.WriteInteger(section, "Sublevel", m_Sublevel);
    file.WriteString(section, "RecordOn", m_RecordOn);
}

void TXmlSourceOptions::LoadFromFile(const TIniFile& file, std::string_view section) {
    TFileSourceOptions::LoadFromFile(file, section);
    SetDataItem(file.ReadString(section, "DataItem", ""));
    if (m_DataItem.empty()) {
        std::string tag = file.ReadString(section, "RecordTag", "");
        // An empty DataItem falls back to the RecordTag key, read as a path "|" plus tag.
        if (!tag.empty()) SetDataItem("|" + tag);
    }
    // Sublevel is read as text so that a blank or invalid value goes through ParseSublevel's
    // default and checks.
    m_Sublevel = ParseSublevel(file.ReadString(section, "Sublevel", "1"));
    m_RecordOn = file.ReadString(section, "RecordOn", "");
}

bool TXmlSourceOptions::SameAs(const TDataConvertModel& other) const {
    const auto* that = dynamic_cast<const TXmlSourceOptions*>(&other);
    if (that == nullptr) return false;
    return m_DataItem == that->m_DataItem && m_Sublevel == that->m_Sublevel && m_RecordOn == that->m_RecordOn &&
           TFileSourceOptions::SameAs(other);
}

}  // namespace ostrella
