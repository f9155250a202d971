#pragma once
// The lookups a conversion makes for every input line and parameter. Each
// keeps the meaning of its XPath (first match in document order, attribute
// compared as text):
//   Par(k)          //parameters/par[@ipa='k']                 in the template
//   MaxDecimals(k)  //par[@ipa = 'k']/option/@maxdecimals      in the template
//   Parval(k)       //parval[@ipa = 'k']                       in the output
// k is always written as "%d" writes it, so an attribute can only match when
// its text is that canonical form; the indexed forms therefore key canonical
// texts by their number, built in one pass over the document. The literal
// forms run the XPath for every call, as a reference for tests and benchmarks.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class CZnXml;

enum class ELookup { Indexed, LiteralXPath };

// A child of the first "parameters" element whose "option/@pardecimal"
// selects something, and the first attribute it selects.
struct CDecimalsUser {
    pugi::xml_node par;
    pugi::xml_attribute pardecimal;
};

class CTemplateLookup {
  public:
    virtual ~CTemplateLookup() = default;
    virtual pugi::xml_node Par(int32_t ipa) const = 0;
    virtual pugi::xml_attribute MaxDecimals(int32_t ipa) const = 0;
    // Those children in document order, as "//parameters", then each child
    // and "option/@pardecimal" from it find them; null when the template has
    // no "parameters" element.
    virtual const std::vector<CDecimalsUser>* DecimalsUsers() const = 0;
};

class COutputLookup {
  public:
    virtual ~COutputLookup() = default;
    virtual pugi::xml_node Parval(int32_t ipa) const = 0;
    // Tells the lookup of a parval just created with the "ipa" text of ipa,
    // so that a conversion need not scan its own output again.
    virtual void Record(int32_t ipa, pugi::xml_node parval) = 0;
    // Room for about count recorded parvals.
    virtual void Reserve(size_t count) = 0;
};

// Over a loaded template; it must outlive the lookup and stay unchanged.
std::unique_ptr<CTemplateLookup> MakeTemplateLookup(const CZnXml& tpl, ELookup kind);

// Over the document that holds node, with the parvals it holds now; parval
// elements and their "ipa" attributes must stay unchanged while the lookup is
// used (texts may change), and later ones are told with Record.
std::unique_ptr<COutputLookup> MakeOutputLookup(pugi::xml_node node, ELookup kind);

// The number whose "%d" text is exactly text; nullopt for any other text
// (blanks, a sign on 0, leading zeros, out of range).
std::optional<int32_t> CanonicalNumber(std::string_view text);
