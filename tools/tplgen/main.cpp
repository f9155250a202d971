// Stand-in for the outside template generator tplgen:
//   tplgen <parameter file> <configuration file> [<destination folder>]
// Reads both files and, given a destination folder, writes <folder>/<name>.vle.
#include "tools/tplgen/stand_in.h"

int main(int argc, char** argv) {
    using namespace standin;
    ReportStart("tplgen", argc, argv);
    if (argc < 3) {
        Err("tplgen: usage: tplgen <parameter file> <configuration file> [<destination folder>]\n");
        return 1;
    }
    std::vector<std::string> parameters;
    if (!ReadLines(argv[1], parameters)) {
        Err(std::string("tplgen: error: cannot read parameter file ") + argv[1] + "\n");
        return 2;
    }
    std::vector<std::string> configuration;
    if (!ReadLines(argv[2], configuration)) {
        Err(std::string("tplgen: error: cannot read configuration file ") + argv[2] + "\n");
        return 2;
    }
    Err("tplgen: read " + std::to_string(parameters.size()) + " parameter line(s) and " +
        std::to_string(configuration.size()) + " configuration line(s)\n");
    RunSwitches("tplgen");
    if (argc >= 4) {
        const std::string target = std::string(argv[3]) + "/" + Stem(argv[1]) + ".vle";
        if (!WriteVle(target, argv[1], parameters, std::string("configuration ") + argv[2])) {
            Err("tplgen: error: cannot write " + target + "\n");
            return 3;
        }
        Out("tplgen: wrote " + target + "\n");
    } else {
        Out("tplgen: no destination folder, nothing written\n");
    }
    Out("tplgen: done\n");
    return 0;
}
