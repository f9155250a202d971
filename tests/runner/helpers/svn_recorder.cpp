// Stands in for svn where a test checks the exact command line and what went
// to standard input. Appends one record per call to $SVN_RECORD_FILE:
//   "argc <n>" line, then each argument as "<length> <bytes>" line,
//   then "stdin <length> <bytes>" line.
// Prints $SVN_RECORDER_OUTPUT and ends with $SVN_RECORDER_EXIT (default 0).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    std::string input;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n <= 0)
            break;
        input.append(buffer, static_cast<std::size_t>(n));
    }
    const char* file = std::getenv("SVN_RECORD_FILE");
    if (file) {
        FILE* f = std::fopen(file, "ab");
        if (!f)
            return 70;
        std::fprintf(f, "argc %d\n", argc - 1);
        for (int i = 1; i < argc; ++i) {
            std::string a = argv[i];
            std::fprintf(f, "%zu ", a.size());
            std::fwrite(a.data(), 1, a.size(), f);
            std::fputc('\n', f);
        }
        std::fprintf(f, "stdin %zu ", input.size());
        std::fwrite(input.data(), 1, input.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    if (const char* out = std::getenv("SVN_RECORDER_OUTPUT"))
        std::fputs(out, stdout);
    const char* code = std::getenv("SVN_RECORDER_EXIT");
    return code ? std::atoi(code) : 0;
}
