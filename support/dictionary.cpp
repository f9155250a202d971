#include "support/dictionary.h"

#include <fstream>

namespace {

bool ValidLanguageCode(const std::string& code) {
    if (code.empty() || code.size() > 32)
        return false;
    for (char c : code) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                  c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool ValidFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Undoes the escapes lexmake writes: backslash t and backslash n.
std::string Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 't') {
                out += '\t';
                ++i;
                continue;
            }
            if (text[i + 1] == 'n') {
                out += '\n';
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

} // namespace

bool CDictionaryMng::Load(const std::string& languageCode, const std::string& folder,
                          const std::string& fileName, bool replace) {
    if (replace) {
        m_entries.clear();
        m_language.clear();
    }
    std::string name;
    if (!fileName.empty()) {
        if (!ValidFileName(fileName))
            return false;
        name = fileName;
    } else {
        if (!ValidLanguageCode(languageCode))
            return false;
        name = languageCode + ".dic";
    }
    std::string path = folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;

    std::string line;
    std::string english;
    bool haveEnglish = false;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (first && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
            line.erase(0, 3);
        first = false;
        if (line.empty())
            continue;
        if (line[0] == '<') {
            english = Unescape(line.substr(1));
            haveEnglish = true;
        } else if (line[0] == '>' && haveEnglish) {
            m_entries.emplace(english, Unescape(line.substr(1)));
            haveEnglish = false;
        }
    }
    if (in.bad())
        return false;
    m_language = languageCode;
    return true;
}

bool CDictionaryMng::Translate(const std::string& text, std::string& out) const {
    auto it = m_entries.find(text);
    if (it == m_entries.end())
        return false;
    out = it->second;
    return true;
}
