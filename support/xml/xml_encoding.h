#pragma once
// How the bytes of an XML file become the UTF-8 text the document classes
// hold. Files come from Windows, where templates and maps are often saved in
// the 8-bit code page and say so in their declaration (encoding="windows-1252"
// or "ISO-8859-1"); the XML library reads such bytes unchanged, so they are
// decoded here before parsing.

#include <string>
#include <string_view>

namespace support {

enum class EXmlEncoding {
    Utf8,        // UTF-8 (declared, or no encoding declared), well formed
    Windows1252, // declared with a Windows-1252 or ISO 8859-1 label, or UTF-8 that is not well formed
    Unicode,     // UTF-16 or UTF-32 with a byte order mark or a recognisable start: the library decodes it
    Unsupported, // another encoding is declared
};

// The encoding of an XML file's bytes. The labels of Windows-1252 are those
// web browsers read as Windows-1252 ("windows-1252", "cp1252", "iso-8859-1",
// "latin1", "us-ascii" and their aliases); matched without regard to case.
EXmlEncoding DetectXmlEncoding(std::string_view bytes);

// The encoding label of the XML declaration at the start of bytes, as written;
// empty when there is no declaration or it names no encoding.
std::string XmlDeclaredEncoding(std::string_view bytes);

// Rewrites bytes as UTF-8 (a UTF-8 byte order mark is dropped) unless the XML
// library decodes them itself (Unicode). False for Unsupported.
bool DecodeXmlToUtf8(std::string& bytes, EXmlEncoding& encoding);

} // namespace support
