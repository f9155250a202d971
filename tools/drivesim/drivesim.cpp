// drivesim: a simulated drive on a pseudo-terminal. It prints the device path
// of the terminal's slave side on its first output line and then answers
// Modbus RTU requests the way the drive does, so DrivePick can be run and
// tested without hardware. Every frame it receives is logged as a line of hex
// bytes when --log is given. Faults are injected with --fault.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_stop = 0;

void OnSignal(int)
{
    g_stop = 1;
}

// Bitwise CRC-16/MODBUS, kept apart from the program's table-driven one so
// that the two check each other.
std::uint16_t Crc(const std::uint8_t* data, std::size_t n)
{
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void AddCrc(Bytes& f)
{
    const std::uint16_t c = Crc(f.data(), f.size());
    f.push_back(static_cast<std::uint8_t>(c & 0xFF));
    f.push_back(static_cast<std::uint8_t>(c >> 8));
}

enum class EFault { Silent, Crc, Exception, Long, Garbage, Delay, Vanish, Hangup, BadStatus, Announce };

struct CFault {
    EFault kind = EFault::Silent;
    int arg = 0;
    std::string target = "any"; // any, read, w<param>, mem, svc<command>, frame<n>
    long remaining = -1;        // -1: every matching frame
};

struct COptions {
    int series = 4;
    int address = 1;
    bool blankFirst = false;
    bool blankSecond = false;
    int restartMs = 3000;
    int busyMs = 0;
    std::string logPath;
    std::string symlinkPath;
    bool exitWithParent = false;
    bool addressOneAfterSeriesChange = false;
    std::vector<CFault> faults;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: drivesim [options]\n"
                 "  --series N        series code at start (default 4)\n"
                 "  --address N       slave address (default 1)\n"
                 "  --address-one-after-series-change\n"
                 "                    answer at slave address 1 once a written series has taken\n"
                 "                    effect (after the restart that follows the series write)\n"
                 "  --blank AREA      firmware area that reads blank: first (0xA8020000), second\n"
                 "                    (0xA8220000) or both; repeatable\n"
                 "  --restart-ms N    silence after a restart (parameter 582), default 3000\n"
                 "  --busy-ms N       time taken by saving (550) and loading defaults (580), default 0\n"
                 "  --log FILE        write every received frame to FILE as a line of hex bytes\n"
                 "                    (emptied at start)\n"
                 "  --symlink PATH    also make PATH a symbolic link to the device\n"
                 "  --exit-with-parent  end when the process that started drivesim ends\n"
                 "  --fault FAULT     KIND[=ARG][@TARGET][*COUNT], repeatable\n"
                 "      KIND    silent, crc, exception=CODE, long, garbage, delay=MS, vanish, hangup,\n"
                 "              badstatus (memory read), announce (length beyond the reply)\n"
                 "      TARGET  any, read, w<parameter>, mem, svc<command>, frame<n> (default any)\n"
                 "      COUNT   number of matching frames affected (default all)\n");
}

bool ParseInt(const char* text, long& value, int base = 10)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, base);
    return errno == 0 && end != text && *end == '\0';
}

std::optional<CFault> ParseFault(std::string text)
{
    CFault f;
    if (auto star = text.find('*'); star != std::string::npos) {
        long n = 0;
        if (!ParseInt(text.c_str() + star + 1, n) || n < 0)
            return std::nullopt;
        f.remaining = n;
        text.resize(star);
    }
    if (auto at = text.find('@'); at != std::string::npos) {
        f.target = text.substr(at + 1);
        text.resize(at);
    }
    std::string kind = text;
    if (auto eq = text.find('='); eq != std::string::npos) {
        long n = 0;
        if (!ParseInt(text.c_str() + eq + 1, n))
            return std::nullopt;
        f.arg = static_cast<int>(n);
        kind = text.substr(0, eq);
    }
    static const struct {
        const char* name;
        EFault kind;
    } kKinds[] = {{"silent", EFault::Silent},   {"crc", EFault::Crc},       {"exception", EFault::Exception},
                  {"long", EFault::Long},       {"garbage", EFault::Garbage}, {"delay", EFault::Delay},
                  {"vanish", EFault::Vanish},   {"hangup", EFault::Hangup}, {"badstatus", EFault::BadStatus},
                  {"announce", EFault::Announce}};
    for (const auto& k : kKinds)
        if (kind == k.name) {
            f.kind = k.kind;
            return f;
        }
    return std::nullopt;
}

class CDrive {
public:
    explicit CDrive(COptions options) : m_options(std::move(options)), m_series(m_options.series) {}

