// A small console child for the runner tests. The first argument picks what
// it does; it writes with write(2) so nothing is held in stdio buffers.
//   interleave N        N pairs of "out i" on stdout and "err i" on stderr
//   pieces MS P...      writes each piece (\r \n \\ \xNN understood), pausing MS ms between
//   exit CODE           ends at once with that code
//   args A...           prints each argument as "[A]" on a line
//   answer N            asks N questions, reading one answer line each
//   cat                 copies standard input to standard output
//   background PIDFILE  leaves a child behind that keeps the output pipe and
//                       writes its process id to PIDFILE, then ends
//   sleep MS            sleeps, then ends with 0
//   pwd                 prints the current folder
//   signal N            ends by that signal

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

void Write(int fd, const std::string& s) {
    const char* p = s.data();
    std::size_t left = s.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            std::exit(20);
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

std::string Unescape(const char* s) {
    std::string out;
    for (const char* p = s; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out.push_back(*p);
            continue;
        }
        ++p;
        switch (*p) {
        case 'r': out.push_back('\r'); break;
        case 'n': out.push_back('\n'); break;
        case 'x':
            if (p[1] && p[2]) {
                char hex[3] = {p[1], p[2], 0};
                out.push_back(static_cast<char>(std::strtol(hex, nullptr, 16)));
                p += 2;
            }
            break;
        default: out.push_back(*p); break;
        }
    }
    return out;
}

bool ReadLine(std::string& line) {
    line.clear();
    char c;
    for (;;) {
        ssize_t n = ::read(0, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

void SleepMs(long ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); }

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 64;
    std::string mode = argv[1];
    if (mode == "interleave" && argc == 3) {
        int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            Write(1, "out " + std::to_string(i) + "\n");
            Write(2, "err " + std::to_string(i) + "\n");
        }
        return 0;
    }
    if (mode == "pieces" && argc >= 3) {
        long ms = std::atol(argv[2]);
        for (int i = 3; i < argc; ++i) {
            if (i > 3)
                SleepMs(ms);
            Write(1, Unescape(argv[i]));
        }
        return 0;
    }
    if (mode == "exit" && argc == 3)
        return std::atoi(argv[2]);
    if (mode == "args") {
        for (int i = 2; i < argc; ++i)
            Write(1, std::string("[") + argv[i] + "]\n");
        return 0;
    }
    if (mode == "answer" && argc == 3) {
        int n = std::atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            Write(1, "question " + std::to_string(i) + "?\n");
            std::string line;
            if (!ReadLine(line)) {
                Write(1, "no answer\n");
                return 3;
            }
            Write(1, "answer " + std::to_string(i) + ": " + line + "\n");
        }
        return 0;
    }
    if (mode == "cat") {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::read(0, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return 0;
            Write(1, std::string(buffer, static_cast<std::size_t>(n)));
        }
    }
    if (mode == "background" && argc == 3) {
        pid_t pid = ::fork();
        if (pid < 0)
            return 21;
        if (pid == 0) {
            // Stays in the group and keeps the inherited output pipe open.
            FILE* f = std::fopen(argv[2], "w");
            if (f) {
                std::fprintf(f, "%d\n", static_cast<int>(::getpid()));
                std::fclose(f);
            }
            for (int i = 0; i < 600; ++i)
                SleepMs(100);
            _exit(0);
        }
        Write(1, "parent done\n");
        return 0;
    }
    if (mode == "sleep" && argc == 3) {
        SleepMs(std::atol(argv[2]));
        return 0;
    }
    if (mode == "pwd") {
        char buffer[4096];
        if (!::getcwd(buffer, sizeof buffer))
            return 22;
        Write(1, std::string(buffer) + "\n");
        return 0;
    }
    if (mode == "signal" && argc == 3) {
        ::signal(std::atoi(argv[2]), SIG_DFL);
        ::raise(std::atoi(argv[2]));
        return 23;
    }
    return 64;
}
