#pragma once
// Cuts one fuzz input into the pieces a target needs: single bytes, texts
// whose length comes from the input itself, and the rest. Reading past the
// end gives zeros and empty texts, so every input is usable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CFuzzInput {
  public:
    CFuzzInput(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool Empty() const { return m_pos >= m_size; }

    std::uint8_t Byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    std::uint16_t Word() {
        const std::uint16_t low = Byte();
        return static_cast<std::uint16_t>(low | (Byte() << 8));
    }

    // A text of up to 255 bytes whose length is the next byte.
    std::string Text() { return Bytes(Byte()); }

    std::string Bytes(std::size_t count) {
        const std::size_t n = count < m_size - m_pos ? count : m_size - m_pos;
        std::string out(reinterpret_cast<const char*>(m_data + m_pos), n);
        m_pos += n;
        return out;
    }

    // The rest of the input up to the next NUL byte (which is consumed).
    std::string Line() {
        std::string out;
        while (m_pos < m_size && m_data[m_pos] != 0)
            out.push_back(static_cast<char>(m_data[m_pos++]));
        if (m_pos < m_size)
            ++m_pos;
        return out;
    }

    // Every remaining piece, split at NUL bytes.
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        while (!Empty())
            out.push_back(Line());
        return out;
    }

    std::string Rest() { return Bytes(m_size - m_pos); }

  private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
