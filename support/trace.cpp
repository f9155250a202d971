#include "support/trace.h"

#include "platform/user_folders.h"
#include "support/utf8.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The trace file is kept under its cap by dropping the oldest half of it (at an
// entry boundary) whenever the next entry would push it past the cap. The newest
// entries are what one needs when something went wrong, and a single file is
// easier to hand over than a set of rotated ones.

namespace {

struct TraceState {
    std::mutex lock;
    std::string area; // empty: no area created
    unsigned long capBytes = 0;
    unsigned long mask = ~0UL; // everything until a mask is set
    bool withTime = false;
    bool started = false;
    std::string path;
    int fd = -1;
};

TraceState& State() {
    static TraceState state;
    return state;
}

void CloseFile(TraceState& s) {
    if (s.fd >= 0)
        ::close(s.fd);
    s.fd = -1;
}

bool OpenFile(TraceState& s) {
    s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    return s.fd >= 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Rewrites the file with only its newest entries, at most `keep` bytes of them.
void DropOldest(TraceState& s, std::size_t keep) {
    std::vector<char> content;
    {
        int in = ::open(s.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(in, buffer, sizeof buffer)) > 0)
            content.insert(content.end(), buffer, buffer + n);
        ::close(in);
    }
    std::size_t from = 0;
    if (content.size() > keep) {
        from = content.size() - keep;
        // Start at the first whole entry inside the kept part.
        while (from < content.size() && content[from - 1] != '\n')
            ++from;
    }
    std::string temp = s.path + ".tmp";
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0)
        return;
    // An administrator's run tracing into a user's folder (an elevated
    // restart) keeps the file the user's: it takes the old file's owner.
    struct stat old {};
    if (::geteuid() == 0 && ::fstat(s.fd, &old) == 0 && old.st_uid != 0 &&
        ::fchown(out, old.st_uid, old.st_gid) != 0) {
        ::close(out);
        ::unlink(temp.c_str());
        return;
    }
    bool ok = WriteAll(out, content.data() + from, content.size() - from);
    ok = ::close(out) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), s.path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    CloseFile(s);
    OpenFile(s);
}

std::string TimeStamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t secs = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(millis));
    return text;
}

// One entry is one line: line breaks inside the text are written as "\n".
std::string MakeLine(const TraceState& s, const char* text) {
    std::string line = s.withTime ? TimeStamp() : std::string();
    std::string body = text ? text : "";
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
        body.pop_back();
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n')
            continue;
        if (c == '\n' || c == '\r')
            line += "\\n";
        else
            line += c;
    }
    line.resize(support::CutUtf8(line, s.capBytes > 1 ? s.capBytes - 1 : 0).size());
    line += '\n';
    return line;
}

int Record(TraceState& s, unsigned long mask, const char* text) {
    if (!s.started || (mask & s.mask) == 0)
        return 0;
    if (s.fd < 0 && !OpenFile(s))
        return 0;
    std::string line = MakeLine(s, text);
    struct stat st {};
    if (::fstat(s.fd, &st) == 0 && static_cast<unsigned long>(st.st_size) + line.size() > s.capBytes) {
        DropOldest(s, s.capBytes / 2 > line.size() ? s.capBytes / 2 - line.size() : 0);
        if (s.fd < 0)
            return 0;
    }
    return WriteAll(s.fd, line.data(), line.size()) ? 1 : 0;
}

bool ValidAreaName(const char* name) {
    if (!name || !*name)
        return false;
    std::string text(name);
    return text != "." && text != ".." && text.find('/') == std::string::npos;
}

} // namespace

bool ZntCreateTraceArea(const char* name, unsigned long sizeKiB) {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    if (!ValidAreaName(name) || sizeKiB == 0)
        return false;
    CloseFile(s);
    s.started = false;
    s.area = name;
    s.capBytes = sizeKiB * 1024UL;
    s.path.clear();
    return true;
}

void ZntSetTraceMask(unsigned long mask) {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    s.mask = mask;
}

void ZntSetTraceTime(bool on) {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    s.withTime = on;
}

void ZntStartTrace() {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    if (s.started || s.area.empty())
        return;
    std::string folder = platform::UserStateFolder();
    if (folder.empty() || !platform::MakeFolders(folder, 0700))
        return;
    s.path = folder + "/" + s.area + ".trace";
    if (!OpenFile(s)) {
        s.path.clear();
        return;
    }
    s.started = true;
}

void ZntStopTrace() {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    CloseFile(s);
    s.started = false;
    s.area.clear();
    s.path.clear();
    s.capBytes = 0;
    s.mask = ~0UL;
    s.withTime = false;
}

int ZntTraceIn0(unsigned long mask, const char* text) {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    return Record(s, mask, text);
}

int ZntTraceInN(unsigned long mask, const char* format, ...) {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    if (!s.started || (mask & s.mask) == 0 || !format)
        return 0;
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return Record(s, mask, text.c_str());
}

bool ZntIsLevelActive(unsigned long mask) {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    return s.started && (mask & s.mask) != 0;
}

std::string ZntTraceFilePath() {
    TraceState& s = State();
    std::lock_guard guard(s.lock);
    return s.started ? s.path : std::string();
}
