// lexmake: both manual files from the input (the English one is the first
// NUL-ended piece, the translated one the rest) through to the dictionary.
// Whatever they hold, the dictionary is UTF-8 text of "<" and ">" lines in
// pairs, each line whole on its own.

#include "fuzz_files.h"
#include "fuzz_input.h"
#include "lexmake/lexmake.h"
#include "support/utf8.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string english = fuzz::WriteFile("Manual_EN.txt", input.Line());
    const std::string translated = fuzz::WriteFile("Manual_XX.txt", input.Rest());
    const char* const argv[] = {"lexmake", english.c_str(), translated.c_str()};
    lexmake::CDicOutput out;
    const int status = lexmake::RunLexmake(3, argv, out);
    if (status != lexmake::kExitOk && status != lexmake::kExitFileError)
        std::abort();

    const std::string& text = out.Text();
    if (!support::IsValidUtf8(text))
        std::abort(); // the dictionary must be UTF-8
    std::string_view rest = text;
    char expected = '<';
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos)
            std::abort(); // an unfinished last line
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (line.empty() || line.find('\t') != std::string_view::npos || line.back() == ' ')
            std::abort();
        if (line.front() == '<' || line.front() == '>') {
            if (line.front() != expected)
                std::abort(); // pairs out of step
            expected = expected == '<' ? '>' : '<';
        } else if (status == lexmake::kExitOk || !rest.empty()) {
            std::abort(); // only a failed run ends with its error line
        }
    }
    if (status == lexmake::kExitOk && expected != '<')
        std::abort(); // a pair without its translation
    return 0;
}
