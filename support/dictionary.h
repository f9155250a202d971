#pragma once
// The translation manager: English texts and their translations, read from
// the dictionary files that lexmake writes.
//
// A dictionary file is UTF-8 text with LF or CR LF line ends. Each entry is a
// line "<" + English text followed by a line ">" + translation; inside a line
// the two characters backslash t stand for a tab and backslash n for a line
// feed. Other lines are ignored, and so is a "<" line without its ">" line.

#include <cstddef>
#include <string>
#include <unordered_map>

class CDictionaryMng {
public:
    CDictionaryMng() = default;
    ~CDictionaryMng() = default;
    CDictionaryMng(const CDictionaryMng&) = delete;
    CDictionaryMng& operator=(const CDictionaryMng&) = delete;

    // Reads `<folder>/<languageCode>.dic`, or `<folder>/<fileName>` when a
    // file name is given. `replace` drops what was loaded before; otherwise
    // the file's entries are added. A language code is letters, digits, "-"
    // and "_" only, so that it names a file in the folder and nothing else.
    // False when the file cannot be read (texts then stay untranslated).
    bool Load(const std::string& languageCode, const std::string& folder,
              const std::string& fileName = "", bool replace = true);

    // True, with the translation in `out`, when the dictionary has `text`;
    // false and `out` untouched otherwise. When a text occurs more than once,
    // its first translation counts.
    bool Translate(const std::string& text, std::string& out) const;

    std::size_t Size() const { return m_entries.size(); }
    const std::string& LanguageCode() const { return m_language; }

private:
    std::string m_language;
    std::unordered_map<std::string, std::string> m_entries;
};
