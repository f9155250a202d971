#pragma once
// The trace library: entries kept per trace area in a file under the user's
// state folder, filtered by a level mask. Every call is a no-op until
// ZntStartTrace has run, so programs can trace unconditionally.
//
// Masks in use: 1 base level, 2 commands run, 4 output of commands run.
// Never pass a password to any of these functions.

#include <cstdarg>
#include <string>

// Names the area (the file is <state folder>/<name>.trace) and caps its size in KiB.
bool ZntCreateTraceArea(const char* name, unsigned long sizeKiB);
// Only entries whose mask shares a bit with this one are recorded.
void ZntSetTraceMask(unsigned long mask);
// Entries carry a time stamp when on.
void ZntSetTraceTime(bool on);
// Starts recording.
void ZntStartTrace();
// Stops recording and forgets the area (for tests and orderly ends).
void ZntStopTrace();
// Adds one entry; returns 1 when it was recorded, 0 otherwise.
int ZntTraceIn0(unsigned long mask, const char* text);
// Adds one printf-formatted entry; returns 1 when it was recorded.
int ZntTraceInN(unsigned long mask, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Whether entries with this mask would be recorded now.
bool ZntIsLevelActive(unsigned long mask);
// The file of the current area; empty when tracing is not started.
std::string ZntTraceFilePath();
