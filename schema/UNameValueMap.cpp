// Ordered name=value list with case-folded look-up.
#include "schema/UNameValueMap.h"

#include "util/UUnicode.h"

namespace ostrella {

// An empty value removes the name. A name already present, in any case, keeps its place and its
// first spelling: Set("Color","red") then Set("COLOR","blue") gives "Color=blue".
void TNameValueMap::Set(std::string_view name, std::string_view value) {
    if (value.empty()) {
        Remove(name);
        return;
    }
    std::string key = FoldCase(name);
    const auto it = m_index.find(key);
    if (it != m_index.end()) {
        m_entries[it->second].second = value;
        return;
    }
    // Before the push, m_entries.size() is exactly the position the new entry will take.
    m_index.emplace(std::move(key), m_entries.size());
    m_entries.emplace_back(std::string(name), std::string(value));
}

std::string TNameValueMap::Value(std::string_view name) const {
    const auto it = m_index.find(FoldCase(name));
    return it == m_index.end() ? std::string() : m_entries[it->second].second;
}

bool TNameValueMap::Contains(std::string_view name) const { return m_index.count(FoldCase(name)) != 0; }

long TNameValueMap::IndexOfName(std::string_view name) const {
    const auto it = m_index.find(FoldCase(name));
    return it == m_index.end() ? -1 : static_cast<long>(it->second);
}

void TNameValueMap::Remove(std::string_view name) {
    const auto it = m_index.find(FoldCase(name));
    if (it == m_index.end()) return;
    // Erasing shifts every later entry down by one, so the whole index is rebuilt rather than
    // patched.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex();
}

void TNameValueMap::Clear() {
    m_entries.clear();
    m_index.clear();
}

std::vector<std::string> TNameValueMap::Names() const {
    std::vector<std::string> names;
    names.reserve(m_entries.size());
    for (const auto& entry : m_entries) names.push_back(entry.first);
    return names;
}

std::string TNameValueMap::Text(std::string_view separator) const {
    std::string text;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (i > 0) text += separator;
        text += m_entries[i].first + "=" + m_entries[i].second;
    }
    return text;
}

void TNameValueMap::Reindex() {
    m_index.clear();
    // Set never stores two names that fold alike, so emplace never finds a key already present
    // here.
    for (std::size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(FoldCase(m_entries[i].first), i);
}

// Each list item is folded again on every call, and the first match wins.
long IndexOfText(const std::vector<std::string>& list, std::string_view text) {
    const std::string folded = FoldCase(text);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (FoldCase(list[i]) == folded) return static_cast<long>(i);
    return -1;
}

}  // namespace ostrella
