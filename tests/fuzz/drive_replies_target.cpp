// The drive's replies: the link object and its requests (series read,
// parameter write, memory read, service message) over a link component that
// answers every request with bytes from the input. Whatever arrives, a
// request ends with a result code and writes only within its buffers.

#include "drivepick/field_link_driver.h"
#include "fuzz_input.h"

#include <cstdlib>
#include <deque>
#include <vector>

namespace {

using namespace drivepick;

// Answers each sent frame with the next prepared reply, then stays silent.
class CReplyingComponent : public IFieldLinkComponent {
  public:
    explicit CReplyingComponent(std::deque<std::vector<std::uint8_t>>& replies) : m_replies(replies) {}
    void Open(const std::string&) override {}
    void Close() override {}
    void RequestFirst() override {}
    void RequestSecond() override {}
    void RequestEnd() override {}
    void Send(const std::uint8_t*, std::int32_t count) override {
        if (count <= 0 || count > static_cast<std::int32_t>(CFrame::kCapacity))
            std::abort(); // a request frame the link must never build
        m_pending.clear();
        if (!m_replies.empty()) {
            m_pending.assign(m_replies.front().begin(), m_replies.front().end());
            m_replies.pop_front();
        }
    }
    void Receive(std::uint16_t& cell, std::int32_t count, std::uint16_t) override {
        if (count != 1 || m_pending.empty())
            throw CDispatchError(kMemberReceive, "timeout");
        cell = m_pending.front();
        m_pending.pop_front();
    }

  private:
    std::deque<std::vector<std::uint8_t>>& m_replies;
    std::deque<std::uint8_t> m_pending;
};

// One reply: bytes from the input, optionally repeated past the frame's
// capacity, optionally closed with a correct CRC so the checks behind it run.
std::vector<std::uint8_t> MakeReply(CFuzzInput& input) {
    const std::uint8_t how = input.Byte();
    const std::string text = input.Text();
    std::vector<std::uint8_t> reply(text.begin(), text.end());
    if ((how & 4) && !reply.empty())
        while (reply.size() < 300u + how)
            reply.insert(reply.end(), text.begin(), text.end());
    if (how & 1) {
        const std::uint16_t crc = Crc16Modbus(reply);
        reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        reply.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return reply;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput input(data, size);
    const int slave = input.Byte();
    const std::uint8_t ops = input.Byte();
    std::deque<std::vector<std::uint8_t>> replies;
    for (int i = 0; i < 4; ++i)
        replies.push_back(MakeReply(input));

    CFieldLinkComponentFactory factory;
    factory.Register(kFieldLinkProgId, [&replies] { return std::make_unique<CReplyingComponent>(replies); });
    COpenLatch latch;
    CFieldLinkDriver link(factory, latch);
    if (!link.Open(CConnectionSettings{}))
        std::abort();

    auto checkResult = [](int r) {
        if (r < kResultFailed || r > kResultIllegalAddress)
            std::abort();
    };
    if (ops & 1) {
        std::uint32_t code = 0;
        checkResult(link.ReadSeriesCode(slave, code));
    }
    if (ops & 2)
        checkResult(link.WriteParameter(input.Word(), slave, input.Word()));
    if (ops & 4) {
        std::array<std::uint8_t, CFieldLinkDriver::kMemoryBlockSize> block{};
        std::uint8_t status = 0;
        const std::uint32_t address = input.Word() | (static_cast<std::uint32_t>(input.Word()) << 16);
        checkResult(link.ReadMemory(address, slave, block, status));
    }
    if (ops & 8) {
        std::array<std::uint8_t, 4> header{0x40, input.Byte(), input.Byte(), input.Byte()};
        // The block the reply may fill, with guards around it the reply must not touch.
        std::vector<std::uint8_t> buffer(2 + 1 + (input.Byte() % 64), 0x5A);
        std::span<std::uint8_t> block(buffer.data() + 1, buffer.size() - 2);
        std::uint8_t status = 0;
        CFrame request, reply;
        checkResult(link.ServiceRequest(slave, header, block, status, request, reply));
        if (buffer.front() != 0x5A || buffer.back() != 0x5A || reply.count > CFrame::kCapacity)
            std::abort();
    }
    link.Close();
    return 0;
}