    // Handles one received frame; writes the reply (if any) to `fd`. False when
    // the drive is to hang up.
    bool OnFrame(const Bytes& frame, int fd);

private:
    std::string TargetOf(const Bytes& frame) const;
    CFault* MatchFault(const std::string& target);
    std::optional<Bytes> Answer(const Bytes& frame, bool& restart);
    Bytes Exception(std::uint8_t function, std::uint8_t code) const;
    bool AreaBlank(std::uint32_t address) const;
    void Log(const Bytes& frame);

    COptions m_options;
    int m_series;
    std::optional<int> m_pendingSeries;
    int m_application = 1;
    long m_frameNumber = 0;
    bool m_vanished = false;
    Clock::time_point m_silentUntil{};
};

void CDrive::Log(const Bytes& frame)
{
    if (m_options.logPath.empty())
        return;
    FILE* f = std::fopen(m_options.logPath.c_str(), "a");
    if (!f)
        return;
    for (std::size_t i = 0; i < frame.size(); ++i)
        std::fprintf(f, i ? " %02X" : "%02X", frame[i]);
    std::fputc('\n', f);
    std::fclose(f);
}

std::string CDrive::TargetOf(const Bytes& f) const
{
    if (f.size() >= 8 && f[1] == 0x03)
        return "read";
    if (f.size() >= 8 && f[1] == 0x06)
        return std::string(1, 'w').append(std::to_string(((f[2] << 8) | f[3]) + 1));
    if (f.size() >= 5 && f[1] == 0x64 && f[4] == 0x02)
        return "mem";
    if (f.size() >= 7 && f[1] == 0x64 && f[4] == 0x30)
        return "svc" + std::to_string(f[6]);
    return "other";
}

CFault* CDrive::MatchFault(const std::string& target)
{
    for (CFault& f : m_options.faults) {
        if (f.remaining == 0)
            continue;
        const bool hit = f.target == "any" || f.target == target || f.target == "frame" + std::to_string(m_frameNumber);
        if (!hit)
            continue;
        if (f.remaining > 0)
            --f.remaining;
        return &f;
    }
    return nullptr;
}

bool CDrive::AreaBlank(std::uint32_t address) const
{
    return (address == 0xA8020000u && m_options.blankFirst) || (address == 0xA8220000u && m_options.blankSecond);
}

Bytes CDrive::Exception(std::uint8_t function, std::uint8_t code) const
{
    Bytes r{static_cast<std::uint8_t>(m_options.address), static_cast<std::uint8_t>(function | 0x80), code};
    AddCrc(r);
    return r;
}

std::optional<Bytes> CDrive::Answer(const Bytes& f, bool& restart)
{
    const auto addr = static_cast<std::uint8_t>(m_options.address);
    const std::uint8_t fn = f[1];
    if (fn == 0x03) {
        if (f.size() != 8)
            return Exception(fn, 3);
        const int reg = (f[2] << 8) | f[3];
        const int count = (f[4] << 8) | f[5];
        if (reg != 479 || count != 1)
            return Exception(fn, 2);
        Bytes r{addr, 0x03, 0x02, static_cast<std::uint8_t>(m_series >> 8), static_cast<std::uint8_t>(m_series & 0xFF)};
        AddCrc(r);
        return r;
    }
    if (fn == 0x06) {
        if (f.size() != 8)
            return Exception(fn, 3);
        const int parameter = ((f[2] << 8) | f[3]) + 1;
        const int value = (f[4] << 8) | f[5];
        switch (parameter) {
        case 558:
            if (value != 1 && value != 2)
                return Exception(fn, 3);
            m_application = value;
            break;
        case 550:
        case 580:
            if (m_options.busyMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(m_options.busyMs));
            break;
        case 582:
            restart = value == 1;
            break;
        default:
            return Exception(fn, 2);
        }
        Bytes r(f.begin(), f.begin() + 6);
        AddCrc(r);
        return r;
    }
    if (fn == 0x64) {
        if (f.size() < 7)
            return Exception(fn, 3);
        const std::size_t length = (f[2] << 8) | f[3];
        if (length + 6 != f.size())
            return Exception(fn, 3);
        if (f[4] == 0x02) {
            if (length != 7)
                return Exception(fn, 3);
            const std::uint32_t address = f[5] | (f[6] << 8) | (f[7] << 16) | (static_cast<std::uint32_t>(f[8]) << 24);
            const int count = f[9] | (f[10] << 8);
            if (count < 1 || count > 64)
                return Exception(fn, 3);
            Bytes r{addr, 0x64, 0x02};
            if (address != 0xA8020000u && address != 0xA8220000u) {
                r.push_back(1);
                r.push_back(0x00); // status: nothing mapped there
            } else {
                r.push_back(static_cast<std::uint8_t>(count + 1));
                for (int i = 0; i < count; ++i) {
                    if (AreaBlank(address))
                        r.push_back(0xFF);
                    else // an image header: marker, area, then a running pattern
                        r.push_back(i < 4 ? static_cast<std::uint8_t>("VFW1"[i])
                                          : static_cast<std::uint8_t>((address >> 16) + i));
                }
                r.push_back(0xAA);
            }
            AddCrc(r);
            return r;
        }
        if (f[4] == 0x30) {
            if (length < 5)
                return Exception(fn, 3);
            const std::uint8_t command = f[6];
            const std::size_t dataLength = f[7] | (f[8] << 8);
            if (dataLength + 5 != length)
                return Exception(fn, 3);
            const std::uint8_t* data = f.data() + 9;
            std::uint8_t status = 0x00;
            if (command == 9) {
                // Service channel check: echoes its data.
            } else if (command == 7) {
                const int item = dataLength >= 2 ? data[0] | (data[1] << 8) : -1;
                if (item == 417 && dataLength >= 12) {
                    m_pendingSeries = data[8] | (data[9] << 8) | (data[10] << 16) | (data[11] << 24);
                } else {
                    status = 0x01;
                }
            } else {
                status = 0x02;
            }
            Bytes r{addr, 0x64, f[2], f[3], status};
            r.insert(r.end(), f.begin() + 5, f.begin() + 9);
            r.insert(r.end(), data, data + dataLength);
            AddCrc(r);
            return r;
        }
        return Exception(fn, 1);
    }
    return Exception(fn, 1);
}

