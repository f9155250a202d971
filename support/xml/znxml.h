#pragma once
// XML document classes of the support layer: a document (CZnXml) and cursors
// on its nodes (CZnXmlNode), with XPath 1.0 selection. Text in and out is
// UTF-8. Built over pugixml; the pugixml objects are reachable for callers
// that need to build their own indexes over a loaded document.

#include <cstddef>
#include <memory>
#include <string>

#include <pugixml.hpp>

// Result codes of the XML classes.
using ZnXmlRetc = int;
inline constexpr ZnXmlRetc ZNXML_OK = 0;
inline constexpr ZnXmlRetc ZNXML_NOT_READY = -1;      // the document could not be set up
inline constexpr ZnXmlRetc ZNXML_NOT_FOUND = -2;      // nothing selected / no further node
inline constexpr ZnXmlRetc ZNXML_BAD_EXPRESSION = -3; // the XPath does not compile
inline constexpr ZnXmlRetc ZNXML_NOT_LOADED = -4;     // file missing, unreadable or not well formed
inline constexpr ZnXmlRetc ZNXML_NOT_CREATED = -5;    // a node could not be created
inline constexpr ZnXmlRetc ZNXML_NOT_WRITABLE = -11;  // the file cannot be written

class CZnXmlNode;

class CZnXml {
  public:
    // declarationAttributes such as "version='1.0' encoding='UTF-8'"; the
    // document carries that declaration when stored. Attributes that do not
    // parse leave the document not ready (every operation answers -1).
    explicit CZnXml(const std::string& declarationAttributes);
    ~CZnXml();
    CZnXml(const CZnXml&) = delete;
    CZnXml& operator=(const CZnXml&) = delete;

    bool Ready() const { return m_ready; }

    // The largest file Load reads: templates and maps are a few megabytes.
    static constexpr std::size_t kMaxDocumentBytes = std::size_t{64} << 20;

    // Replaces the content with the file's (a failed load leaves the document
    // empty). The file is decoded to UTF-8 first: UTF-8, UTF-16 and UTF-32,
    // and the 8-bit Windows-1252 (also when declared as ISO 8859-1); a file
    // that declares another encoding, is no regular file, or is larger than
    // kMaxDocumentBytes does not load. 0, -4 (not loaded) or -1.
    ZnXmlRetc Load(const std::string& path);

    // Writes the document to a temporary file beside path and renames it over
    // path, so readers never see half a document and a failed store leaves an
    // earlier file as it was. An existing writable file in a folder that takes
    // no new file is written in place instead, once the whole document is
    // ready (its owner and links stay). 0, -11 (not writable) or -1.
    ZnXmlRetc Store(const std::string& path) const;

    // Whether Store(path) could succeed, without creating, changing or
    // removing path: the folder must accept a new file, or an existing path
    // must be a writable file. 0, -11 or -1.
    ZnXmlRetc CheckWritable(const std::string& path) const;

    // Creates an element: the document element when documentElement is true
    // (replacing any earlier one), else the last child of the document element
    // (or the document element when there is none yet). node receives a cursor on it.
    ZnXmlRetc CreateNode(const std::string& name, std::unique_ptr<CZnXmlNode>& node, bool documentElement);

    // A cursor on the document element, or null when there is none.
    std::unique_ptr<CZnXmlNode> GetRootNode() const;

    // The serialised document, as Store writes it.
    std::string ToString() const;

    pugi::xml_document& Document() { return m_doc; }
    const pugi::xml_document& Document() const { return m_doc; }

  private:
    void AddDeclaration();

    pugi::xml_document m_doc;
    std::string m_declaration;
    bool m_ready = false;
};

// A cursor on one node (element or attribute) of a CZnXml document. Copies are
// independent cursors at the same position; they must not outlive the document.
class CZnXmlNode {
  public:
    CZnXmlNode() = default;
    explicit CZnXmlNode(pugi::xml_node node);
    CZnXmlNode(const CZnXmlNode&) = default;
    CZnXmlNode& operator=(const CZnXmlNode&) = default;
    ~CZnXmlNode() = default;

    // Selects with an XPath 1.0 expression, relative to this node or absolute;
    // the cursor moves to the first selected node in document order and
    // remembers the selection for MoveNext. Outside text belongs in vars
    // (referenced as $name), never pasted into the expression.
    // 0, -2 (nothing selected; the cursor stays), -3 (bad expression), -1 (empty cursor).
    ZnXmlRetc GoToXPath(const std::string& expression, const pugi::xpath_variable_set* vars = nullptr);

    // The next node of the last selection, or after MoveIn the next sibling. 0 or -2.
    ZnXmlRetc MoveNext();

    // The first child of the current node. 0 or -2 (no child).
    ZnXmlRetc MoveIn();

    // Element: the concatenated text it contains; attribute: its value.
    std::string NodeValue() const;
    // Element: its content becomes this one text; attribute: its value. 0, -1 or -5.
    ZnXmlRetc SetNodeValue(const std::string& value);

    // The attribute's value on the current element; empty when absent.
    std::string NodeAttribute(const std::string& name) const;
    // Sets (or adds) the attribute on the current element. 0, -1 or -5.
    ZnXmlRetc SetNodeAttribute(const std::string& name, const std::string& value);

    // Appends a child element after the existing children; child receives a cursor on it.
    ZnXmlRetc CreateChildNode(const std::string& name, std::unique_ptr<CZnXmlNode>& child);
    // The same, moving a cursor the caller holds onto the new element.
    ZnXmlRetc CreateChildNode(const std::string& name, CZnXmlNode& child);

    // The node under the cursor (a null node when the cursor is on an attribute).
    pugi::xml_node Node() const { return m_pos.node(); }
    pugi::xml_attribute Attribute() const { return m_pos.attribute(); }
    bool Empty() const { return !m_pos; }

  private:
    enum class EWalk { None, Selection, Siblings };

    pugi::xpath_node m_pos;
    EWalk m_walk = EWalk::None;
    // Selections are never changed once made, so copies share them and
    // still move independently through their own index.
    std::shared_ptr<const pugi::xpath_node_set> m_selection;
    size_t m_index = 0;
};

// Appends many children of one form, <name attribute="value">text</name>, as
// the last children of one element, cheaply: each is a copy of a prototype
// parsed once into the document, so the copies share its names and keep
// their text in the element itself instead of in a text node of its own. The
// stored document reads exactly as with CreateChildNode and SetNodeValue.
// While the factory lives, the parent gets its children only through it.
class CZnXmlChildFactory {
  public:
    CZnXmlChildFactory(const CZnXmlNode& parent, const std::string& name, const std::string& attribute);
    ~CZnXmlChildFactory(); // removes the prototype
    CZnXmlChildFactory(const CZnXmlChildFactory&) = delete;
    CZnXmlChildFactory& operator=(const CZnXmlChildFactory&) = delete;

    // The new child, with the attribute's value and the text set. 0, -1 or -5.
    ZnXmlRetc Create(const std::string& attributeValue, const std::string& text, CZnXmlNode& child);

  private:
    pugi::xml_node m_parent;
    pugi::xml_node m_prototype;
};
