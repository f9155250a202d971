#include "drivepick/field_link_driver.h"

#include <cstdio>

namespace drivepick {

namespace {

std::uint8_t SlaveByte(int slave)
{
    return static_cast<std::uint8_t>(slave & 0xFF);
}

// Calls member 5 when a request ends, also when a member raised on the way.
class CRequestEnd {
public:
    explicit CRequestEnd(IFieldLinkComponent& c) : m_component(c) {}
    ~CRequestEnd() noexcept(false)
    {
        if (std::uncaught_exceptions() > m_pending) {
            try {
                m_component.RequestEnd();
            } catch (const CDispatchError&) {
                // The error already on its way is the one to report.
            }
        } else {
            m_component.RequestEnd();
        }
    }
    CRequestEnd(const CRequestEnd&) = delete;
    CRequestEnd& operator=(const CRequestEnd&) = delete;

private:
    IFieldLinkComponent& m_component;
    int m_pending = std::uncaught_exceptions();
};

} // namespace

CFieldLinkDriver::CFieldLinkDriver(CFieldLinkComponentFactory& factory, COpenLatch& latch)
    : m_factory(factory), m_latch(latch)
{
}

CFieldLinkDriver::~CFieldLinkDriver()
{
    if (m_open) {
        try {
            Close();
        } catch (const CDispatchError&) {
            // Nothing left to tell at this point.
        }
    }
}

bool CFieldLinkDriver::Open(const CConnectionSettings& settings)
{
    if (m_latch.IsSet())
        return false;
    if (m_open)
        Close(); // never two components on one port
    m_component = m_factory.Create(kFieldLinkProgId);
    if (!m_component) {
        const std::string text = std::string(kFieldLinkProgId) + " component not found";
        if (m_messageBox)
            m_messageBox(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
        return false;
    }
    m_open = true;
    try {
        m_component->Open(FormatComText(settings));
    } catch (const CDispatchError&) {
        m_component.reset();
        m_open = false;
        m_latch.Set();
        return false;
    }
    m_interCharTimeout = kInterCharTimeoutMs;
    return true;
}

void CFieldLinkDriver::Close()
{
    if (!m_open)
        return;
    std::unique_ptr<IFieldLinkComponent> component = std::move(m_component);
    m_open = false;
    component->Close();
}

int CFieldLinkDriver::Request(const CFrame& request, std::uint16_t firstCharTimeoutMs, CFrame& reply)
{
    reply.count = 0;
    if (!m_open || !m_component)
        return kLinkNotOpen;
    IFieldLinkComponent& c = *m_component;
    CRequestEnd end(c);
    c.RequestFirst();
    c.RequestSecond();
    c.Send(request.bytes.data(), static_cast<std::int32_t>(request.count));

    std::uint16_t cell = 0;
    try {
        c.Receive(cell, 1, firstCharTimeoutMs);
    } catch (const CDispatchError&) {
        return kNoReply;
    }
    reply.Push(static_cast<std::uint8_t>(cell & 0xFF));
    std::size_t dropped = 0;
    for (;;) {
        try {
            c.Receive(cell, 1, m_interCharTimeout);
        } catch (const CDispatchError&) {
            break; // silence ends the reply
        }
        if (!reply.Push(static_cast<std::uint8_t>(cell & 0xFF)) && ++dropped >= kMaxDrainBytes)
            break;
    }
    return dropped > 0 ? kReplyOverflow : kReplyReceived;
}

int CFieldLinkDriver::ReadSeriesCode(int slave, std::uint32_t& code)
{
    if (!m_open)
        return kResultFailed;
    CFrame reply;
    if (Request(BuildReadSeriesCodeFrame(SlaveByte(slave)), kReadTimeoutMs, reply) != kReplyReceived)
        return kResultFailed;
    const int check = CheckReply(reply, 7); // address, function, count, two data bytes, CRC
    if (check != kResultOk) {
        code = 0;
        return check;
    }
    // Bytes 3 and 4 whatever the byte-count field says.
    code = static_cast<std::uint32_t>(reply.bytes[3] * 256 + reply.bytes[4]);
    return kResultOk;
}

int CFieldLinkDriver::WriteParameter(int parameter, int slave, std::uint16_t value)
{
    if (!m_open)
        return kResultFailed;
    CFrame reply;
    if (Request(BuildWriteParameterFrame(parameter, SlaveByte(slave), value), WriteParameterTimeout(parameter),
                reply) != kReplyReceived)
        return kResultFailed;
    return CheckReply(reply, 4);
}

int CFieldLinkDriver::ReadMemory(std::uint32_t address, int slave,
                                 std::array<std::uint8_t, kMemoryBlockSize>& data, std::uint8_t& status)
{
    if (!m_open)
        return kResultFailed;
    CFrame reply;
    if (Request(BuildReadMemoryFrame(address, SlaveByte(slave)), kReadTimeoutMs, reply) != kReplyReceived)
        return kResultFailed;
    const int check = CheckReply(reply, 7); // address, function, sub-function, n, status, CRC
    if (check != kResultOk)
        return check;
    const std::size_t n = reply.bytes[3];
    const std::size_t payloadEnd = reply.count - 2;
    // The status byte sits at 3 + n and must lie before the CRC; the data
    // (n - 1 bytes) must fit the 16-byte block.
    if (n < 1 || 3 + n >= payloadEnd || n - 1 > kMemoryBlockSize)
        return kResultFailed;
    if (reply.bytes[3 + n] != 0xAA) {
        status = 0;
        return kResultException;
    }
    status = 0xAA;
    data.fill(0xFF);
    for (std::size_t i = 0; i < n - 1; ++i)
        data[i] = reply.bytes[4 + i];
    return kResultOk;
}

int CFieldLinkDriver::ServiceRequest(int slave, std::array<std::uint8_t, 4>& header, std::span<std::uint8_t> data,
                                     std::uint8_t& status, CFrame& request, CFrame& reply)
{
    reply.count = 0;
    if (!m_open)
        return kResultFailed;
    const std::size_t sendLength = header[2] | (header[3] << 8);
    if (sendLength > data.size())
        return kResultFailed;
    request = BuildServiceRequestFrame(SlaveByte(slave), header, data);
    if (Request(request, kServiceTimeoutMs, reply) != kReplyReceived)
        return kResultFailed;
    const int check = CheckReply(reply, 11); // address, function, length, status, header, CRC
    if (check != kResultOk)
        return check;
    const std::size_t length = reply.bytes[7] + reply.bytes[8] * 256u;
    const std::size_t payloadEnd = reply.count - 2;
    if (length > data.size() || 9 + length > payloadEnd)
        return kResultFailed;
    status = reply.bytes[4];
    for (std::size_t i = 0; i < 4; ++i)
        header[i] = reply.bytes[5 + i];
    for (std::size_t i = 0; i < length; ++i)
        data[i] = reply.bytes[9 + i];
    return kResultOk;
}

} // namespace drivepick
