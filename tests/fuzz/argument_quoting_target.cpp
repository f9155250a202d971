// The front-ends' command lines: every argument quoted with QuoteArgument
// comes back unchanged through the splitting rule the runner starts the
// converter with, and whatever a line holds splits into arguments that
// survive the same round trip.

#include "frontends/runner/redirected_process.h"
#include "fuzz_input.h"

#include <cstdlib>

namespace {

std::string Join(const std::vector<std::string>& args) {
    std::string line;
    for (const auto& a : args) {
        if (!line.empty())
            line.push_back(' ');
        line += CRedirectedProcess::QuoteArgument(a);
    }
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    if (input.Byte() & 1) {
        const std::vector<std::string> args = input.Lines();
        if (CRedirectedProcess::SplitCommandLine(Join(args)) != args)
            std::abort();
    } else {
        const std::vector<std::string> args = CRedirectedProcess::SplitCommandLine(input.Rest());
        if (CRedirectedProcess::SplitCommandLine(Join(args)) != args)
            std::abort();
    }
    return 0;
}
