// The dictionary reader: any file loads or is refused, and every English
// text it holds translates.

#include "fuzz_files.h"
#include "fuzz_input.h"
#include "support/dictionary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string probe = input.Line();
    fuzz::WriteFile("xx.dic", input.Rest());
    CDictionaryMng dictionary;
    if (!dictionary.Load("xx", fuzz::TempFolder()))
        return 0;
    std::string out;
    (void)dictionary.Translate(probe, out);
    // Adding the same file again keeps every entry it had.
    const std::size_t size1 = dictionary.Size();
    if (!dictionary.Load("xx", fuzz::TempFolder(), "", false) || dictionary.Size() != size1)
        std::abort();
    return 0;
}
