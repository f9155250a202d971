#pragma once
// Reports an internal error (a state the program should never reach) on the
// standard error and in the trace; the program goes on.

void ProgramError(const char* source, int line, const char* text);
