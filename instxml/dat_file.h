#pragma once
// The instrument ".dat" file: 8-bit text read line by line, CR LF or LF line
// ends. Lines come out as UTF-8: a line that is not valid UTF-8 is read as
// Windows-1252, the code page these files are written in, and characters XML
// cannot carry become U+FFFD, so whatever the file holds the export stays
// well-formed UTF-8 XML.

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

class CDatFile {
  public:
    // The largest file read. An instrument file holds one short line per
    // parameter, a few kilobytes; anything near this is not one, and reading
    // it would only fill memory.
    static constexpr size_t kMaxDatBytes = size_t{64} << 20;

    // Reads the whole file; false when it cannot be opened or read, is no
    // regular file (a folder, a device such as /dev/zero, a pipe) or is larger
    // than kMaxDatBytes. The file is read several times from its start.
    bool Open(const std::string& path);

    // Back to line 1.
    void Rewind() { m_pos = 0; }

    // The next line without its line end; false after the last line.
    bool ReadLine(std::string& line);

    // Passes over the next line; false after the last line.
    bool SkipLine();

    // Whether path names this very file (so writing there would destroy it).
    bool SameFile(const std::string& path) const;

  private:
    std::string m_bytes;
    size_t m_pos = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};

// The number of lines (a last line without line end counts; 0 when empty).
// Reads the file from its start and leaves it at its end.
long CountLines(CDatFile& input);

// One line of the file as UTF-8 (see above).
std::string DecodeDatLine(std::string_view bytes);
void DecodeDatLine(std::string_view bytes, std::string& text);
