#pragma once
// Splits a text at any of a set of separator characters.

#include <string>
#include <vector>

class CTokString {
public:
    // Flags of the constructor.
    static constexpr int kKeepEmpty = 1; // keep the empty tokens between adjacent separators

    // With flags 0, runs of separators count as one and separators at both
    // ends yield no tokens: "1..2." gives "1" and "2".
    CTokString(const std::string& text, const std::string& separators, int flags = 0);

    int NumToks() const;
    // Token i (from 0); an index outside the tokens yields "", which reads as
    // the number 0.
    std::string operator[](int index) const;

private:
    std::vector<std::string> m_tokens;
};
