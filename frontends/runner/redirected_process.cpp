#include "frontends/runner/redirected_process.h"

#include "platform/child_process.h"
#include "support/utf8.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// One run: the child, the parent's two pipe ends and the two worker threads.
// It lives until both threads have ended and been joined, so a thread never
// uses a closed or reused descriptor.
struct CRedirectedProcess::Run {
    platform::CChildProcess child;
    int outFd = -1;  // parent's read end of stdout + stderr
    int inFd = -1;   // parent's write end of the child's stdin
    int wakeFd = -1; // readable once the threads are to stop
    std::atomic<bool> stop{false};
    std::atomic<bool> outputDone{false};
    std::atomic<bool> inputDone{false};
    std::mutex mutex;
    std::condition_variable stopped;
    std::thread outputThread;
    std::thread inputThread;

    ~Run() {
        for (int fd : {outFd, inFd, wakeFd})
            if (fd >= 0)
                ::close(fd);
    }

    void RequestStop() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
        }
        stopped.notify_all();
        if (wakeFd >= 0) {
            uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wakeFd, &one, sizeof one);
        }
    }

    void Join() {
        if (outputThread.joinable())
            outputThread.join();
        if (inputThread.joinable())
            inputThread.join();
    }
};

thread_local CRedirectedProcess::Run* CRedirectedProcess::s_threadRun = nullptr;

CRedirectedProcess::CRedirectedProcess() = default;

CRedirectedProcess::~CRedirectedProcess() {
    Shutdown();
}

bool CRedirectedProcess::Start(const std::string& commandLine) {
    return Start(SplitCommandLine(commandLine));
}

bool CRedirectedProcess::Start(const std::vector<std::string>& argv) {
    if (m_current || m_shuttingDown)
        return false;
    JoinFinishedRuns();
    // Threads of an earlier run that are still draining its pipe stop handing
    // over its output now that a new run begins.
    for (auto& old : m_runs)
        old->RequestStop();

    auto run = std::make_unique<Run>();
    run->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (run->wakeFd < 0)
        return false;
    if (!run->child.Spawn(argv))
        return false;
    run->outFd = run->child.ReleaseOutputFd();
    run->inFd = run->child.ReleaseInputFd();
    ::fcntl(run->inFd, F_SETFL, ::fcntl(run->inFd, F_GETFL) | O_NONBLOCK);
    ::fcntl(run->outFd, F_SETFL, ::fcntl(run->outFd, F_GETFL) | O_NONBLOCK);
    // A larger pipe lets a busy converter write on while the output thread
    // hands over the last block; where the system refuses, the default stays.
    ::fcntl(run->outFd, F_SETPIPE_SZ, 1 << 20);

    Run* raw = run.get();
    try {
        raw->inputThread = std::thread(&CRedirectedProcess::InputThread, this, raw);
        raw->outputThread = std::thread(&CRedirectedProcess::OutputThread, this, raw);
    } catch (const std::system_error&) {
        raw->child.KillGroup(SIGKILL);
        raw->child.Release();
        raw->RequestStop();
        raw->Join();
        return false;
    }
    m_exitCode = 0;
    m_current = raw;
    m_runs.push_back(std::move(run));
    return true;
}

bool CRedirectedProcess::IsRunning() {
    if (!m_current)
        return false;
    int code = 0;
    if (m_current->child.HasEnded(&code)) {
        m_exitCode = static_cast<unsigned long>(code);
        return false;
    }
    return true;
}

bool CRedirectedProcess::IsHeld() const {
    return m_current != nullptr;
}

void CRedirectedProcess::Terminate() {
    if (!m_current)
        return;
    // A group we may not signal stays held: the runner remains in Ended.
    if (!m_current->child.KillGroup(SIGKILL))
        return;
    int code = 0;
    if (m_current->child.HasEnded(&code))
        m_exitCode = static_cast<unsigned long>(code);
    m_current->child.Release();
    m_current = nullptr;
    JoinFinishedRuns();
}

