// instxml: converts an instrument ".dat" file into a ".vle" parameter export.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "instxml/convert.h"

int main(int argc, char** argv) {
    std::vector<std::string> args;
    try {
        args.assign(argv, argv + argc);
    } catch (const std::exception&) {
        std::fputs("Fatal Error: MFC initialization failed\n", stderr);
        return 1;
    }
    return RunInstxml(args, std::cin, std::cout);
}
