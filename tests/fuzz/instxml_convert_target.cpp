// instxml's conversion: the instrument file read against a template, both
// from the input. The template is the first NUL-ended piece, the .dat file
// the rest.

#include "fuzz_input.h"
#include "instxml_run.h"

#include <filesystem>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::filesystem::create_directories(fuzz::TempFolder() + "/Catalog");
    setenv("VORLANROOT", fuzz::TempFolder().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    fuzz::WriteFile("Catalog/t.vlt", input.Line());
    const std::string dat = fuzz::WriteFile("in.dat", input.Rest());
    fuzz::RunInstxmlAndCheck("t.vlt", dat, "");
    return 0;
}
