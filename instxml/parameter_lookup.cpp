#include "instxml/parameter_lookup.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/xml/znxml.h"

namespace {

bool Named(pugi::xml_node node, const char* name) {
    const char* own = node.name();
    return own[0] == name[0] && std::strcmp(own, name) == 0;
}

// Visits every element below root in document order.
template <typename F> void ForEachElement(pugi::xml_node root, F visit) {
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
template <typename F> void ForEachAttribute(pugi::xml_node node, const char* name, F f) {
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

// First entry per number: dense numbers (parameter indexes run from 0) in a
// vector, any others in a map. A sparse index keeps everything in the map.
template <typename T> class CNumberIndex {
  public:
    explicit CNumberIndex(bool dense = true) : m_denseLimit(dense ? kDenseLimit : 0) {}
    void Reserve(size_t count) { m_dense.reserve(std::min(count, static_cast<size_t>(m_denseLimit))); }
    void Add(const char* text, T value) {
        const std::optional<int32_t> number = CanonicalNumber(text);
        if (number)
            Add(*number, value); // else no "%d" text equals it, so no lookup can find it
    }
    void Add(int32_t number, T value) {
        if (number >= 0 && number < m_denseLimit) {
            const auto slot = static_cast<size_t>(number);
            if (slot >= m_dense.size())
                m_dense.resize(std::max(slot + 1, std::min(m_dense.capacity(), m_dense.size() * 2)));
            if (!m_dense[slot])
                m_dense[slot] = value;
        } else {
            m_sparse.try_emplace(number, value);
        }
    }
    T Find(int32_t number) const {
        if (number >= 0 && static_cast<size_t>(number) < m_dense.size())
            return m_dense[static_cast<size_t>(number)];
        const auto it = m_sparse.find(number);
        return it == m_sparse.end() ? T() : it->second;
    }

  private:
    static constexpr int32_t kDenseLimit = 1 << 20;
    int32_t m_denseLimit;
    std::vector<T> m_dense;
    std::unordered_map<int32_t, T> m_sparse;
};

class CIndexedTemplate final : public CTemplateLookup {
  public:
    // Elements come in document order, so the first entry for an index stays.
    explicit CIndexedTemplate(const pugi::xml_document& doc) {
        pugi::xml_node firstParameters;
        ForEachElement(doc, [&](pugi::xml_node element) {
            const pugi::xml_node parent = element.parent();
            if (Named(element, "par")) {
                if (Named(parent, "parameters"))
                    ForEachAttribute(element, "ipa",
                                     [&](pugi::xml_attribute ipa) { m_pars.Add(ipa.value(), element); });
            } else if (Named(element, "option")) {
                if (Named(parent, "par")) {
                    const pugi::xml_attribute max = FirstAttribute(element, "maxdecimals");
                    if (max)
                        ForEachAttribute(parent, "ipa", [&](pugi::xml_attribute ipa) {
                            m_maxDecimals.Add(ipa.value(), max);
                        });
                }
                // Options of one child all come before the next child's.
                if (firstParameters && parent.parent() == firstParameters &&
                    (m_decimalsUsers.empty() || m_decimalsUsers.back().par != parent)) {
                    const pugi::xml_attribute pardecimal = FirstAttribute(element, "pardecimal");
                    if (pardecimal)
                        m_decimalsUsers.push_back({parent, pardecimal});
                }
            } else if (!firstParameters && Named(element, "parameters")) {
                firstParameters = element;
            }
        });
        m_hasParameters = bool(firstParameters);
    }
    pugi::xml_node Par(int32_t ipa) const override { return m_pars.Find(ipa); }
    pugi::xml_attribute MaxDecimals(int32_t ipa) const override { return m_maxDecimals.Find(ipa); }
    const std::vector<CDecimalsUser>* DecimalsUsers() const override {
        return m_hasParameters ? &m_decimalsUsers : nullptr;
    }

  private:
    CNumberIndex<pugi::xml_node> m_pars;
    // Only the parameters that hold decimals have a maximum: few, scattered.
    CNumberIndex<pugi::xml_attribute> m_maxDecimals{false};
    std::vector<CDecimalsUser> m_decimalsUsers;
    bool m_hasParameters = false;
};

class CLiteralTemplate final : public CTemplateLookup {
  public:
    explicit CLiteralTemplate(const pugi::xml_document& doc) : m_root(doc.document_element()) {}
    // The index texts are numbers this program formats itself.
    pugi::xml_node Par(int32_t ipa) const override {
        CZnXmlNode cursor(m_root);
        return cursor.GoToXPath("//parameters/par[@ipa='" + std::to_string(ipa) + "']") == ZNXML_OK
                   ? cursor.Node()
                   : pugi::xml_node();
    }
    pugi::xml_attribute MaxDecimals(int32_t ipa) const override {
        CZnXmlNode cursor(m_root);
        return cursor.GoToXPath("//par[@ipa = '" + std::to_string(ipa) + "']/option/@maxdecimals") == ZNXML_OK
                   ? cursor.Attribute()
                   : pugi::xml_attribute();
    }

    const std::vector<CDecimalsUser>* DecimalsUsers() const override {
        m_decimalsUsers.clear();
        CZnXmlNode child(m_root);
        if (child.GoToXPath("//parameters") != ZNXML_OK)
            return nullptr;
        if (child.MoveIn() == ZNXML_OK) {
            do {
                CZnXmlNode pardecimal(child);
                if (pardecimal.GoToXPath("option/@pardecimal") == ZNXML_OK)
                    m_decimalsUsers.push_back({child.Node(), pardecimal.Attribute()});
            } while (child.MoveNext() == ZNXML_OK);
        }
        return &m_decimalsUsers;
    }

  private:
    pugi::xml_node m_root;
    mutable std::vector<CDecimalsUser> m_decimalsUsers;
};

class CIndexedOutput final : public COutputLookup {
  public:
    explicit CIndexedOutput(pugi::xml_node document) {
        ForEachElement(document, [this](pugi::xml_node element) {
            if (Named(element, "parval"))
                ForEachAttribute(element, "ipa",
                                 [&](pugi::xml_attribute ipa) { m_parvals.Add(ipa.value(), element); });
        });
    }
    pugi::xml_node Parval(int32_t ipa) const override { return m_parvals.Find(ipa); }
    void Record(int32_t ipa, pugi::xml_node parval) override { m_parvals.Add(ipa, parval); }
    void Reserve(size_t count) override { m_parvals.Reserve(count); }

  private:
    CNumberIndex<pugi::xml_node> m_parvals;
};

class CLiteralOutput final : public COutputLookup {
  public:
    explicit CLiteralOutput(pugi::xml_node document) : m_document(document) {}
    pugi::xml_node Parval(int32_t ipa) const override {
        CZnXmlNode cursor(m_document);
        return cursor.GoToXPath("//parval[@ipa = '" + std::to_string(ipa) + "']") == ZNXML_OK
                   ? cursor.Node()
                   : pugi::xml_node();
    }
    void Record(int32_t, pugi::xml_node) override {}
    void Reserve(size_t) override {}

  private:
    pugi::xml_node m_document;
};

} // namespace

std::optional<int32_t> CanonicalNumber(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && (digits.size() > 1 || negative)))
        return std::nullopt;
    for (const char c : digits)
        if (c < '0' || c > '9')
            return std::nullopt;
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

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
