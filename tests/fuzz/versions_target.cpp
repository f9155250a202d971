// CatSync's version numbers: any two texts compare, and the order they give
// is a true order (reversing the question reverses the answer).

#include "catsync/version_number.h"
#include "fuzz_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::string installed = input.Line();
    const std::string required = input.Rest();

    const int forward = CompareVersions(installed, required);
    const int backward = CompareVersions(required, installed);
    if (forward != -backward || forward < -1 || forward > 1)
        std::abort();
    if (CompareVersions(installed, installed) != 0)
        std::abort();

    const CVersionNumber version(installed);
    for (int i = 0; i < 4; ++i)
        (void)version.Part(i);
    (void)ParseDecimalPrefix(required);
    return 0;
}
