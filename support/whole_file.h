#pragma once
// Reads a whole file into memory for the readers that parse a file as one
// block (instrument files, XML documents). Only regular files are read, and
// only up to a size the caller states, so a device that never ends
// (/dev/zero), a pipe that waits for a writer, or a file larger than memory is
// refused at once instead of filling memory.

#include <cstddef>
#include <string>
#include <sys/stat.h>

namespace support {

enum class EWholeFile {
    Read,       // bytes hold the whole file
    CannotOpen, // missing, no permission, or a folder
    NotRegular, // a device, pipe or socket
    TooLarge,   // larger than maxBytes (also when it grew past it while read)
    ReadFailed, // an error while reading
};

// Reads the file at path into bytes (replacing them). info, when given,
// receives the file's status as opened.
EWholeFile ReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& bytes,
                         struct stat* info = nullptr);

} // namespace support
