#include "instxml/convert.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <istream>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unordered_map>

#include "instxml/value_format.h"
#include "platform/environment.h"
#include "support/utf8.h"
#include "support/xml/znxml.h"

namespace {

const char* const kDeclaration = "version='1.0' encoding='UTF-8'";
const char* const kUsage = "\tINSTXML {vlt_path | @xml_path} file_in [file_out]";

// The banner shows when this program was built.
const char* const kBuildDate = __DATE__;
const char* const kBuildTime = __TIME__;

// One blank-delimited word of at most 100 characters, as "%100s" reads it.
bool ReadWord(std::istream& in, std::string& word) {
    word.clear();
    std::istream::int_type c = in.get();
    while (c != std::istream::traits_type::eof() && std::isspace(c))
        c = in.get();
    while (c != std::istream::traits_type::eof() && !std::isspace(c)) {
        word += static_cast<char>(c);
        if (word.size() == 100)
            return true;
        c = in.get();
    }
    if (c != std::istream::traits_type::eof())
        in.unget();
    return !word.empty();
}

bool IsQuotedLine(const std::string& line) {
    return !line.empty() && line.front() == '"' && line.back() == '"';
}

// 10 to the power n, exact while it can be; 1 for n <= 0 as an integer loop
// gives it. Held as a real so that many decimals cannot overflow.
double PowerOfTen(int n) {
    double power = 1.0;
    for (int i = 0; i < n && i < 400; ++i)
        power *= 10.0;
    return power;
}

// The first "form", "typepar" and "scale" attributes of a par, read in one
// pass (empty when absent); the texts live in the template document.
struct CParAttributes {
    explicit CParAttributes(pugi::xml_node par) {
        bool haveForm = false, haveType = false, haveScale = false;
        for (pugi::xml_attribute a = par.first_attribute(); a; a = a.next_attribute()) {
            const std::string_view name = a.name();
            if (!haveForm && name == "form") {
                form = a.value();
                haveForm = true;
            } else if (!haveType && name == "typepar") {
                type = a.value();
                haveType = true;
            } else if (!haveScale && name == "scale") {
                scale = a.value();
                haveScale = true;
            }
        }
    }
    const char* form = "";
    const char* type = "";
    const char* scale = "";
};

// The last n characters (UTF-8 sequences) of text, as a byte offset; npos
// when text has no more than n.
size_t CutPoint(const std::string& text, size_t n) {
    size_t pos = text.size();
    for (size_t counted = 0; counted < n; ++counted) {
        if (pos == 0)
            return std::string::npos;
        --pos;
        while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80)
            --pos;
    }
    return pos == 0 ? std::string::npos : pos;
}

