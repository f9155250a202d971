// The XML classes: any file loads or is refused; the selection the template
// map uses, with outside text bound as a variable, walks its result; values
// and attributes set from outside text are stored and read back unchanged.

#include "fuzz_files.h"
#include "fuzz_input.h"
#include "support/utf8.h"
#include "support/xml/znxml.h"

#include <cstdlib>

namespace {

// Text that survives an XML round trip as it is: no line-end or control
// characters, which XML normalises on reading, and not blanks alone, which
// the reader drops as formatting.
bool Plain(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20)
            return false;
    return s.empty() || s.find_first_not_of(' ') != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string variable = input.Line();
    // The classes take UTF-8 text, as the programs hand it to them.
    std::string value, attribute;
    support::AppendValidUtf8(value, input.Line());
    support::AppendValidUtf8(attribute, input.Line());
    const std::string path = fuzz::WriteFile("in.xml", input.Rest());

    CZnXml doc("version=\"1.0\" encoding=\"UTF-8\"");
    if (doc.Load(path) != ZNXML_OK)
        return 0;
    std::unique_ptr<CZnXmlNode> root = doc.GetRootNode();
    if (!root)
        return 0;

    pugi::xpath_variable_set vars;
    vars.set("device", variable.c_str());
    CZnXmlNode match(*root);
    if (match.GoToXPath("//Path[../device = $device]", &vars) == ZNXML_OK) {
        int walked = 0;
        do
            (void)match.NodeValue();
        while (match.MoveNext() == ZNXML_OK && ++walked < 64);
    }
    CZnXmlNode child(*root);
    if (child.MoveIn() == ZNXML_OK) {
        (void)child.NodeValue();
        (void)child.NodeAttribute("ipa");
        (void)child.MoveNext();
    }

    // Outside text into the document, the way a conversion writes it.
    CZnXmlNode configuration;
    if (root->CreateChildNode("configuration", configuration) != ZNXML_OK)
        std::abort();
    CZnXmlNode parval;
    {
        CZnXmlChildFactory factory(configuration, "parval", "ipa");
        if (factory.Create(attribute, value, parval) != ZNXML_OK)
            std::abort();
    }
    if (root->SetNodeAttribute("device", attribute) != ZNXML_OK)
        std::abort();

    const std::string out = fuzz::TempFolder() + "/out.xml";
    if (doc.Store(out) != ZNXML_OK)
        std::abort();
    CZnXml back("version=\"1.0\" encoding=\"UTF-8\"");
    if (back.Load(out) != ZNXML_OK)
        std::abort(); // the stored document does not read back
    std::unique_ptr<CZnXmlNode> backRoot = back.GetRootNode();
    if (!backRoot)
        std::abort();
    CZnXmlNode found(*backRoot);
    pugi::xpath_variable_set last;
    last.set("ipa", attribute.c_str());
    if (Plain(attribute) && backRoot->NodeAttribute("device") != attribute)
        std::abort(); // a stored attribute reads back otherwise
    if (Plain(value) && Plain(attribute) &&
        (found.GoToXPath("configuration[last()]/parval[@ipa = $ipa]", &last) != ZNXML_OK ||
         found.NodeValue() != value))
        std::abort(); // a stored text reads back otherwise
    return 0;
}