bool CDrive::OnFrame(const Bytes& frame, int fd)
{
    ++m_frameNumber;
    Log(frame);
    if (m_vanished || Clock::now() < m_silentUntil)
        return true;
    if (frame.size() < 4 || Crc(frame.data(), frame.size()) != 0)
        return true; // a slave ignores a damaged frame
    if (frame[0] != m_options.address)
        return true;

    const std::string target = TargetOf(frame);
    CFault* fault = MatchFault(target);
    if (fault) {
        switch (fault->kind) {
        case EFault::Silent:
            return true;
        case EFault::Vanish:
            m_vanished = true;
            return true;
        case EFault::Hangup:
            return false;
        case EFault::Exception: {
            Bytes r = Exception(frame[1], static_cast<std::uint8_t>(fault->arg));
            (void)!write(fd, r.data(), r.size());
            return true;
        }
        default:
            break;
        }
    }

    bool restart = false;
    std::optional<Bytes> reply = Answer(frame, restart);
    if (!reply)
        return true;
    Bytes& r = *reply;
    if (fault) {
        switch (fault->kind) {
        case EFault::Crc:
            r.back() ^= 0x5A;
            break;
        case EFault::Long: {
            r.resize(r.size() - 2);
            while (r.size() < 300)
                r.push_back(static_cast<std::uint8_t>(r.size()));
            AddCrc(r);
            break;
        }
        case EFault::Garbage:
            r = {0x5A, 0xA5, 0x00, 0xFF, 0x13, 0x37, 0x42};
            break;
        case EFault::Delay:
            std::this_thread::sleep_for(std::chrono::milliseconds(fault->arg));
            break;
        case EFault::BadStatus:
            if (target == "mem" && r.size() >= 7) {
                r[r.size() - 3] = 0x55;
                r.resize(r.size() - 2);
                AddCrc(r);
            }
            break;
        case EFault::Announce:
            r.resize(r.size() - 2);
            if (target == "mem" && r.size() > 3)
                r[3] = 0xF0;
            else if (r.size() > 8 && r[1] == 0x64) {
                r[7] = 0xFF;
                r[8] = 0x00;
            } else if (r.size() > 2)
                r[2] = 0xFF;
            AddCrc(r);
            break;
        default:
            break;
        }
    }
    (void)!write(fd, r.data(), r.size());

    if (restart) {
        // The drive goes quiet while it restarts and comes back with the
        // series a service message wrote.
        m_silentUntil = Clock::now() + std::chrono::milliseconds(m_options.restartMs);
        if (m_pendingSeries) {
            m_series = *m_pendingSeries;
            m_pendingSeries.reset();
            if (m_options.addressOneAfterSeriesChange)
                m_options.address = 1;
        }
    }
    return true;
}

