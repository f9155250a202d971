#include "drivepick/modbus_frame.h"

namespace drivepick {

namespace {

constexpr std::array<std::uint16_t, 256> MakeCrcTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t crc = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kCrcTable = MakeCrcTable();

constexpr std::uint8_t kFunctionReadHolding = 0x03;
constexpr std::uint8_t kFunctionWriteSingle = 0x06;
constexpr std::uint8_t kFunctionVendor = 0x64;
constexpr std::uint8_t kSubMemoryRead = 0x02;
constexpr std::uint8_t kSubServiceMessage = 0x30;
constexpr std::uint16_t kSeriesRegister = 479;
constexpr std::size_t kExceptionReplyLength = 5; // address, function, code, CRC

} // namespace

bool CFrame::Push(std::uint8_t value)
{
    if (count >= kCapacity)
        return false;
    bytes[count++] = value;
    return true;
}

std::uint16_t Crc16Modbus(std::span<const std::uint8_t> data)
{
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : data)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFFu]);
    return crc;
}

bool AppendCrc(CFrame& frame)
{
    if (frame.count + 2 > CFrame::kCapacity)
        return false;
    const std::uint16_t crc = Crc16Modbus(frame.View());
    frame.Push(static_cast<std::uint8_t>(crc & 0xFF));
    frame.Push(static_cast<std::uint8_t>(crc >> 8));
    return true;
}

int ExceptionResult(std::uint8_t exceptionCode)
{
    switch (exceptionCode) {
    case 2:
        return kResultIllegalAddress;
    case 3:
        return kResultIllegalValue;
    default:
        return kResultException;
    }
}

int CheckReply(const CFrame& reply, std::size_t minLength)
{
    if (reply.count == 0 || Crc16Modbus(reply.View()) != 0)
        return kResultFailed;
    // Address and function byte beside the CRC at the least.
    if (reply.count < 4)
        return kResultFailed;
    if (reply.bytes[1] & 0x80) {
        if (reply.count < kExceptionReplyLength)
            return kResultFailed;
        return ExceptionResult(reply.bytes[2]);
    }
    return reply.count < minLength ? kResultFailed : kResultOk;
}

CFrame BuildReadSeriesCodeFrame(std::uint8_t slave)
{
    CFrame f;
    for (std::uint8_t b : {slave, kFunctionReadHolding, static_cast<std::uint8_t>(kSeriesRegister >> 8),
                           static_cast<std::uint8_t>(kSeriesRegister & 0xFF), std::uint8_t{0x00}, std::uint8_t{0x01}})
        f.Push(b);
    AppendCrc(f);
    return f;
}

CFrame BuildWriteParameterFrame(int parameter, std::uint8_t slave, std::uint16_t value)
{
    // The drive numbers its registers from 0, its parameters from 1.
    const auto reg = static_cast<std::uint16_t>(parameter - 1);
    CFrame f;
    for (std::uint8_t b : {slave, kFunctionWriteSingle, static_cast<std::uint8_t>(reg >> 8),
                           static_cast<std::uint8_t>(reg & 0xFF), static_cast<std::uint8_t>(value >> 8),
                           static_cast<std::uint8_t>(value & 0xFF)})
        f.Push(b);
    AppendCrc(f);
    return f;
}

CFrame BuildReadMemoryFrame(std::uint32_t address, std::uint8_t slave)
{
    CFrame f;
    for (std::uint8_t b : {slave, kFunctionVendor, std::uint8_t{0x00}, std::uint8_t{0x07}, kSubMemoryRead,
                           static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>((address >> 8) & 0xFF),
                           static_cast<std::uint8_t>((address >> 16) & 0xFF),
                           static_cast<std::uint8_t>((address >> 24) & 0xFF), std::uint8_t{0x10}, std::uint8_t{0x00}})
        f.Push(b);
    AppendCrc(f);
    return f;
}

CFrame BuildServiceRequestFrame(std::uint8_t slave, const std::array<std::uint8_t, 4>& header,
                                std::span<const std::uint8_t> data)
{
    const std::size_t dataLength = header[2] | (header[3] << 8);
    const std::size_t length = dataLength + 5; // sub-function, header and data
    CFrame f;
    f.Push(slave);
    f.Push(kFunctionVendor);
    f.Push(static_cast<std::uint8_t>(length >> 8));
    f.Push(static_cast<std::uint8_t>(length & 0xFF));
    f.Push(kSubServiceMessage);
    for (std::uint8_t b : header)
        f.Push(b);
    for (std::size_t i = 0; i < dataLength && i < data.size(); ++i)
        f.Push(data[i]);
    AppendCrc(f);
    return f;
}

std::uint16_t WriteParameterTimeout(int parameter)
{
    return (parameter == 550 || parameter == 580) ? 9000 : 1000;
}

} // namespace drivepick
