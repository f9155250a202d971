#pragma once
// The lookups a conversion makes for every input line and parameter. Each
// keeps the meaning of its XPath (first match in document order, attribute
// compared as text):
//   Par(k)          //parameters/par[@ipa='k']                 in the template
//   MaxDecimals(k)  //par[@ipa = 'k']/option/@maxdecimals      in the template
//   Parval(k)       //parval[@ipa = 'k']                       in the output
// The indexed forms answer from maps built in one pass over the document; the
// literal forms run the XPath for every call, as a reference for tests and
// benchmarks.

#include <memory>
#include <string>

#include <pugixml.hpp>

class CZnXml;

enum class ELookup { Indexed, LiteralXPath };

class CTemplateLookup {
public:
    virtual ~CTemplateLookup() = default;
    virtual pugi::xml_node Par(const std::string& ipa) const = 0;
    virtual pugi::xml_attribute MaxDecimals(const std::string& ipa) const = 0;
};

class COutputLookup {
public:
    virtual ~COutputLookup() = default;
    virtual pugi::xml_node Parval(const std::string& ipa) const = 0;
};

// Over a loaded template; it must outlive the lookup and stay unchanged.
std::unique_ptr<CTemplateLookup> MakeTemplateLookup(const CZnXml& tpl, ELookup kind);

// Over the document that holds node; parval elements and their "ipa"
// attributes must stay unchanged while the lookup is used (texts may change).
std::unique_ptr<COutputLookup> MakeOutputLookup(pugi::xml_node node, ELookup kind);
