// Our thin layer over pugixml: loading a document from a file (any encoding an XML declaration can
// name), and the node operations the XML reader relies on.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace ostrella {

// Kinds of nodes a lookup by name can meet. Nodes other than elements and attributes answer to
// their kind names: "CharData", "CData", "Comment", "ProcessingInstruction", "Declaration",
// "DocType".
enum class TXmlNodeKind { Null, Element, Attribute, CharData, CData, Comment, ProcessingInstruction, Declaration, DocType };

// A handle to one node of a loaded document (an element, an attribute or another node). Cheap to
// copy; valid as long as its document lives.
class TXmlNode {
public:
    TXmlNode() = default;
    explicit TXmlNode(pugi::xml_node node) : m_Node(node) {}
    TXmlNode(pugi::xml_node owner, pugi::xml_attribute attribute) : m_Node(owner), m_Attribute(attribute) {}

    bool IsNull() const { return !m_Node && !m_Attribute; }
    explicit operator bool() const { return !IsNull(); }
    TXmlNodeKind Kind() const;
    bool IsElement() const { return !m_Attribute && m_Node.type() == pugi::node_element; }

    // The element or attribute name; the kind name for other nodes.
    std::string_view Name() const;
    // For an element its character data (text and CDATA children joined), with leading and trailing
    // characters below code 33 removed and line breaks as CR LF; for an attribute its value; for
    // other nodes their text. The view points into the document when the text needs no change,
    // otherwise into `scratch`, which the caller keeps alive as long as it uses the view.
    std::string_view Value(std::string& scratch) const;
    // The same as a new string.
    std::string ValueText() const;

    // Attributes of an element, in document order.
    size_t AttributeCount() const;
    // Child elements, in document order (text, comments and the like are not counted).
    size_t ChildElementCount() const;
    TXmlNode FirstChildElement() const;
    TXmlNode NextSiblingElement() const;
    std::vector<TXmlNode> ChildElements() const;
    // The direct child nodes whose name equals `name` without regard to case: attributes first (by
    // attribute name), then child nodes in document order (elements by tag name, other nodes by
    // their kind names).
    std::vector<TXmlNode> FindNodes(std::string_view name) const;
    // The direct child elements whose name equals `name` without regard to case, in document
    // order. Records, container steps and Record On steps are looked up this way: a comment, a
    // processing instruction or an attribute is never a record, whatever its name.
    std::vector<TXmlNode> FindChildElements(std::string_view name) const;
    // The first of FindChildElements(name), without collecting the rest; empty when none.
    TXmlNode FindFirstChildElement(std::string_view name) const;

    pugi::xml_node PugiNode() const { return m_Node; }
    pugi::xml_attribute PugiAttribute() const { return m_Attribute; }
    bool operator==(const TXmlNode& other) const { return m_Node == other.m_Node && m_Attribute == other.m_Attribute; }

private:
    pugi::xml_node m_Node;
    pugi::xml_attribute m_Attribute;
};

// True when two names are equal without regard to case (ASCII quickly, other text by Unicode
// case folding).
bool SameXmlName(std::string_view a, std::string_view b);

// Where one element lies in a document's text: from its "<" to just past its end tag (or "/>").
struct TXmlSpan {
    size_t begin = 0;
    size_t end = 0;
};

// The bytes of a file, read into memory of their own (a later change of the file cannot reach
// them). Big files go into memory backed by huge pages where the system offers them: reading, and
// every later pass over the text, then costs a fraction of the page faults and TLB misses. The
// lines are counted on the way and handed to the line count cache.
class TFileBytes {
public:
    // Throws EConvertError naming the file when it is not a regular file or cannot be read.
    static TFileBytes Read(const std::filesystem::path& path);

    TFileBytes() = default;
    TFileBytes(TFileBytes&& other) noexcept;
    TFileBytes& operator=(TFileBytes&& other) noexcept;
    ~TFileBytes();

    // The bytes, writable, followed by a zero byte.
    char* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }
    void Release();

private:
    // The whole file as a stream, into plain memory (for a file that changes while it is read).
    static TFileBytes ReadStream(const std::filesystem::path& path);

    void* m_Map = nullptr;
    size_t m_MapSize = 0;
    std::unique_ptr<char[]> m_Heap;
    char* m_Data = nullptr;
    size_t m_Size = 0;
};

