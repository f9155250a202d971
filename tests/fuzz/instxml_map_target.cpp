// instxml's template choice: the template map and the menu answers from the
// input, looked up with the device named in the instrument file, then the
// conversion with the chosen template of the test Catalog. The map is the
// first NUL-ended piece, the answers the second, the .dat file the rest.

#include "fuzz_input.h"
#include "instxml_run.h"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directory_symlink(INSTXML_FIXTURES "/Catalog", fuzz::TempFolder() + "/Catalog");
    setenv("VORLANROOT", fuzz::TempFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string map = fuzz::WriteFile("map.xml", input.Line());
    const std::string answers = input.Line();
    const std::string dat = fuzz::WriteFile("in.dat", input.Rest());
    fuzz::RunInstxmlAndCheck("@" + map, dat, answers);
    return 0;
}
