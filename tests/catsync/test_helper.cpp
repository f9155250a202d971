// A helper program for CatSync's tests, chosen by the name it is run under or
// its first argument:
//   svn ...                 (a link named "svn") appends its own command line,
//                           as the system shows it, to $CATSYNC_RECORD_FILE, then
//                           runs the real /usr/bin/svn with the same arguments
//   pkexec ...              (a link named "pkexec") appends its arguments to
//                           $CATSYNC_RECORD_FILE and exits with $CATSYNC_EXIT_CODE
//   record FILE CODE ARGS   appends ARGS to FILE, one line, and exits with CODE
//   caller MODE READY       runs for at most 60 s, ignoring SIGTERM when MODE is
//                           "ignore-term"; creates the file READY once set up

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string self = argv[0];
    std::string base = self.substr(self.rfind('/') + 1);
    if (base == "svn") {
        if (const char* file = std::getenv("CATSYNC_RECORD_FILE")) {
            std::ifstream in("/proc/self/cmdline", std::ios::binary);
            std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (char& c : cmdline)
                if (c == '\0')
                    c = ' ';
            std::ofstream out(file, std::ios::app);
            out << cmdline << "\n";
        }
        argv[0] = const_cast<char*>("/usr/bin/svn");
        execv("/usr/bin/svn", argv);
        return 127;
    }
    if (base == "pkexec") {
        if (const char* file = std::getenv("CATSYNC_RECORD_FILE")) {
            std::ofstream out(file, std::ios::app);
            for (int i = 1; i < argc; ++i)
                out << (i > 1 ? "|" : "") << argv[i];
            out << "\n";
        }
        const char* code = std::getenv("CATSYNC_EXIT_CODE");
        return code ? std::atoi(code) : 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "record") == 0) {
        std::ofstream out(argv[2], std::ios::app);
        for (int i = 4; i < argc; ++i)
            out << (i > 4 ? "|" : "") << argv[i];
        out << "\n";
        return std::atoi(argv[3]);
    }
    if (argc >= 4 && std::strcmp(argv[1], "caller") == 0) {
        if (std::strcmp(argv[2], "ignore-term") == 0)
            std::signal(SIGTERM, SIG_IGN);
        std::ofstream(argv[3]).put('1');
        for (int i = 0; i < 600; ++i)
            usleep(100000);
        return 0;
    }
    std::fprintf(stderr, "usage: svn ... | pkexec ... | record FILE CODE ARGS | caller MODE READY\n");
    return 2;
}
