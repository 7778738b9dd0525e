// Name lists: an ordered list of texts and an ordered list of name=value pairs, both with hashed
// look-up by name that ignores letter case (Unicode case folding, done once per stored name).
//
//   TNameValueList formats;
//   formats.SetValue("OrderDate", "yyyy-mm-dd");
//   formats.Value("orderdate");          // "yyyy-mm-dd"
//   formats.SetValue("ORDERDATE", "");   // the empty text removes the name
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrella {

enum class TNameCase { Ignore, Respect };

namespace detail {
struct TStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using TNameIndex = std::unordered_map<std::string, std::size_t, TStringHash, std::equal_to<>>;
// The look-up key of a name: the name itself when case is respected, otherwise its folding.
// Returns a view of `name` when it needs no folding (plain lower-case ASCII), else of `scratch`.
std::string_view NameKey(std::string_view name, TNameCase nameCase, std::string& scratch);
}  // namespace detail

// Ordered texts; duplicates allowed. IndexOf finds the first text equal to the argument.
class TStringList {
public:
    explicit TStringList(TNameCase nameCase = TNameCase::Ignore) : m_case(nameCase) {}
    TStringList(std::initializer_list<std::string_view> texts, TNameCase nameCase = TNameCase::Ignore);

    std::size_t Count() const { return m_items.size(); }
    bool Empty() const { return m_items.empty(); }
    const std::string& operator[](std::size_t index) const { return m_items[index]; }
    const std::vector<std::string>& Items() const { return m_items; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    void Add(std::string_view text);
    void Insert(std::size_t index, std::string_view text);
    void Set(std::size_t index, std::string_view text);
    void Delete(std::size_t index);
    void Clear();

    // The index of the first equal text, or -1.
    std::ptrdiff_t IndexOf(std::string_view text) const;
    bool Contains(std::string_view text) const { return IndexOf(text) >= 0; }

private:
    void Reindex();

    TNameCase m_case;
    std::vector<std::string> m_items;
    detail::TNameIndex m_index;  // key → first index
};

// Ordered name=value pairs with unique names (compared by TNameCase). A name keeps its place
// when its value changes and takes the spelling of the latest assignment.
class TNameValueList {
public:
    struct TEntry {
        std::string name;
        std::string value;
    };

    explicit TNameValueList(TNameCase nameCase = TNameCase::Ignore) : m_case(nameCase) {}

    std::size_t Count() const { return m_entries.size(); }
    bool Empty() const { return m_entries.empty(); }
    const TEntry& operator[](std::size_t index) const { return m_entries[index]; }
    const std::string& NameAt(std::size_t index) const { return m_entries[index].name; }
    const std::string& ValueAt(std::size_t index) const { return m_entries[index].value; }
    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

    // Sets the value of a name, appending the name when new; the empty value removes the name.
    void SetValue(std::string_view name, std::string_view value);
    // The value of a name; the empty text when the name is absent.
    const std::string& Value(std::string_view name) const;
    // The value, or nullptr when the name is absent (valid until the list changes).
    const std::string* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // The index of the name, or -1.
    std::ptrdiff_t IndexOfName(std::string_view name) const;
    void Remove(std::string_view name);
    void Clear();

    // "name=value": the name is the text before the first "=", the value everything after it.
    // A line without "=" is ignored.
    void SetLine(std::string_view line);
    // The pairs as "name=value" texts, in order.
    std::vector<std::string> Lines() const;

    bool operator==(const TNameValueList& other) const;

private:
    void RemoveAt(std::size_t index);

    TNameCase m_case;
    std::vector<TEntry> m_entries;
    detail::TNameIndex m_index;  // key → index
};

}  // namespace ostrella
