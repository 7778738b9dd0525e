// Name lists: positions in a vector, keys in a hash map. Look-ups fold the asked name only when
// it is not already plain lower-case ASCII, so the common case allocates nothing.
#include "util/UNameValueList.h"

#include "util/UUnicode.h"

namespace ostrella {

namespace detail {

// Returns name untouched under Respect. Otherwise one pass sets two flags, so plain lower-case
// ASCII (the usual case) comes back as a view of name with no copy. The caller must keep scratch
// alive for as long as it uses the returned view.
std::string_view NameKey(std::string_view name, TNameCase nameCase, std::string& scratch) {
    if (nameCase == TNameCase::Respect) return name;
    bool plain = true;
    bool ascii = true;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80) ascii = false;
        if (b >= 'A' && b <= 'Z') plain = false;
    }
    if (ascii && plain) return name;
    // Any byte of 0x80 or above sends the whole name through FoldCase. Only pure ASCII with some
    // upper-case letter takes the cheaper byte-wise lowering below, e.g. "OrderDate" becomes
    // "orderdate" in scratch.
    if (!ascii) {
        scratch = FoldCase(name);
        return scratch;
    }
    scratch.assign(name);
    for (char& c : scratch)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return scratch;
}

}  // namespace detail

// ---- TStringList --------------------------------------------------------------------------

TStringList::TStringList(std::initializer_list<std::string_view> texts, TNameCase nameCase) : m_case(nameCase) {
    for (const auto text : texts) Add(text);
}

void TStringList::Add(std::string_view text) {
    std::string scratch;
    // try_emplace leaves an existing key alone, so a duplicate text keeps pointing at its first
    // index; the size is read before the push, which makes it the new item's index.
    m_index.try_emplace(std::string(detail::NameKey(text, m_case, scratch)), m_items.size());
    m_items.emplace_back(text);
}

void TStringList::Insert(std::size_t index, std::string_view text) {
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::string(text));
    // Inserting shifts every later index, so the whole map is rebuilt; Set and Delete do the same,
    // each costing a pass over all items.
    Reindex();
}

void TStringList::Set(std::size_t index, std::string_view text) {
    // at throws std::out_of_range for a bad index before Reindex runs, leaving the list as it was.
    m_items.at(index) = std::string(text);
    Reindex();
}

void TStringList::Delete(std::size_t index) {
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    Reindex();
}

void TStringList::Clear() {
    m_items.clear();
    m_index.clear();
}

void TStringList::Reindex() {
    // Clearing first and walking from index 0 with try_emplace restores the first-index rule for
    // duplicates.
    m_index.clear();
    std::string scratch;
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_index.try_emplace(std::string(detail::NameKey(m_items[i], m_case, scratch)), i);
}

std::ptrdiff_t TStringList::IndexOf(std::string_view text) const {
    std::string scratch;
    const auto found = m_index.find(detail::NameKey(text, m_case, scratch));
    return found == m_index.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

// ---- TNameValueList -----------------------------------------------------------------------

void TNameValueList::SetValue(std::string_view name, std::string_view value) {
    std::string scratch;
    const std::string_view key = detail::NameKey(name, m_case, scratch);
    const auto found = m_index.find(key);
    // An empty value is a removal request; an absent name with an empty value changes nothing.
    if (value.empty()) {
        if (found != m_index.end()) RemoveAt(found->second);
        return;
    }
    if (found != m_index.end()) {
        TEntry& entry = m_entries[found->second];
        // The stored spelling follows the latest call, e.g. "B" then "b" leaves "b" at the same
        // position; the map key stays because both spellings give the same key.
        if (entry.name != name) entry.name.assign(name);
        entry.value.assign(value);
        return;
    }
    // The key is copied into the map here, since it may view scratch; the new entry's index is the
    // size before push_back.
    m_index.emplace(std::string(key), m_entries.size());
    m_entries.push_back(TEntry{std::string(name), std::string(value)});
}

const std::string* TNameValueList::Find(std::string_view name) const {
    std::string scratch;
    const auto found = m_index.find(detail::NameKey(name, m_case, scratch));
    // The pointer is into m_entries, so a later insertion or removal may leave it dangling.
    return found == m_index.end() ? nullptr : &m_entries[found->second].value;
}

const std::string& TNameValueList::Value(std::string_view name) const {
    // A function-local static lets absent names return a reference that outlives the call.
    static const std::string kEmpty;
    const std::string* value = Find(name);
    return value ? *value : kEmpty;
}

std::ptrdiff_t TNameValueList::IndexOfName(std::string_view name) const {
    std::string scratch;
    const auto found = m_index.find(detail::NameKey(name, m_case, scratch));
    return found == m_index.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

void TNameValueList::Remove(std::string_view name) {
    const std::ptrdiff_t index = IndexOfName(name);
    if (index >= 0) RemoveAt(static_cast<std::size_t>(index));
}

void TNameValueList::RemoveAt(std::size_t index) {
    std::string scratch;
    // The entry's stored name is turned back into its key to find the map slot, which relies on
    // every entry having that key in m_index.
    m_index.erase(m_index.find(detail::NameKey(m_entries[index].name, m_case, scratch)));
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    // Erasing from the vector moves later entries down by one, so each index above the removed one
    // is decremented, a walk over the whole map.
    for (auto& [key, position] : m_index)
        if (position > index) --position;
}

void TNameValueList::Clear() {
    m_entries.clear();
    m_index.clear();
}

void TNameValueList::SetLine(std::string_view line) {
    // Only the first "=" splits, so "sql=select a=1" gives name "sql" and value "select a=1"; an
    // empty value after "=" removes the name through SetValue.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    SetValue(line.substr(0, eq), line.substr(eq + 1));
}

std::vector<std::string> TNameValueList::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(m_entries.size());
    for (const auto& entry : m_entries) lines.push_back(entry.name + "=" + entry.value);
    return lines;
}

bool TNameValueList::operator==(const TNameValueList& other) const {
    // Compares in order and by exact spelling of names and values, whatever m_case is; the same
    // pairs in another order are unequal.
    if (m_entries.size() != other.m_entries.size()) return false;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].name != other.m_entries[i].name || m_entries[i].value != other.m_entries[i].value)
            return false;
    return true;
}

}  // namespace ostrella
