#include "support/program_error.h"

#include "support/trace.h"

#include <cstdio>

void ProgramError(const char* source, int line, const char* text) {
    const char* where = source && *source ? source : "unknown source";
    if (text && *text) {
        std::fprintf(stderr, "Internal error in %s, line %d: %s\n", where, line, text);
        ZntTraceInN(1, "Internal error in %s, line %d: %s", where, line, text);
    } else {
        std::fprintf(stderr, "Internal error in %s, line %d\n", where, line);
        ZntTraceInN(1, "Internal error in %s, line %d", where, line);
    }
    std::fflush(stderr);
}
