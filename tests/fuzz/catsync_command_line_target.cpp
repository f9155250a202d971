// CatSync's command line: any parameters parse, one switch at a time.

#include "catsync/command_line.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const std::vector<std::string> params = input.Lines();
    CCatSyncCommandLineInfo info;
    info.Parse(params);
    (void)JoinCommandLine(params);
    return 0;
}