// A piece of a document parsed on its own (one record of a big file), reused from piece to piece.
class TXmlFragment {
public:
    // Parses `text` (one element, UTF-8) into the fragment and returns its top element. When the
    // text is not well-formed: a null node, with the parser's description and the byte offset in
    // `text` in the two out parameters.
    TXmlNode Load(std::string_view text, std::string& description, size_t& offset);
    // The fragment's top element, or a null node before the first parse.
    TXmlNode Root() const { return TXmlNode(m_Document.document_element()); }

private:
    friend class TXmlDocument;
    std::string m_Text;
    pugi::xml_document m_Document;
};

// One XML document. The file's bytes (converted to UTF-8 when they are in another encoding) are
// kept; the tree is built on first use, in place, so names and values point into that one buffer.
// Until then the text can be read as it is, and single elements of it parsed on their own: big files
// are read record by record without ever building the whole tree.
class TXmlDocument {
public:
    // Loads a file. Throws EConvertError naming the file when it is not a regular file, cannot be
    // read, or when its encoding is unknown or its bytes do not fit the declared encoding.
    static std::unique_ptr<TXmlDocument> LoadFromFile(const std::filesystem::path& path);
    // The same from bytes in memory; `name` stands for the file in messages.
    static std::unique_ptr<TXmlDocument> LoadFromBytes(std::string bytes, const std::string& name);

    // The root element, or a null node when the document has none. Builds the tree on first use;
    // throws EConvertError when the text is not well-formed (with the parser's message, line and
    // column), then and on every later call.
    TXmlNode Root();
    bool IsParsed() const { return m_Parsed; }

    // The UTF-8 text without a byte-order mark; only while the tree has not been built.
    std::string_view Text() const { return m_Parsed ? std::string_view() : std::string_view(m_Data, m_Size); }
    // Parses the element at `span` of Text() into `into` and returns it; throws EConvertError like
    // Root() when it is not well-formed, with the line and column in the whole file.
    TXmlNode ParseElement(size_t begin, size_t end, TXmlFragment& into) const;

    // The records a scan of Text() found for `key` (a reader's record path), kept by the document
    // for the next reader of the same path; null when there are none for that key.
    std::shared_ptr<const std::vector<TXmlSpan>> ScannedRecords(const std::string& key) const {
        return key == m_ScanKey ? m_ScannedRecords : nullptr;
    }
    void KeepScannedRecords(std::string key, std::shared_ptr<const std::vector<TXmlSpan>> records) {
        m_ScanKey = std::move(key);
        m_ScannedRecords = std::move(records);
    }

    // The encoding the bytes were read in ("UTF-8", "UTF-16LE", "ISO-8859-1", ...).
    const std::string& SourceEncoding() const { return m_SourceEncoding; }
    // Entities declared in the internal DTD subset are expanded when the document is loaded (see
    // ExpandInternalEntities); the warning about references kept as text, or empty.
    const std::string& EntityWarning() const { return m_EntityWarning; }
    const std::string& Name() const { return m_Name; }

    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

private:
    TXmlDocument() = default;
    // Expands the text's internal entities (a new text when any was used); throws past the limits.
    void ExpandEntities();

    // The text: the file's bytes (UTF-8), or the converted text; the tree is built in it.
    TFileBytes m_File;
    std::string m_Converted;
    char* m_Data = nullptr;
    size_t m_Size = 0;
    std::string m_Name;
    std::string m_SourceEncoding;
    bool m_Parsed = false;
    std::string m_ParseError;
    // Gives the text as it was before the tree was built over it (for the position of an error).
    std::function<std::string()> m_Reload;
    pugi::xml_document m_Document;
    std::string m_ScanKey;
    std::shared_ptr<const std::vector<TXmlSpan>> m_ScannedRecords;
    std::string m_EntityWarning;
};

// The encoding of XML bytes: from the byte-order mark, else from the declaration's encoding
// attribute, else from the pattern of zero bytes at the start, else "UTF-8". Names are upper-case
// iconv names; `bomLength` receives the length of the byte-order mark.
std::string DetectXmlEncoding(std::string_view bytes, size_t& bomLength);

// The offset of the first byte of `bytes` that is not part of well-formed UTF-8 (a sequence cut
// off at the end counts as bad), or npos.
size_t FindInvalidUtf8(std::string_view bytes);
// Whether an encoding name (as DetectXmlEncoding gives it) reads as UTF-8, and whether it names a
// UTF-16 or UTF-32 form.
bool IsUtf8EncodingName(const std::string& encoding);
bool IsWideEncodingName(const std::string& encoding);

// Decodes the head of an XML file (bytes that may end in the middle of a character) to UTF-8,
// without the byte-order mark; an incomplete or undecodable tail is dropped. Throws
// EConvertError when the encoding is unknown.
std::string DecodeXmlHead(std::string_view bytes);

}  // namespace ostrella
