// lexmake on a generated pair of manuals of about 100 MB, beside iconv converting
// the same bytes from ISO 8859-1 to UTF-8: iconv does the least any dictionary
// builder must do with these files, so the ratio shows what the pairing costs.
//
// Both run as real processes with their output on /dev/null; the core is also
// run in-process to show the process start is not what is measured.

#include "lexmake/lexmake.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTargetBytesPerManual = 50'000'000;
constexpr int kItemsPerGroup = 400;

struct SManuals {
    fs::path folder;
    std::string english;
    std::string translated;
    std::uint64_t bytes = 0; // both files together
};
SManuals g_manuals;

// Wall time, processor time and bytes of each measured run, for the summary after
// the benchmarks. The machine may be shared, so processor time (user and system)
// is the steadier figure.
struct STotals {
    double seconds = 0;
    double cpuSeconds = 0;
    std::uint64_t bytes = 0;
};
std::map<std::string, STotals> g_totals;

class CRandom {
  public:
    std::uint32_t Next() {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(m_state >> 33);
    }

  private:
    std::uint64_t m_state = 0x5EED;
};

// Words as they come in drive manuals; the translated ones carry ISO 8859-1 letters
// (octal escapes where a letter follows one).
const std::vector<std::string> kEnglishWords = {
    "motor",   "rated",  "current", "speed",      "acceleration", "deceleration", "time",    "ramp",
    "level",   "alarm",  "fault",   "reset",      "temperature",  "overload",     "voltage", "frequency",
    "torque",  "limit",  "brake",   "resistor",   "input",        "output",       "digital", "analog",
    "encoder", "pulses", "per",     "revolution", "the",          "of",           "and",     "for",
    "when",    "is",     "set",     "to",         "value",        "(\260C)"};
const std::vector<std::string> kTranslatedWords = {
    "motore",    "corrente",  "nominale", "velocit\xE0", "accelerazione", "decelerazione", "tempo",
    "rampa",     "livello",   "allarme",  "guasto",      "pi\xF9",        "temperatura",   "sovraccarico",
    "tensione",  "frequenza", "coppia",   "limite",      "freno",         "ingresso",      "uscita",
    "perch\xE9", "gi\xE0",    "c'\xE8",   "\xE8",        "del",           "della",         "per",
    "quando",    "impostato", "valore",   "(\260C)",     "se\361al",      "Stra\337e"};

void AppendText(CRandom& random, const std::vector<std::string>& words, std::string& out) {
    const int count = 4 + static_cast<int>(random.Next() % 9);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += (random.Next() % 16 == 0) ? "  " : " "; // now and then a run of blanks to collapse
        out += words[random.Next() % words.size()];
    }
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The English file with LF line ends, the translated one with CR LF and a header
// group line, both holding the same keys so the whole dictionary is written.
void MakeManuals() {
    std::string pattern = (fs::temp_directory_path() / "lexmake-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::exit(2);
    }
    g_manuals.folder = pattern;
    CRandom random;
    std::string english;
    std::string translated = ">0,HEADER,\"Manuale dei parametri\"\r\n";
    english.reserve(kTargetBytesPerManual + 4096);
    translated.reserve(kTargetBytesPerManual + 4096);
    for (int group = 1; english.size() < kTargetBytesPerManual || translated.size() < kTargetBytesPerManual;
         ++group) {
        const std::string number = std::to_string(group);
        english.append(">").append(number).append(",MENU,\"");
        AppendText(random, kEnglishWords, english);
        english += "\"\n";
        translated.append(">").append(number).append(",MENU,\"");
        AppendText(random, kTranslatedWords, translated);
        translated += "\"\r\n";
        for (int item = 1; item <= kItemsPerGroup; ++item) {
            english += "\"";
            AppendText(random, kEnglishWords, english);
            const std::string itemNumber = std::to_string(item);
            english.append("\" ").append(itemNumber).append("\n");
            translated += "\"";
            AppendText(random, kTranslatedWords, translated);
            translated.append("\",").append(itemNumber).append("\r\n");
        }
    }
    g_manuals.english = (g_manuals.folder / "Manual_EN.txt").string();
    g_manuals.translated = (g_manuals.folder / "Manual_IT.txt").string();
    WriteFile(g_manuals.english, english);
    WriteFile(g_manuals.translated, translated);
    g_manuals.bytes = english.size() + translated.size();
}

double Seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Runs a program with its standard output on /dev/null; the exit code, or -1.
// Adds the child's processor time to cpuSeconds.
int RunQuiet(const std::vector<std::string>& args, double& cpuSeconds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return -1;
    cpuSeconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    return WEXITSTATUS(status);
}

// Own processor time of this process (for the in-process run).
double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

template <typename TRun> void Measure(benchmark::State& state, const std::string& name, TRun run) {
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int code = run(g_totals[name].cpuSeconds);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (code != 0) {
            state.SkipWithError((name + " failed with status " + std::to_string(code)).c_str());
            return;
        }
        g_totals[name].seconds += took.count();
        g_totals[name].bytes += g_manuals.bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g_manuals.bytes));
}

void BM_LexmakeProgram(benchmark::State& state) {
    Measure(state, "lexmake", [](double& cpu) {
        return RunQuiet({LEXMAKE_EXE, g_manuals.english, g_manuals.translated}, cpu);
    });
}

void BM_LexmakeCore(benchmark::State& state) {
    Measure(state, "lexmake core in-process", [](double& cpu) {
        const double before = OwnCpuSeconds();
        const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        lexmake::CDicOutput out(fd);
        const char* argv[] = {"lexmake", g_manuals.english.c_str(), g_manuals.translated.c_str()};
        const int status = lexmake::RunLexmake(3, argv, out);
        ::close(fd);
        cpu += OwnCpuSeconds() - before;
        return status;
    });
}

void BM_Iconv(benchmark::State& state) {
    Measure(state, "iconv", [](double& cpu) {
        return RunQuiet({"iconv", "-f", "ISO-8859-1", "-t", "UTF-8", g_manuals.english, g_manuals.translated},
                        cpu);
    });
}

BENCHMARK(BM_LexmakeProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LexmakeCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Iconv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

double MegabytesPerSecond(std::uint64_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) / 1e6 / seconds : 0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    MakeManuals();
    std::printf("manuals: %.1f MB (English %.1f MB, translated %.1f MB) in %s\n",
                static_cast<double>(g_manuals.bytes) / 1e6,
                static_cast<double>(fs::file_size(g_manuals.english)) / 1e6,
                static_cast<double>(fs::file_size(g_manuals.translated)) / 1e6, g_manuals.folder.c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\n%-26s %14s %14s\n", "", "wall MB/s", "processor MB/s");
    for (const auto& [name, totals] : g_totals)
        std::printf("%-26s %14.1f %14.1f\n", name.c_str(), MegabytesPerSecond(totals.bytes, totals.seconds),
                    MegabytesPerSecond(totals.bytes, totals.cpuSeconds));
    const auto lexmakeRun = g_totals.find("lexmake");
    const auto iconvRun = g_totals.find("iconv");
    if (lexmakeRun != g_totals.end() && iconvRun != g_totals.end() && lexmakeRun->second.seconds > 0 &&
        lexmakeRun->second.cpuSeconds > 0) {
        const STotals& l = lexmakeRun->second;
        const STotals& i = iconvRun->second;
        std::printf("lexmake / iconv throughput: %.2f by wall time, %.2f by processor time (1 = as fast)\n",
                    MegabytesPerSecond(l.bytes, l.seconds) / MegabytesPerSecond(i.bytes, i.seconds),
                    MegabytesPerSecond(l.bytes, l.cpuSeconds) / MegabytesPerSecond(i.bytes, i.cpuSeconds));
    }

    std::error_code ec;
    fs::remove_all(g_manuals.folder, ec);
    return 0;
}
