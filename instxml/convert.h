#pragma once
// instxml: converts an instrument ".dat" file into a ".vle" parameter export
// with a ".vlt" template from the Catalog of the installation ($VORLANROOT).

#include <iosfwd>
#include <string>
#include <vector>

#include "instxml/dat_file.h"
#include "instxml/parameter_lookup.h"

class CZnXml;
class CZnXmlNode;

// Where the run prints and where the template menu reads its answers.
struct CInstxmlConsole {
    std::ostream& out;
    std::istream& in;
};

// Results of ConvertDatToVle besides the store's own result codes.
inline constexpr int kConvertOk = 0;
inline constexpr int kConvertDocumentFailed = -1;
inline constexpr int kConvertFailed = -2;
inline constexpr int kConvertNoTemplate = -3;

// Exit codes of the program.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitNoInput = 2;
inline constexpr int kExitConversion = 3;
inline constexpr int kExitNotCreated = 4;

// Chooses the template: firstArg itself, or, for "@" and a template map path,
// the map's Path whose sibling device equals device (a menu on con when
// several do). False when none was chosen. A map that does not load leaves
// the name empty and counts as chosen.
bool SelectTemplate(const std::string& firstArg, const std::string& device, CInstxmlConsole& con,
                    std::string& templateName);

// The conversion. 0; -3 when no template was chosen; -2 or -1 on failures;
// else the final store's result. An existing output file is replaced only by
// a complete document.
int ConvertDatToVle(CDatFile& input, const std::string& outputPath, const std::string& firstArg,
                    CInstxmlConsole& con, ELookup lookup = ELookup::Indexed);

// Rescales the values whose number of decimal places another parameter holds.
// False when the template has no "parameters" element.
bool ApplyDecimals(CZnXml& tpl, CZnXmlNode& configuration, ELookup lookup = ELookup::Indexed);
// The same with lookups the caller already holds.
bool ApplyDecimals(const CTemplateLookup& templateLookup, const COutputLookup& output);

// A template name relative to the Catalog folder as a path: names written
// with "\" separators on Windows are accepted.
std::string CatalogRelativePath(const std::string& templateName);

// The output file: the third argument when given, unless it names an existing
// folder, where the file goes into that folder; else beside the input. The
// name is the input's with ".vle" in place of its last four characters, or
// with ".vle" added when the name has no more than four.
std::string OutputPathFor(const std::string& inputPath, const std::string* thirdArgument);

// The whole program: args as the command line (args[0] the program).
int RunInstxml(const std::vector<std::string>& args, std::istream& in, std::ostream& out);
