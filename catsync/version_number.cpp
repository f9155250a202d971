#include "catsync/version_number.h"

#include <climits>

int ParseDecimalPrefix(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == ' ' || piece[i] == '\t' || piece[i] == '\n' || piece[i] == '\r' ||
                                piece[i] == '\v' || piece[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == '+' || piece[i] == '-')) {
        negative = piece[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
        value = value * 10 + (piece[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1; // held, so a long piece cannot overflow
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

CVersionNumber::CVersionNumber(std::string_view text) : m_text(text) {
    std::size_t start = 0;
    for (std::size_t part = 0; part < m_parts.size() && start <= text.size(); ++part) {
        std::size_t dot = text.find('.', start);
        std::string_view piece =
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        m_parts[part] = ParseDecimalPrefix(piece);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
}

int CompareVersions(std::string_view installed, std::string_view required) {
    auto order = CVersionNumber(installed) <=> CVersionNumber(required);
    if (order > 0)
        return 1;
    if (order < 0)
        return -1;
    return 0;
}
