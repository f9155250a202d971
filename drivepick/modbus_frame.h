#pragma once
// Modbus RTU frames as the drive speaks them: building requests, the
// CRC-16/MODBUS check and turning a reply into a result code. Pure functions,
// so the risky parts can be tested on their own.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace drivepick {

// A request or reply: at most 256 bytes plus the count in use.
struct CFrame {
    static constexpr std::size_t kCapacity = 256;
    std::array<std::uint8_t, kCapacity> bytes{};
    std::uint32_t count = 0;

    std::span<const std::uint8_t> View() const { return {bytes.data(), count}; }
    // Appends one byte; false (and nothing stored) when the frame is full.
    bool Push(std::uint8_t value);
};

// Result codes of every request.
inline constexpr int kResultOk = 1;
inline constexpr int kResultFailed = 0;
inline constexpr int kResultException = 2;        // exception 1, any unlisted code, bad memory status
inline constexpr int kResultIllegalValue = 3;     // exception 3
inline constexpr int kResultIllegalAddress = 4;   // exception 2

// CRC-16/MODBUS (reflected polynomial 0xA001, initial value 0xFFFF), table-driven.
std::uint16_t Crc16Modbus(std::span<const std::uint8_t> data);

// Appends the CRC of the frame's bytes, low byte first. False when it does not fit.
bool AppendCrc(CFrame& frame);

// The result code an exception code maps to: 2 gives 4, 3 gives 3, anything else 2.
int ExceptionResult(std::uint8_t exceptionCode);

// Checks a reply: non-empty, CRC over all bytes (its CRC included) is 0, and long
// enough to hold what the caller reads. Gives 1 for a plain reply, 0 for a failed
// check, and 2, 3 or 4 for an exception reply (function byte with bit 7 set).
// `minLength` counts the CRC bytes; a reply shorter than that cannot be read
// without looking past its end, so it fails as well.
int CheckReply(const CFrame& reply, std::size_t minLength);

// Request frames, CRC appended.
CFrame BuildReadSeriesCodeFrame(std::uint8_t slave);
CFrame BuildWriteParameterFrame(int parameter, std::uint8_t slave, std::uint16_t value);
CFrame BuildReadMemoryFrame(std::uint32_t address, std::uint8_t slave);
// Header [0x40][command][length lo][length hi] followed by `data`
// (the data length is taken from the header).
CFrame BuildServiceRequestFrame(std::uint8_t slave, const std::array<std::uint8_t, 4>& header,
                                std::span<const std::uint8_t> data);

// First-character timeout of a parameter write: saving (550) and loading the
// defaults (580) take the drive several seconds.
std::uint16_t WriteParameterTimeout(int parameter);

} // namespace drivepick