std::string VleName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t cut = CutPoint(path.substr(nameStart), 4);
    if (cut == std::string::npos)
        return path + ".vle";
    return path.substr(0, nameStart + cut) + ".vle";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string CatalogRelativePath(const std::string& templateName) {
    std::string path = templateName;
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string OutputPathFor(const std::string& inputPath, const std::string* thirdArgument) {
    if (!thirdArgument)
        return VleName(inputPath);
    if (!IsFolder(*thirdArgument))
        return *thirdArgument;
    const size_t slash = inputPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? inputPath : inputPath.substr(slash + 1);
    std::string folder = *thirdArgument;
    if (folder.back() != '/')
        folder += '/';
    return folder + VleName(name);
}

bool SelectTemplate(const std::string& firstArg, const std::string& device, CInstxmlConsole& con,
                    std::string& templateName) {
    templateName.clear();
    if (firstArg.empty() || firstArg[0] != '@') {
        templateName = firstArg;
        return true;
    }
    CZnXml map(kDeclaration);
    const ZnXmlRetc loaded = map.Load(firstArg.substr(1));
    if (loaded == ZNXML_NOT_READY)
        con.out << "\nWarning: Xml file for template value not ready.\n\n";
    if (loaded == ZNXML_NOT_READY || loaded == ZNXML_NOT_LOADED)
        con.out << "\nWarning: Xml file for template value not loaded.\n\n";
    const std::unique_ptr<CZnXmlNode> root = map.GetRootNode();
    if (!root)
        return true;

    // The description comes from the input file: bound as a variable, it is
    // compared as text and can never change what the expression selects.
    pugi::xpath_variable_set vars;
    vars.set("device", device.c_str());
    CZnXmlNode match(*root);
    if (match.GoToXPath("//Path[../device = $device]", &vars) != ZNXML_OK) {
        con.out << "\nWarning: Vlt file name corresponding to device description not found.\n";
        return false;
    }
    std::vector<std::string> names;
    do
        names.push_back(match.NodeValue());
    while (match.MoveNext() == ZNXML_OK);

    if (names.size() == 1) {
        templateName = names[0];
        return true;
    }
    con.out << "\nSelect one of the following templates:\n";
    for (size_t i = 0; i < names.size(); ++i)
        con.out << "\n" << i + 1 << ". " << names[i] << ".\n";
    for (;;) {
        con.out << "\nInsert the corresponding number:";
        // The prompt has no line end; a front-end reading a pipe must see it now.
        con.out.flush();
        std::string word;
        if (!ReadWord(con.in, word)) {
            con.out << "\nWarning: No template number read.\n";
            return false;
        }
        const int32_t choice = ReadInteger(word);
        if (choice >= 1 && static_cast<size_t>(choice) <= names.size()) {
            templateName = names[static_cast<size_t>(choice) - 1];
            return true;
        }
    }
}

bool ApplyDecimals(CZnXml& tpl, CZnXmlNode& configuration, ELookup lookup) {
    const std::unique_ptr<CTemplateLookup> templateLookup = MakeTemplateLookup(tpl, lookup);
    const std::unique_ptr<COutputLookup> output = MakeOutputLookup(configuration.Node(), lookup);
    return ApplyDecimals(*templateLookup, *output);
}

bool ApplyDecimals(const CTemplateLookup& templateLookup, const COutputLookup& output) {
    const std::vector<CDecimalsUser>* users = templateLookup.DecimalsUsers();
    if (!users)
        return false;
    for (const CDecimalsUser& user : *users) {
        const int32_t decimalsIpa = ReadInteger(user.pardecimal.value());
        const pugi::xml_node decimalsValue = output.Parval(decimalsIpa);
        if (!decimalsValue)
            continue;
        int32_t decimals = ReadInteger(CZnXmlNode(decimalsValue).NodeValue());
        if (decimals == 0)
            continue;
        if (const pugi::xml_attribute max = templateLookup.MaxDecimals(decimalsIpa)) {
            static constexpr int32_t kMasks[6] = {0, 1, 3, 3, 7, 7};
            const int32_t maxDecimals = ReadInteger(max.value());
            if (maxDecimals >= 0 && maxDecimals <= 5)
                decimals &= kMasks[maxDecimals];
            if (decimals > maxDecimals)
                decimals = maxDecimals;
        }
        const int32_t ownIpa = ReadInteger(CZnXmlNode(user.par).NodeAttribute("ipa"));
        const pugi::xml_node value = output.Parval(ownIpa);
        if (!value)
            continue;
        CZnXmlNode valueNode(value);
        valueNode.SetNodeValue(PrintFixed(ReadReal(valueNode.NodeValue()) / PowerOfTen(decimals)));
    }
    return true;
}

int ConvertDatToVle(CDatFile& input, const std::string& outputPath, const std::string& firstArg,
                    CInstxmlConsole& con, ELookup lookup) {
    CZnXml output(kDeclaration);
    CZnXml tpl(kDeclaration);

    std::string line;
    input.Rewind();
    input.ReadLine(line);
    std::string templateName;
    if (!SelectTemplate(firstArg, line, con, templateName))
        return kConvertNoTemplate;

    // Writing the export over its own input would destroy the input.
    if (input.SameFile(outputPath)) {
        con.out << "\nError: Output file is the input file.\n\n";
        return kConvertFailed;
    }
    // Proves the path writable without touching an existing file: the
    // export replaces it only once it is complete.
    switch (output.CheckWritable(outputPath)) {
    case ZNXML_NOT_WRITABLE:
        con.out << "\nError: Output file not writable.\n\n";
        return kConvertFailed;
    case ZNXML_NOT_READY:
        con.out << "\nError: Document not ready (output).\n\n";
        return kConvertFailed;
    default:
        break;
    }

    std::unique_ptr<CZnXmlNode> configuration;
    std::unique_ptr<CZnXmlNode> templateElement;
    if (output.CreateNode("configuration", configuration, true) != ZNXML_OK)
        return kConvertDocumentFailed;
    if (configuration->CreateChildNode("template", templateElement) != ZNXML_OK)
        return kConvertFailed;

    const long lines = CountLines(input);

    const std::optional<std::string> root = platform::GetEnvLimited("VORLANROOT", 259);
    if (!root || root->empty()) {
        con.out << "\nError: Catalog not correctly installed.\n\n";
        return kConvertFailed;
    }
    const std::string templatePath = *root + "/Catalog/" + CatalogRelativePath(templateName);
    if (tpl.Load(templatePath) != ZNXML_OK) {
        con.out << "\nError: Can not load VLT " << templatePath << "\n\n";
        return kConvertFailed;
    }

    input.Rewind();
    input.ReadLine(line);
    // A name from the command line is 8-bit text like the input's lines.
    templateElement->SetNodeValue(support::TextToUtf8(templateName));

    std::unique_ptr<CZnXmlNode> variables;
    if (configuration->CreateChildNode("variables", variables) != ZNXML_OK)
        return kConvertFailed;
    for (int k = 2; k <= 4; ++k)
        input.ReadLine(line);

    const std::unique_ptr<CTemplateLookup> parameters = MakeTemplateLookup(tpl, lookup);
    const std::unique_ptr<COutputLookup> values = MakeOutputLookup(variables->Node(), lookup);
    if (lines > 5)
        values->Reserve(static_cast<size_t>(lines - 5));
    // A template uses a handful of forms for all its parameters.
    std::unordered_map<std::string_view, std::optional<CValueForm>> forms;
    // The export's elements are written only once the value is known; a
    // failure discards the whole document, so nothing shows the order.
    {
        CZnXmlChildFactory parvals(*variables, "parval", "ipa");
        CZnXmlNode parval;
        std::string converted;
        for (long k = 5; k < lines; ++k) {
            if (!input.ReadLine(line) || IsQuotedLine(line))
                break;
            const auto index = static_cast<int32_t>(k - 5);
            const pugi::xml_node par = parameters->Par(index);
            if (!par)
                continue;
            const std::string ipa = std::to_string(index);

            const CParAttributes attributes(par);
            const std::string_view form = attributes.form;
            const std::string_view type = attributes.type;
            const int32_t scale = ReadInteger(attributes.scale);
            if (scale == 0) {
                con.out << "\nError: Scale Value equal to zero. Ipa = s" << ipa << "\n\n";
                return kConvertFailed;
            }
            const std::string* value = &line;
            if (type != "string4") {
                // The form comes from a file: only a checked form is ever printed with.
                auto cached = forms.find(form);
                if (cached == forms.end())
                    cached = forms.emplace(form, CValueForm::Parse(form)).first;
                const std::optional<CValueForm>& valueForm = cached->second;
                if (!valueForm) {
                    con.out << "\nError: Format not valid. Ipa = " << ipa << "\n\n";
                    return kConvertFailed;
                }
                if (type == "float")
                    converted = valueForm->FormatReal(ReadReal(line) / scale);
                else
                    // In 64 bits, so that -2^31 / -1 is a quotient and not a trap.
                    converted = valueForm->FormatInteger(int64_t(ReadInteger(line)) / scale);
                value = &converted;
            }
            if (parvals.Create(ipa, *value, parval) != ZNXML_OK)
                return kConvertFailed;
            values->Record(index, parval.Node());
        }
    }

    ApplyDecimals(*parameters, *values);

    for (const char* name : {"recipes", "targets", "uservar"}) {
        std::unique_ptr<CZnXmlNode> empty;
        if (configuration->CreateChildNode(name, empty) != ZNXML_OK)
            return kConvertFailed;
    }
    return output.Store(outputPath);
}

int RunInstxml(const std::vector<std::string>& args, std::istream& in, std::ostream& out) {
    out << "INSTXML - Rel. 1.0 (Build: " << kBuildDate << " " << kBuildTime << ")\n";
    if (args.size() < 3) {
        out << "Not enough parameters.\n\n" << kUsage << "\n\n";
        out.flush();
        return kExitUsage;
    }
    const std::string& inputPath = args[2];
    CDatFile input;
    if (!input.Open(inputPath)) {
        out << "\nError: Cannot open input file\n";
        out.flush();
        return kExitNoInput;
    }
    out << "\nConverting " << inputPath << "...";
    out.flush();
    const std::string outputPath = OutputPathFor(inputPath, args.size() > 3 ? &args[3] : nullptr);

    CInstxmlConsole con{out, in};
    int result = kConvertFailed;
    try {
        result = ConvertDatToVle(input, outputPath, args[1], con);
    } catch (const std::bad_alloc&) {
        out << "\nError: Out of memory.\n\n";
        result = kConvertFailed;
    }
    int exitCode = kExitConversion;
    if (result == kConvertOk) {
        out << "completed.\n\n";
        exitCode = kExitOk;
    } else if (result == kConvertNoTemplate) {
        out << "VLE file not created.\n";
        exitCode = kExitNotCreated;
    } else {
        out << "conversion error.\n\n";
    }
    out.flush();
    return exitCode;
}
