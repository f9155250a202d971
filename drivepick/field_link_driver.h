#pragma once
// The link object: holds the drive link component, its open state and the
// inter-character timeout, runs one request at a time and speaks the drive's
// requests over it.

#include "drivepick/connection_settings.h"
#include "drivepick/field_link_component.h"
#include "drivepick/modbus_frame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace drivepick {

class CFieldLinkDriver {
public:
    // Reader results of Request.
    static constexpr int kReplyReceived = 6;
    static constexpr int kNoReply = 7;
    static constexpr int kLinkNotOpen = 8;
    // The reply did not fit the 256-byte buffer; the rest was read off the line
    // and thrown away.
    static constexpr int kReplyOverflow = 9;

    static constexpr std::uint16_t kInterCharTimeoutMs = 20;
    // Bound on what an overflowing reply may still push at us, so a babbling line cannot hang a request.
    static constexpr std::size_t kMaxDrainBytes = 4096;

    static constexpr std::uint16_t kReadTimeoutMs = 1000;
    static constexpr std::uint16_t kServiceTimeoutMs = 4000;
    static constexpr std::size_t kMemoryBlockSize = 16;

    explicit CFieldLinkDriver(CFieldLinkComponentFactory& factory = CFieldLinkComponentFactory::Default(),
                              COpenLatch& latch = COpenLatch::Process());
    ~CFieldLinkDriver();
    CFieldLinkDriver(const CFieldLinkDriver&) = delete;
    CFieldLinkDriver& operator=(const CFieldLinkDriver&) = delete;

    // The OK box the link shows itself ("... component not found").
    void SetMessageBox(std::function<void(const std::string&)> show) { m_messageBox = std::move(show); }

    bool Open(const CConnectionSettings& settings);
    // Releases the component and marks the link closed even when member 2
    // raises; the error then still reaches the caller.
    void Close();
    bool IsOpen() const { return m_open; }
    std::uint16_t InterCharTimeout() const { return m_interCharTimeout; }

    // Sends `request` and reads the reply into `reply`.
    int Request(const CFrame& request, std::uint16_t firstCharTimeoutMs, CFrame& reply);

    // The drive's requests; each gives a result code (1 success, 0 failure, 2 to 4 exception).
    int ReadSeriesCode(int slave, std::uint32_t& code);
    int WriteParameter(int parameter, int slave, std::uint16_t value);
    // `data` receives the bytes read; bytes the drive did not send read as 0xFF.
    int ReadMemory(std::uint32_t address, int slave, std::array<std::uint8_t, kMemoryBlockSize>& data,
                   std::uint8_t& status);
    // Service message: `header` and `data` go out (the data length is in the
    // header) and are overwritten by the reply. `data.size()` is the block the
    // reply may fill; a reply announcing more fails with nothing overwritten.
    int ServiceRequest(int slave, std::array<std::uint8_t, 4>& header, std::span<std::uint8_t> data,
                       std::uint8_t& status, CFrame& request, CFrame& reply);

private:
    CFieldLinkComponentFactory& m_factory;
    COpenLatch& m_latch;
    std::unique_ptr<IFieldLinkComponent> m_component;
    bool m_open = false;
    std::uint16_t m_interCharTimeout = kInterCharTimeoutMs;
    std::function<void(const std::string&)> m_messageBox;
};

} // namespace drivepick
