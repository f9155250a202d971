#include "support/tok_string.h"

CTokString::CTokString(const std::string& text, const std::string& separators, int flags) {
    bool keepEmpty = (flags & kKeepEmpty) != 0;
    std::string current;
    for (char c : text) {
        if (separators.find(c) != std::string::npos) {
            if (keepEmpty || !current.empty())
                m_tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || (keepEmpty && !text.empty()))
        m_tokens.push_back(current);
}

int CTokString::NumToks() const {
    return static_cast<int>(m_tokens.size());
}

std::string CTokString::operator[](int index) const {
    if (index < 0 || index >= NumToks())
        return {};
    return m_tokens[static_cast<std::size_t>(index)];
}
