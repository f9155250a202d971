#include "drivepick/serial_field_link.h"

#include "platform/profile.h"
#include "platform/user_folders.h"

#include <QElapsedTimer>
#include <QtSerialPort/QSerialPort>

#include <charconv>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace drivepick {

namespace {

constexpr int kWriteTimeoutMs = 2000;

// Reads a decimal integer at `pos` up to `end`; advances past it.
bool ReadInt(const std::string& text, std::size_t& pos, int& value)
{
    const char* first = text.data() + pos;
    const char* last = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || ptr == first)
        return false;
    pos = static_cast<std::size_t>(ptr - text.data());
    return true;
}

bool Expect(const std::string& text, std::size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

std::string ErrorText(const QSerialPort& port)
{
    return port.errorString().toStdString();
}

} // namespace

std::optional<CComSettings> ParseComText(const std::string& text)
{
    CComSettings s;
    std::size_t pos = 0;
    if (text.rfind("COM:", 0) != 0)
        return std::nullopt;
    pos = 4;
    if (!ReadInt(text, pos, s.port) || !Expect(text, pos, ',') || !ReadInt(text, pos, s.baudRate) ||
        !Expect(text, pos, ','))
        return std::nullopt;
    if (pos >= text.size())
        return std::nullopt;
    s.parity = text[pos++];
    if (s.parity != 'N' && s.parity != 'O' && s.parity != 'E')
        return std::nullopt;
    if (!Expect(text, pos, ',') || !ReadInt(text, pos, s.dataBits) || !Expect(text, pos, ',') ||
        !ReadInt(text, pos, s.stopBits) || pos != text.size())
        return std::nullopt;
    if ((s.dataBits != 7 && s.dataBits != 8) || (s.stopBits != 1 && s.stopBits != 2) || s.port < 1 ||
        s.baudRate <= 0)
        return std::nullopt;
    return s;
}

std::string SerialDeviceForPort(int port)
{
    const std::string key = "COM" + std::to_string(port);
    std::string device =
        platform::ProfileGetString(platform::UserSettingsPath("FieldLink.ini"), "Ports", key, "", 1024);
    if (device.empty())
        device = "/dev/ttyS" + std::to_string(port - 1);
    return device;
}

CSerialFieldLink::CSerialFieldLink() : m_port(std::make_unique<QSerialPort>()) {}

CSerialFieldLink::~CSerialFieldLink()
{
    if (m_port->isOpen())
        m_port->close();
}

bool CSerialFieldLink::IsPseudoTerminal() const
{
    struct stat st {};
    if (m_port->handle() < 0 || fstat(m_port->handle(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned maj = major(st.st_rdev);
    // Unix98 pty slaves (136 to 143) and the legacy BSD ones (3).
    return (maj >= 136 && maj <= 143) || maj == 3;
}

void CSerialFieldLink::Open(const std::string& text)
{
    const auto settings = ParseComText(text);
    if (!settings)
        throw CDispatchError(kMemberOpen, "invalid port settings \"" + text + "\"");
    if (m_port->isOpen())
        m_port->close();

    const std::string device = SerialDeviceForPort(settings->port);
    m_port->setPortName(QString::fromStdString(device));
    if (!m_port->open(QIODevice::ReadWrite))
        throw CDispatchError(kMemberOpen, "cannot open " + device + ": " + ErrorText(*m_port));

    // A pseudo-terminal carries bytes, not bits on a wire: Linux keeps it at
    // 8 data bits without parity and Qt reports the refused change as a
    // failure. Framing that a pty cannot take is therefore not an error there.
    const bool pty = IsPseudoTerminal();
    auto apply = [&](bool ok, const char* what, bool ptyMayRefuse) {
        if (ok)
            return;
        if (pty && ptyMayRefuse) {
            m_port->clearError();
            return;
        }
        const std::string reason = ErrorText(*m_port);
        m_port->close();
        throw CDispatchError(kMemberOpen, std::string("cannot set ") + what + " on " + device + ": " + reason);
    };
    apply(m_port->setBaudRate(settings->baudRate), "the baud rate", false);
    apply(m_port->setDataBits(settings->dataBits == 7 ? QSerialPort::Data7 : QSerialPort::Data8), "the data bits",
          true);
    const QSerialPort::Parity parity = settings->parity == 'E'   ? QSerialPort::EvenParity
                                       : settings->parity == 'O' ? QSerialPort::OddParity
                                                                 : QSerialPort::NoParity;
    apply(m_port->setParity(parity), "the parity", true);
    apply(m_port->setStopBits(settings->stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop),
          "the stop bits", true);
    apply(m_port->setFlowControl(QSerialPort::NoFlowControl), "the flow control", true);
    m_port->clearError();
    m_device = device;
}

void CSerialFieldLink::Close()
{
    if (m_port->isOpen())
        m_port->close();
}

void CSerialFieldLink::RequireOpen(int member) const
{
    if (!m_port->isOpen())
        throw CDispatchError(member, "port not open");
}

void CSerialFieldLink::RequestFirst()
{
    RequireOpen(kMemberRequestFirst);
    // A late answer to an earlier request must not be read as this one's reply.
    m_port->clear(QSerialPort::Input);
}

void CSerialFieldLink::RequestSecond()
{
    RequireOpen(kMemberRequestSecond);
    m_port->clearError();
}

void CSerialFieldLink::RequestEnd()
{
    // Nothing is held per request.
}

void CSerialFieldLink::Send(const std::uint8_t* first, std::int32_t count)
{
    RequireOpen(kMemberSend);
    if (count <= 0)
        return;
    const qint64 written = m_port->write(reinterpret_cast<const char*>(first), count);
    if (written != count)
        throw CDispatchError(kMemberSend, "write failed on " + m_device + ": " + ErrorText(*m_port));
    while (m_port->bytesToWrite() > 0) {
        if (!m_port->waitForBytesWritten(kWriteTimeoutMs))
            throw CDispatchError(kMemberSend, "write failed on " + m_device + ": " + ErrorText(*m_port));
    }
}

void CSerialFieldLink::Receive(std::uint16_t& cell, std::int32_t count, std::uint16_t timeoutMs)
{
    RequireOpen(kMemberReceive);
    if (count != 1)
        throw CDispatchError(kMemberReceive, "only single characters are received");
    QElapsedTimer clock;
    clock.start();
    while (m_port->bytesAvailable() == 0) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0)
            throw CDispatchError(kMemberReceive, "timeout");
        if (!m_port->waitForReadyRead(static_cast<int>(left)) && m_port->bytesAvailable() == 0) {
            if (m_port->error() != QSerialPort::TimeoutError && m_port->error() != QSerialPort::NoError)
                throw CDispatchError(kMemberReceive, "read failed on " + m_device + ": " + ErrorText(*m_port));
            // A plain time-out: the loop ends it once no time is left.
        }
    }
    char c = 0;
    if (!m_port->getChar(&c))
        throw CDispatchError(kMemberReceive, "read failed on " + m_device + ": " + ErrorText(*m_port));
    cell = static_cast<std::uint16_t>((cell & 0xFF00u) | static_cast<unsigned char>(c));
}

} // namespace drivepick