// Bytes a request of this function needs in all; 0 while not yet known or for
// an unknown function (the frame then ends at the next pause).
std::size_t ExpectedLength(const Bytes& buffer)
{
    if (buffer.size() < 2)
        return 0;
    switch (buffer[1]) {
    case 0x03:
    case 0x06:
        return 8;
    case 0x64:
        if (buffer.size() < 4)
            return 0;
        return 6 + ((buffer[2] << 8) | buffer[3]);
    default:
        return 0;
    }
}

} // namespace

int main(int argc, char** argv)
{
    COptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "drivesim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        long n = 0;
        if (arg == "--series" && ParseInt(value(), n)) {
            options.series = static_cast<int>(n);
        } else if (arg == "--address" && ParseInt(value(), n)) {
            options.address = static_cast<int>(n);
        } else if (arg == "--restart-ms" && ParseInt(value(), n) && n >= 0) {
            options.restartMs = static_cast<int>(n);
        } else if (arg == "--busy-ms" && ParseInt(value(), n) && n >= 0) {
            options.busyMs = static_cast<int>(n);
        } else if (arg == "--blank") {
            const std::string area = value();
            if (area == "first" || area == "both" || area == "0xA8020000" || area == "0xa8020000")
                options.blankFirst = true;
            if (area == "second" || area == "both" || area == "0xA8220000" || area == "0xa8220000")
                options.blankSecond = true;
            if (!options.blankFirst && !options.blankSecond) {
                std::fprintf(stderr, "drivesim: unknown area %s\n", area.c_str());
                return 2;
            }
        } else if (arg == "--log") {
            options.logPath = value();
        } else if (arg == "--symlink") {
            options.symlinkPath = value();
        } else if (arg == "--address-one-after-series-change") {
            options.addressOneAfterSeriesChange = true;
        } else if (arg == "--exit-with-parent") {
            options.exitWithParent = true;
        } else if (arg == "--fault") {
            const char* faultText = value();
            auto fault = ParseFault(faultText);
            if (!fault) {
                std::fprintf(stderr, "drivesim: bad fault \"%s\"\n", faultText);
                return 2;
            }
            options.faults.push_back(*fault);
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            std::fprintf(stderr, "drivesim: bad argument %s\n", arg.c_str());
            Usage();
            return 2;
        }
    }

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("drivesim: pseudo-terminal");
        return 1;
    }
    const char* slaveName = ptsname(master);
    if (!slaveName) {
        std::perror("drivesim: ptsname");
        return 1;
    }
    const std::string device = slaveName;
    // Holding the slave side open keeps the terminal alive between the
    // client's opens, and raw mode keeps the line discipline from touching bytes.
    const int slave = open(device.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) {
        std::perror("drivesim: open slave");
        return 1;
    }
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);

    if (!options.logPath.empty()) {
        if (FILE* f = std::fopen(options.logPath.c_str(), "w"))
            std::fclose(f);
    }
    if (!options.symlinkPath.empty()) {
        unlink(options.symlinkPath.c_str());
        if (symlink(device.c_str(), options.symlinkPath.c_str()) != 0)
            std::perror("drivesim: symlink");
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::printf("%s\n", device.c_str());
    std::fflush(stdout);

    const pid_t parent = getppid();
    CDrive drive(options);
    Bytes buffer;
    constexpr int kFrameGapMs = 5;
    bool running = true;
    while (running && !g_stop) {
        if (options.exitWithParent && getppid() != parent)
            break; // orphaned: whoever wanted this drive is gone
        pollfd pfd{master, POLLIN, 0};
        const int ready = poll(&pfd, 1, buffer.empty() ? 200 : kFrameGapMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0) {
            if (!buffer.empty()) { // a pause ends whatever came so far
                running = drive.OnFrame(buffer, master);
                buffer.clear();
            }
            continue;
        }
        std::uint8_t chunk[512];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            break;
        }
        buffer.insert(buffer.end(), chunk, chunk + n);
        for (;;) {
            const std::size_t need = ExpectedLength(buffer);
            if (need == 0 || buffer.size() < need || need > 600)
                break;
            Bytes frame(buffer.begin(), buffer.begin() + static_cast<long>(need));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(need));
            running = drive.OnFrame(frame, master);
            if (!running)
                break;
        }
    }

    if (!options.symlinkPath.empty())
        unlink(options.symlinkPath.c_str());
    close(slave);
    close(master);
    return 0;
}
