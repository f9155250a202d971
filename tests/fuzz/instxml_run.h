#pragma once
// Runs instxml's whole program on files a target wrote, in a temporary
// installation root, and checks what a run may leave behind: a finished
// export that reads back as XML, or the earlier output file untouched.

#include "fuzz_files.h"
#include "instxml/convert.h"
#include "support/xml/znxml.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz {

inline const char* const kEarlierOutput = "an earlier export";

// args[0] is the program; the output file is always the third argument.
inline void RunInstxmlAndCheck(const std::string& firstArg, const std::string& datPath,
                               const std::string& answers) {
    const std::string output = TempFolder() + "/out.vle";
    WriteFile("out.vle", kEarlierOutput);
    std::istringstream in(answers);
    std::ostringstream console;
    const int code = RunInstxml({"instxml", firstArg, datPath, output}, in, console);
    if (code < kExitOk || code > kExitNotCreated)
        std::abort();
    if (code != kExitOk) {
        if (ReadFile(output) != kEarlierOutput)
            std::abort(); // a failed run changed the earlier file
        return;
    }
    CZnXml back("version='1.0' encoding='UTF-8'");
    std::unique_ptr<CZnXmlNode> root;
    if (back.Load(output) != ZNXML_OK || !(root = back.GetRootNode()) ||
        root->Node().name() != std::string("configuration"))
        std::abort(); // a successful run left no readable export
}

} // namespace fuzz
