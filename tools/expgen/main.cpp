// Stand-in for the outside parameter-export generator expgen:
//   expgen @<conversion file> <input .par> [<output .vle>]
// Without an output file the .vle goes beside the input.
#include "tools/tplgen/stand_in.h"

int main(int argc, char** argv) {
    using namespace standin;
    ReportStart("expgen", argc, argv);
    if (argc < 3 || argv[1][0] != '@') {
        Err("expgen: usage: expgen @<conversion file> <input .par> [<output .vle>]\n");
        return 1;
    }
    const std::string conversion = argv[1] + 1;
    std::vector<std::string> rules;
    if (!ReadLines(conversion, rules))
        Err("expgen: warning: conversion file " + conversion + " not found, values copied unchanged\n");
    std::vector<std::string> parameters;
    if (!ReadLines(argv[2], parameters)) {
        Err(std::string("expgen: error: cannot read input file ") + argv[2] + "\n");
        return 2;
    }
    RunSwitches("expgen");
    std::string target;
    if (argc >= 4) {
        target = argv[3];
    } else {
        target = argv[2];
        const auto slash = target.rfind('/');
        const auto dot = target.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            target.resize(dot);
        target += ".vle";
    }
    if (!WriteVle(target, argv[2], parameters, "conversion " + conversion)) {
        Err("expgen: error: cannot write " + target + "\n");
        return 3;
    }
    Out("expgen: wrote " + target + "\n");
    Out("expgen: done\n");
    return 0;
}
