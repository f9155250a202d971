#pragma once
// lexmake: pairs the entries of an English manual file and a translated manual
// file by numeric key and writes the dictionary ("<" English line, ">" translated
// line) as UTF-8 to an output.
//
// Manual files are 8-bit text from Windows: every byte is one character of
// Windows-1252 (ISO 8859-1 but for 0x80..0x9F, which hold typographic quotes,
// dashes and the euro sign). A manual that is valid UTF-8 throughout, with or
// without a byte order mark, is read as UTF-8. Texts are turned into UTF-8 as
// soon as they are cut out of a line, so everything after the reader (the map,
// the output) holds UTF-8.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lexmake {

// Exit statuses. -1 reaches a shell as 255.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFileError = -1;
inline constexpr int kExitOutputError = 1;

// How the bytes of a manual file are read.
enum class EManEncoding {
    Windows1252, // every byte one character
    Utf8,        // the file is valid UTF-8: its texts are taken as they are
};

inline constexpr std::string_view kOpenErrorText = "Open error : English Man file \n\n";
inline constexpr std::string_view kWriteErrorText = "Write error : Dic file \n\n";

// Key to entry text (UTF-8). Texts live in one arena and the table is open
// addressing, so building a map of a million entries costs no allocation per entry.
class CManMap {
  public:
    CManMap() = default;
    CManMap(const CManMap&) = delete;
    CManMap& operator=(const CManMap&) = delete;

    // Room for about this many entries and bytes of text, so neither the table nor
    // the arena is copied as they grow. Untouched room costs no memory.
    void Reserve(std::size_t entries, std::size_t textBytes);
    // Stores the text under the key; a key stored again replaces the earlier text.
    void Set(std::uint32_t key, std::string_view text);
    // The text of the key, or false when the map lacks it.
    bool Find(std::uint32_t key, std::string_view& text) const;
    std::size_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }

  private:
    struct SSlot {
        std::uint64_t ref; // 0: empty; else 1 + arena offset of the text's length field
        std::uint32_t key;
    };
    struct SFree {
        void operator()(SSlot* p) const;
    };
    std::size_t SlotIndex(std::uint32_t key) const;
    void Rehash(unsigned bits);

    // Zeroed by calloc, which leaves fresh pages untouched until an entry lands there.
    std::unique_ptr<SSlot[], SFree> m_slots;
    std::size_t m_mask = 0; // slots - 1
    unsigned m_bits = 0;    // the table has 2^m_bits slots
    std::size_t m_count = 0;
    std::string m_arena; // per text: its length (size_t, unaligned) and its bytes
};

// Collects output lines and writes them, in order, to a file descriptor in large
// blocks. With descriptor -1 everything stays in memory (Text()). After a failed
// write further output is dropped and Failed() tells why.
class CDicOutput {
  public:
    explicit CDicOutput(int fd = -1);
    ~CDicOutput();
    CDicOutput(const CDicOutput&) = delete;
    CDicOutput& operator=(const CDicOutput&) = delete;

    void Write(std::string_view bytes) { m_buffer.append(bytes); }
    // Ends the current line (LF) and hands a full block to the descriptor.
    void EndLine();
    // Writes everything pending; false when the descriptor refused it.
    bool Flush();
    bool Failed() const { return m_failed; }
    int Error() const { return m_error; }
    // In-memory mode: everything written so far.
    const std::string& Text() const { return m_buffer; }

  private:
    int m_fd;
    bool m_failed = false;
    int m_error = 0;
    std::string m_buffer;
};

// Reads a file line by line with LF or CR LF line ends (the line end is not part of
// the line), in large blocks. A line that does not end in LF at the end of the
// file still counts.
class CLineReader {
  public:
    CLineReader() = default;
    ~CLineReader();
    CLineReader(const CLineReader&) = delete;
    CLineReader& operator=(const CLineReader&) = delete;

    // False when the path cannot be opened as a file for reading (a folder cannot).
    // Decides the file's encoding: a regular file is read through once first to
    // see whether it is valid UTF-8; anything else (a pipe) is read into memory
    // whole. A UTF-8 byte order mark is not part of the first line.
    bool Open(const std::string& path);
    EManEncoding Encoding() const { return m_encoding; }
    // The next line, valid until the next call; false at the end or on a read error.
    bool NextLine(std::string_view& line);
    // A read error ended the file early.
    bool Failed() const { return m_failed; }
    // The size of the open file when it was opened (0 for a pipe or device).
    std::size_t FileSize() const { return m_fileSize; }

  private:
    bool Fill();
    // Whether the file from the current offset to its end is valid UTF-8; leaves
    // the offset at the start again. False also when it cannot be read twice.
    bool ScanForUtf8();
    bool ReadAllIntoBuffer();

    int m_fd = -1;
    EManEncoding m_encoding = EManEncoding::Windows1252;
    std::vector<char> m_buffer;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
    bool m_failed = false;
    std::size_t m_fileSize = 0;
};

// Leaves out every blank that is directly followed by another blank. Works on any
// text whose blank is the byte 0x20 (ISO 8859-1 and UTF-8 alike).
std::string CollapseBlanks(std::string_view text);

// The entry text of a text part read from a manual file: runs of blanks reduced
// to one, white space removed from both ends, converted to UTF-8 from the file's
// encoding.
std::string MakeEntryText(std::string_view part, EManEncoding encoding = EManEncoding::Windows1252);
void AppendEntryText(std::string_view part, std::string& out,
                     EManEncoding encoding = EManEncoding::Windows1252);

// A number part: leading white space and a sign allowed, decimal digits up to the
// first other character, 0 when there are none; saturates at the int range.
std::int32_t ReadNumber(std::string_view part);

// Reads the English manual file into the map. False when the file cannot be opened
// or reading it fails part-way (a partly read map would silently lose entries).
bool ReadManFile(const std::string& path, CManMap& map);

// Pairs the translated manual file with the map and prints "<" and ">" lines. False
// when the file cannot be opened or read, or holds a key the map lacks (the pairs
// printed before stay on the output), and when the output can no longer be written.
bool WriteDictionary(const std::string& path, const CManMap& map, CDicOutput& out);

// Prints one UTF-8 line: blanks and tabs removed from both ends, nothing when that
// leaves nothing, a tab written as backslash t and a line feed as backslash n. The
// whole line is written however long it is.
void PrintDicLine(CDicOutput& out, std::string_view text);

// The whole program: argv[1] is the English manual file, argv[2] the translated
// one (a missing argument counts as a file that cannot be opened). Returns the exit
// status; everything is flushed to the output before it returns, and an output that
// cannot be written gives kExitOutputError.
int RunLexmake(int argc, const char* const* argv, CDicOutput& out);

} // namespace lexmake
