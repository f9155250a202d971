#pragma once
// What the stand-ins for the outside converters tplgen and expgen share. They
// exist so the front-ends can be tried and tested end to end: they print their
// arguments and current folder, write to standard output and standard error
// (unbuffered, so the two interleave in write order), write a small .vle file,
// and on request start a background process or write a flood of output.
//
// Environment switches:
//   VORLAN_STANDIN_DELAY_MS=n        wait n ms before exiting
//   VORLAN_STANDIN_BACKGROUND_MS=n   leave a background process (holding the
//                                    output) that lives n ms
//   VORLAN_STANDIN_OUTPUT_BYTES=n    write n bytes of numbered lines to stdout

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace standin {

inline void Write(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

inline void Out(std::string_view text) {
    Write(1, text);
}
inline void Err(std::string_view text) {
    Write(2, text);
}

inline long EnvNumber(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::strtol(value, nullptr, 10) : 0;
}

inline void SleepMs(long ms) {
    if (ms > 0)
        usleep(static_cast<useconds_t>(ms) * 1000u);
}

// Arguments and current folder, the way both stand-ins report them.
inline void ReportStart(const char* name, int argc, char** argv) {
    Out(std::string(name) + " stand-in started with " + std::to_string(argc - 1) + " argument(s)\n");
    for (int i = 1; i < argc; ++i)
        Out("argument " + std::to_string(i) + ": [" + argv[i] + "]\n");
    char cwd[4096];
    Out(std::string("current folder: ") + (getcwd(cwd, sizeof cwd) ? cwd : "(unknown)") + "\n");
}

// The switches that let tests and benchmarks shape a run.
inline void RunSwitches(const char* name) {
    if (const long bytes = EnvNumber("VORLAN_STANDIN_OUTPUT_BYTES"); bytes > 0) {
        std::string block;
        long line = 0;
        long left = bytes;
        while (left > 0) {
            block.clear();
            while (block.size() < 65536 && left > 0) {
                std::string text = "output line " + std::to_string(++line) +
                                   " ..........................................................\n";
                if (static_cast<long>(text.size()) > left)
                    text.resize(static_cast<std::size_t>(left));
                left -= static_cast<long>(text.size());
                block += text;
            }
            Out(block);
        }
    }
    if (const long ms = EnvNumber("VORLAN_STANDIN_BACKGROUND_MS"); ms > 0) {
        const pid_t child = fork();
        if (child == 0) {
            SleepMs(ms);
            Out(std::string(name) + " background process done\n");
            _exit(0);
        }
        if (child > 0)
            Out(std::string(name) + " left background process " + std::to_string(child) + "\n");
    }
    SleepMs(EnvNumber("VORLAN_STANDIN_DELAY_MS"));
}

// The lines of a text file without their line ends; false when it cannot be read.
inline bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

inline std::string XmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A small parameter export: one Parameter element per "name=value" line.
inline bool WriteVle(const std::string& path, const std::string& source,
                     const std::vector<std::string>& lines, const std::string& note) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out << "<ParameterExport source=\"" << XmlEscape(source) << "\" note=\"" << XmlEscape(note) << "\">\n";
    for (const std::string& line : lines) {
        const auto eq = line.find('=');
        if (line.empty() || line.front() == ';' || eq == std::string::npos)
            continue;
        out << "  <Parameter name=\"" << XmlEscape(line.substr(0, eq)) << "\" value=\""
            << XmlEscape(line.substr(eq + 1)) << "\"/>\n";
    }
    out << "</ParameterExport>\n";
    return static_cast<bool>(out.flush());
}

// The file name without folder and without its last extension.
inline std::string Stem(const std::string& path) {
    const auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace standin
