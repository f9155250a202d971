#include "instxml/parameter_lookup.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "support/xml/znxml.h"

namespace {

bool Named(pugi::xml_node node, const char* name) {
    return std::strcmp(node.name(), name) == 0;
}

// Visits every element below root in document order.
template <typename F>
void ForEachElement(pugi::xml_node root, F visit) {
    pugi::xml_node current = root.first_child();
    while (current) {
        if (current.type() == pugi::node_element)
            visit(current);
        if (pugi::xml_node child = current.first_child()) {
            current = child;
            continue;
        }
        while (current != root && !current.next_sibling())
            current = current.parent();
        if (current == root)
            break;
        current = current.next_sibling();
    }
}

// Calls f with the value of every attribute called name (a document may carry
// the same attribute twice; the XPath compares each).
template <typename F>
void ForEachAttribute(pugi::xml_node node, const char* name, F f) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), name) == 0)
            f(a);
}

pugi::xml_attribute FirstAttribute(pugi::xml_node node, const char* name) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
        if (std::strcmp(a.name(), name) == 0)
            return a;
    return {};
}

// Keys point into the attribute values of the document, which stay put.
template <typename T>
using CTextMap = std::unordered_map<std::string_view, T>;

template <typename T>
T Find(const CTextMap<T>& map, const std::string& key) {
    const auto it = map.find(key);
    return it == map.end() ? T() : it->second;
}

class CIndexedTemplate final : public CTemplateLookup {
public:
    explicit CIndexedTemplate(const pugi::xml_document& doc) {
        ForEachElement(doc, [this](pugi::xml_node element) {
            const pugi::xml_node parent = element.parent();
            if (Named(element, "par") && Named(parent, "parameters")) {
                // Elements come in document order, so the first one stays.
                ForEachAttribute(element, "ipa",
                                 [&](pugi::xml_attribute ipa) { m_pars.try_emplace(ipa.value(), element); });
            } else if (Named(element, "option") && Named(parent, "par")) {
                const pugi::xml_attribute max = FirstAttribute(element, "maxdecimals");
                if (max)
                    ForEachAttribute(parent, "ipa",
                                     [&](pugi::xml_attribute ipa) { m_maxDecimals.try_emplace(ipa.value(), max); });
            }
        });
    }
    pugi::xml_node Par(const std::string& ipa) const override { return Find(m_pars, ipa); }
    pugi::xml_attribute MaxDecimals(const std::string& ipa) const override { return Find(m_maxDecimals, ipa); }

private:
    CTextMap<pugi::xml_node> m_pars;
    CTextMap<pugi::xml_attribute> m_maxDecimals;
};

class CLiteralTemplate final : public CTemplateLookup {
public:
    explicit CLiteralTemplate(const pugi::xml_document& doc) : m_root(doc.document_element()) {}
    // The index texts are decimal numbers this program formatted itself.
    pugi::xml_node Par(const std::string& ipa) const override {
        CZnXmlNode cursor(m_root);
        return cursor.GoToXPath("//parameters/par[@ipa='" + ipa + "']") == ZNXML_OK ? cursor.Node()
                                                                                      : pugi::xml_node();
    }
    pugi::xml_attribute MaxDecimals(const std::string& ipa) const override {
        CZnXmlNode cursor(m_root);
        return cursor.GoToXPath("//par[@ipa = '" + ipa + "']/option/@maxdecimals") == ZNXML_OK
                   ? cursor.Attribute()
                   : pugi::xml_attribute();
    }

private:
    pugi::xml_node m_root;
};

class CIndexedOutput final : public COutputLookup {
public:
    explicit CIndexedOutput(pugi::xml_node document) {
        ForEachElement(document, [this](pugi::xml_node element) {
            if (Named(element, "parval"))
                ForEachAttribute(element, "ipa",
                                 [&](pugi::xml_attribute ipa) { m_parvals.try_emplace(ipa.value(), element); });
        });
    }
    pugi::xml_node Parval(const std::string& ipa) const override { return Find(m_parvals, ipa); }

private:
    CTextMap<pugi::xml_node> m_parvals;
};

class CLiteralOutput final : public COutputLookup {
public:
    explicit CLiteralOutput(pugi::xml_node document) : m_document(document) {}
    pugi::xml_node Parval(const std::string& ipa) const override {
        CZnXmlNode cursor(m_document);
        return cursor.GoToXPath("//parval[@ipa = '" + ipa + "']") == ZNXML_OK ? cursor.Node()
                                                                                : pugi::xml_node();
    }

private:
    pugi::xml_node m_document;
};

} // namespace

std::unique_ptr<CTemplateLookup> MakeTemplateLookup(const CZnXml& tpl, ELookup kind) {
    if (kind == ELookup::LiteralXPath)
        return std::make_unique<CLiteralTemplate>(tpl.Document());
    return std::make_unique<CIndexedTemplate>(tpl.Document());
}

std::unique_ptr<COutputLookup> MakeOutputLookup(pugi::xml_node node, ELookup kind) {
    const pugi::xml_node document = node.root();
    if (kind == ELookup::LiteralXPath)
        return std::make_unique<CLiteralOutput>(document);
    return std::make_unique<CIndexedOutput>(document);
}
