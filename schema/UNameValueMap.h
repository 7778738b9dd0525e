// The ordered name=value list that table definitions and table descriptions keep: look-up by
// name without regard to case (Unicode folding, done once per stored name), assigning the empty
// text removes the name.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrella {

class TNameValueMap {
public:
    using TEntry = std::pair<std::string, std::string>;

    // Sets the value of the name (keeping its place, and the name's spelling of the first
    // assignment); the empty text removes the name.
    void Set(std::string_view name, std::string_view value);
    // The value, empty when the name is not in the list.
    std::string Value(std::string_view name) const;
    bool Contains(std::string_view name) const;
    // Position of the name, or -1.
    long IndexOfName(std::string_view name) const;
    void Remove(std::string_view name);
    void Clear();

    std::size_t Count() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    const TEntry& At(std::size_t index) const { return m_entries[index]; }
    std::vector<TEntry>::const_iterator begin() const { return m_entries.begin(); }
    std::vector<TEntry>::const_iterator end() const { return m_entries.end(); }
    std::vector<std::string> Names() const;
    // "name=value" lines in order, joined by `separator`.
    std::string Text(std::string_view separator = "\r\n") const;

private:
    void Reindex();
    std::vector<TEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_index;  // folded name -> position
};

// Position of a text in a list without regard to case, or -1.
long IndexOfText(const std::vector<std::string>& list, std::string_view text);

}  // namespace ostrella
