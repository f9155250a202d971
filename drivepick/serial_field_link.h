#pragma once
// The real drive link component: a serial port driven through Qt SerialPort
// with blocking reads and millisecond timeouts. Needs a Qt application object
// in the process (the program and the tests make one).

#include "drivepick/field_link_component.h"

#include <memory>
#include <optional>
#include <string>

class QSerialPort;

namespace drivepick {

// The fields of the open text "COM:<port>,<baud>,<parity>,<data bits>,<stop bits>".
struct CComSettings {
    int port = 1;
    int baudRate = 38400;
    char parity = 'N'; // 'N', 'O' or 'E'
    int dataBits = 8;
    int stopBits = 1;
};

// Reads the open text; nullopt when it is not of that form.
std::optional<CComSettings> ParseComText(const std::string& text);

// The device behind "COM n": key COMn of section Ports in the per-user file
// FieldLink.ini, else /dev/ttyS<n-1>.
std::string SerialDeviceForPort(int port);

class CSerialFieldLink : public IFieldLinkComponent {
public:
    CSerialFieldLink();
    ~CSerialFieldLink() override;
    CSerialFieldLink(const CSerialFieldLink&) = delete;
    CSerialFieldLink& operator=(const CSerialFieldLink&) = delete;

    void Open(const std::string& text) override;
    void Close() override;
    void RequestFirst() override;
    void RequestSecond() override;
    void RequestEnd() override;
    void Send(const std::uint8_t* first, std::int32_t count) override;
    void Receive(std::uint16_t& cell, std::int32_t count, std::uint16_t timeoutMs) override;

    // Path of the device in use (empty before a successful open).
    const std::string& Device() const { return m_device; }

private:
    void RequireOpen(int member) const;
    bool IsPseudoTerminal() const;

    std::unique_ptr<QSerialPort> m_port;
    std::string m_device;
};

} // namespace drivepick
