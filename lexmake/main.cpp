// lexmake <English manual file> <translated manual file>
// Writes the dictionary to the standard output; see lexmake.h.

#include "lexmake/lexmake.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

int main(int argc, char** argv) {
    // The only thing to set up is somewhere to write the dictionary. Without a
    // writable standard output the run could only lose its result, so it ends at
    // once with status 1, as a failed start of the program always did.
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY) {
        std::fputs("Fatal Error: standard output is not available\n", stderr);
        return lexmake::kExitOutputError;
    }

    lexmake::CDicOutput out(STDOUT_FILENO);
    int status = lexmake::kExitOk;
    try {
        status = lexmake::RunLexmake(argc, argv, out);
    } catch (const std::bad_alloc&) {
        // A manual too large for memory: keep what was written and say why it stopped.
        out.Flush();
        std::fputs("Fatal Error: out of memory\n", stderr);
        return lexmake::kExitOutputError;
    }
    if (out.Failed()) {
        std::fprintf(stderr, "Fatal Error: cannot write the dictionary to the standard output: %s\n",
                     std::strerror(out.Error()));
        return lexmake::kExitOutputError;
    }
    // -1 reaches the shell as 255.
    return status;
}