void CRedirectedProcess::Shutdown() {
    m_shuttingDown = true;
    if (m_current) {
        m_current->child.KillGroup(SIGKILL);
        m_current->child.Release();
        m_current = nullptr;
    }
    std::unique_ptr<Run> none;
    StopAndJoinRuns(nullptr, none);
}

void CRedirectedProcess::ShutdownLettingRunFinish() {
    m_shuttingDown = true;
    Run* going = nullptr;
    if (m_current) {
        if (m_current->child.HasEnded()) {
            m_current->child.KillGroup(SIGKILL);
            m_current->child.Release();
        } else {
            going = m_current;
        }
        m_current = nullptr;
    }
    std::unique_ptr<Run> unattended;
    StopAndJoinRuns(going, unattended);
    if (unattended)
        FinishUnattended(std::move(unattended));
}

void CRedirectedProcess::StopAndJoinRuns(Run* keep, std::unique_ptr<Run>& kept) {
    for (auto& run : m_runs)
        run->RequestStop();
    for (auto& run : m_runs) {
        run->Join();
        if (run.get() == keep)
            kept = std::move(run);
    }
    m_runs.clear();
}

namespace {

// The runs left to finish on their own, counted so that a front-end can wait
// for them before its process exits. Never destroyed: the threads that finish
// the runs may outlive every other object.
struct SUnattended {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

SUnattended& Unattended() {
    static auto* unattended = new SUnattended;
    return *unattended;
}

} // namespace

void CRedirectedProcess::FinishUnattended(std::unique_ptr<Run> run) {
    // End of input for a converter that waits at a prompt.
    if (run->inFd >= 0) {
        ::close(run->inFd);
        run->inFd = -1;
    }
    {
        std::lock_guard lock(Unattended().mutex);
        ++Unattended().count;
    }
    auto finish = [](std::unique_ptr<Run> owned) {
        char scratch[65536];
        bool open = true;
        while (!owned->child.HasEnded()) {
            // The converter's output is drained so that it never blocks on a
            // full pipe; its end is checked every 100 ms.
            if (!open) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            pollfd fd{owned->outFd, POLLIN, 0};
            if (::poll(&fd, 1, 100) < 0 && errno != EINTR)
                open = false;
            for (;;) {
                const ssize_t n = ::read(owned->outFd, scratch, sizeof scratch);
                if (n > 0)
                    continue;
                if (n < 0 && errno == EINTR)
                    continue;
                if (n == 0 || (n < 0 && errno != EAGAIN))
                    open = false;
                break;
            }
        }
        // As at the end of an attended run: what the converter left behind ends with it.
        owned->child.KillGroup(SIGKILL);
        owned->child.Release();
        owned.reset();
        std::lock_guard lock(Unattended().mutex);
        --Unattended().count;
        Unattended().ended.notify_all();
    };
    try {
        std::thread(finish, std::move(run)).detach();
    } catch (const std::system_error&) {
        // No thread to wait with: the run cannot be left going unread.
        std::unique_ptr<Run> failed = std::move(run);
        if (failed) {
            failed->child.KillGroup(SIGKILL);
            failed->child.Release();
        }
        std::lock_guard lock(Unattended().mutex);
        --Unattended().count;
        Unattended().ended.notify_all();
    }
}

void CRedirectedProcess::WaitForUnattendedRuns() {
    std::unique_lock lock(Unattended().mutex);
    Unattended().ended.wait(lock, [] { return Unattended().count == 0; });
}

int CRedirectedProcess::UnattendedRuns() {
    std::lock_guard lock(Unattended().mutex);
    return Unattended().count;
}

bool CRedirectedProcess::StopRequested() const {
    return m_shuttingDown || (s_threadRun && s_threadRun->stop);
}

void CRedirectedProcess::JoinFinishedRuns() {
    auto finished = [this](const std::unique_ptr<Run>& run) {
        return run.get() != m_current && run->outputDone && run->inputDone;
    };
    for (auto& run : m_runs)
        if (finished(run))
            run->Join();
    m_runs.erase(std::remove_if(m_runs.begin(), m_runs.end(), finished), m_runs.end());
}

void CRedirectedProcess::OnOutput(const char*, std::size_t) {}

bool CRedirectedProcess::GetInput(char*, std::size_t& length) {
    length = 0;
    if (!s_threadRun)
        return !m_shuttingDown;
    std::unique_lock<std::mutex> lock(s_threadRun->mutex);
    s_threadRun->stopped.wait_for(lock, std::chrono::milliseconds(100),
                                  [] { return s_threadRun->stop.load(); });
    return !s_threadRun->stop;
}

void CRedirectedProcess::HandleRead(const char* data, std::size_t count, bool end, std::string&) {
    if (!end && count > 0)
        OnOutput(data, count);
}

void CRedirectedProcess::OutputThread(CRedirectedProcess* self, Run* run) {
    s_threadRun = run;
    // One read takes whatever the pipe holds, up to a block, and hands it on at
    // once in chunks of at most kChunkSize: a read per 1024 bytes would make
    // the system calls, not the output, the cost of a busy converter.
    std::vector<char> block(kReadBlock);
    std::string carry;
    // The read end is non-blocking: reads go on back to back while data is
    // there, and the thread waits (for data or the stop signal) only when the
    // pipe is empty.
    while (!run->stop) {
        ssize_t n = ::read(run->outFd, block.data(), block.size());
        if (n > 0) {
            for (std::size_t at = 0; at < static_cast<std::size_t>(n) && !run->stop; at += kChunkSize)
                self->HandleRead(block.data() + at, std::min(kChunkSize, static_cast<std::size_t>(n) - at),
                                 false, carry);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd fds[2] = {{run->outFd, POLLIN, 0}, {run->wakeFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                break;
            continue;
        }
        // End of data: the child and everything that held the pipe have gone.
        if (!run->stop)
            self->HandleRead(nullptr, 0, true, carry);
        break;
    }
    s_threadRun = nullptr;
    run->outputDone = true;
}

void CRedirectedProcess::InputThread(CRedirectedProcess* self, Run* run) {
    s_threadRun = run;
    char buffer[kChunkSize];
    for (;;) {
        if (run->stop)
            break;
        std::size_t length = 0;
        if (!self->GetInput(buffer, length) || run->stop)
            break;
        length = std::min(length, sizeof buffer);
        if (length == 0) {
            if (!platform::WritePipeAll(run->inFd, buffer, 0))
                break;
            continue;
        }
        const char* p = buffer;
        bool failed = false;
        while (length > 0 && !failed) {
            long n = platform::WritePipeSome(run->inFd, p, length);
            if (n < 0) {
                failed = true;
            } else if (n == 0) {
                // The pipe is full: wait until the child reads or the run stops.
                pollfd fds[2] = {{run->inFd, POLLOUT, 0}, {run->wakeFd, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                    failed = true;
                if (run->stop)
                    failed = true;
            } else {
                p += n;
                length -= static_cast<std::size_t>(n);
            }
        }
        if (failed)
            break;
    }
    s_threadRun = nullptr;
    run->inputDone = true;
}

std::vector<std::string> CRedirectedProcess::SplitCommandLine(std::string_view s) {
    std::vector<std::string> args;
    std::string current;
    bool inArgument = false;
    bool inQuotes = false;
    std::size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if ((c == ' ' || c == '\t') && !inQuotes) {
            if (inArgument) {
                args.push_back(current);
                current.clear();
                inArgument = false;
            }
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t count = 0;
            while (i + count < s.size() && s[i + count] == '\\')
                ++count;
            if (i + count < s.size() && s[i + count] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current.push_back('"');
                    i += count + 1;
                } else {
                    i += count; // the quote acts as a quote
                }
            } else {
                current.append(count, '\\');
                i += count;
            }
            continue;
        }
        if (c == '"') {
            if (inQuotes && i + 1 < s.size() && s[i + 1] == '"') {
                current.push_back('"');
                i += 2;
                continue;
            }
            inQuotes = !inQuotes;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    if (inArgument)
        args.push_back(current);
    return args;
}

std::string CRedirectedProcess::QuoteArgument(std::string_view argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out.push_back('"');
        } else {
            out.append(backslashes, '\\');
            out.push_back(c);
        }
        backslashes = 0;
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

// ---- wide build ----

bool CRedirectedProcessW::Start(const std::wstring& commandLine) {
    std::string utf8;
    for (wchar_t w : commandLine)
        support::AppendUtf8(utf8, static_cast<char32_t>(w));
    return CRedirectedProcess::Start(utf8);
}

void CRedirectedProcessW::OnOutput(const wchar_t*, std::size_t) {}

void CRedirectedProcessW::OnOutput(const char* text, std::size_t count) {
    std::string carry;
    std::wstring out;
    DecodeUtf8(text, count, carry, out, true);
    if (!out.empty())
        OnOutput(out.data(), out.size());
}

void CRedirectedProcessW::HandleRead(const char* data, std::size_t count, bool end, std::string& carry) {
    std::wstring out;
    DecodeUtf8(data, count, carry, out, end);
    if (!out.empty())
        OnOutput(out.data(), out.size());
}

CRedirectedProcessW::EightBitTable CRedirectedProcessW::MakeEightBitTable(const char* codeSet) {
    EightBitTable table{};
    for (std::size_t b = 0; b < table.size(); ++b)
        table[b] = support::Windows1252ToUnicode(static_cast<unsigned char>(0x80 + b));
    std::string name;
    for (const char* c = codeSet ? codeSet : ""; *c; ++c)
        if (*c != '-' && *c != '_')
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    if (name.empty() || name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII")
        return table;
    const iconv_t cd = ::iconv_open("UTF-32LE", codeSet);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return table;
    for (std::size_t b = 0; b < table.size(); ++b) {
        char in = static_cast<char>(0x80 + b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        char* outPtr = reinterpret_cast<char*>(out);
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0 &&
            sizeof out - outLeft == 4)
            table[b] =
                char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
    }
    ::iconv_close(cd);
    return table;
}

const CRedirectedProcessW::EightBitTable& CRedirectedProcessW::LocaleEightBitTable() {
    static const EightBitTable table = MakeEightBitTable(::nl_langinfo(CODESET));
    return table;
}

void CRedirectedProcessW::DecodeUtf8(const char* bytes, std::size_t count, std::string& carry,
                                     std::wstring& out, bool end, const EightBitTable* eightBit) {
    const EightBitTable& table = eightBit ? *eightBit : LocaleEightBitTable();
    std::string data;
    data.reserve(carry.size() + count);
    data.append(carry);
    if (count > 0)
        data.append(bytes, count);
    carry.clear();

    // The rest of a character cut by the end of this read comes with the next one.
    const std::size_t keep = end ? 0 : support::IncompleteUtf8Tail(data);
    const std::string_view whole = std::string_view(data).substr(0, data.size() - keep);
    out.reserve(out.size() + whole.size());
    std::size_t i = 0;
    while (i < whole.size()) {
        const auto lead = static_cast<unsigned char>(whole[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        char32_t value = 0;
        const std::size_t length = support::DecodeUtf8(whole, i, value);
        if (length != 0) {
            out.push_back(static_cast<wchar_t>(value));
            i += length;
            continue;
        }
        // Not UTF-8: a byte that cannot lead, or a lead byte with the
        // continuation bytes that follow it up to a wrong or missing one, or a
        // complete sequence that decodes to no character; each of its bytes is
        // a character of the 8-bit code set.
        const std::size_t need = support::Utf8SequenceLength(lead);
        std::size_t have = 1;
        while (have < need && i + have < whole.size() &&
               support::IsUtf8Continuation(static_cast<unsigned char>(whole[i + have])))
            ++have;
        for (std::size_t k = 0; k < have; ++k)
            out.push_back(static_cast<wchar_t>(table[static_cast<unsigned char>(whole[i + k]) - 0x80]));
        i += have;
    }
    carry.assign(data, whole.size(), keep);
}
