// General entities declared in a document's internal DTD subset, expanded in its text before the
// text is parsed (the XML parser itself knows only the five predefined entities).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrella {

// Limits that keep nested entities ("billion laughs") harmless: how deep entity values may refer
// to other entities, and how many bytes all expansions of one document may produce together (the
// larger of the fixed amount and four times the document's size).
constexpr int kMaxEntityDepth = 16;
constexpr size_t kMaxEntityExpansion = size_t{64} << 20;

struct TEntityPass {
    // True when a declared entity was expanded; `text` then holds the new text.
    bool changed = false;
    std::string text;
    // The first reference kept as text ("&name;": not declared, or an external entity, which is
    // never read), and how many such references the text holds.
    std::string keptReference;
    bool keptExternal = false;
    size_t keptCount = 0;
};

// Expands in `text` (a whole UTF-8 document) every reference to a general entity declared with a
// literal value in the internal DTD subset: in character data (where the value may hold markup)
// and in attribute values (where its "<" and quotes are escaped). References inside comments,
// CDATA sections and processing instructions are left alone, and so are character references and
// the five predefined entities, which the parser decodes. An entity declared twice keeps its first
// value. External entities and DTDs are never fetched: their references stay as text, like those
// of undeclared entities. Throws EConvertError naming the file (`name`) and the entity when the
// nesting goes deeper than kMaxEntityDepth, an entity refers to itself, or the expansions would
// pass the size limit.
TEntityPass ExpandInternalEntities(std::string_view text, const std::string& name);

}  // namespace ostrella
