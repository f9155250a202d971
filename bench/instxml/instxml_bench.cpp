// Converts a generated 50,000-line instrument file against a 50,000-parameter
// template three ways in one run: the conversion as the program does it
// (lookups from indexes built once), the literal approach (one XPath over the
// template per line and per decimals lookup), and the floor (load the
// template and store an output document of the same size, nothing else).
// The summary at the end gives each against the floor.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "instxml/convert.h"
#include "instxml/dat_file.h"
#include "support/xml/znxml.h"

namespace fs = std::filesystem;

namespace {

constexpr int kParameters = 50000;

struct CBenchFiles {
    fs::path folder;
    fs::path input;
    fs::path output;
    fs::path floorOutput;
    std::string templateName = "bench.vlt";
    fs::path templatePath;

    CBenchFiles() {
        char pattern[] = "/tmp/instxml-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        folder = pattern;
        fs::create_directories(folder / "Catalog");
        input = folder / "input.dat";
        output = folder / "input.vle";
        floorOutput = folder / "floor.vle";
        templatePath = folder / "Catalog" / templateName;
        setenv("VORLANROOT", folder.c_str(), 1);

        // Every tenth parameter takes its decimals from one of the last
        // hundred, which carry a maximum.
        std::ofstream vlt(templatePath);
        vlt << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template>\n  <parameters>\n";
        for (int i = 0; i < kParameters; ++i) {
            vlt << "    <par ipa=\"" << i << "\"";
            switch (i % 4) {
            case 0:
                vlt << " form=\"%d\" typepar=\"int\" scale=\"1\"";
                break;
            case 1:
                vlt << " form=\"%.2f\" typepar=\"float\" scale=\"10\"";
                break;
            case 2:
                vlt << " typepar=\"string4\" scale=\"1\"";
                break;
            default:
                vlt << " form=\"%05d\" scale=\"2\"";
                break;
            }
            if (i >= kParameters - 100)
                vlt << "><option maxdecimals=\"3\"/></par>\n";
            else if (i % 10 == 0)
                vlt << "><option pardecimal=\"" << kParameters - 100 + (i / 10) % 100 << "\"/></par>\n";
            else
                vlt << "/>\n";
        }
        vlt << "  </parameters>\n</template>\n";

        std::ofstream dat(input);
        dat << "Bench device\nline 2\nline 3\nline 4\n";
        for (int i = 0; i < kParameters; ++i) {
            if (i >= kParameters - 100)
                dat << (i % 4) << "\n";
            else if (i % 4 == 2)
                dat << "text " << i << "\n";
            else
                dat << (i * 37) % 100000 << "\n";
        }
        dat << "end\n";
    }
    ~CBenchFiles() { fs::remove_all(folder); }
};

CBenchFiles& Files() {
    static CBenchFiles files;
    return files;
}

void Convert(benchmark::State& state, ELookup lookup) {
    CBenchFiles& files = Files();
    for (auto _ : state) {
        CDatFile input;
        if (!input.Open(files.input.string()))
            state.SkipWithError("input");
        std::ostringstream out;
        std::istringstream in;
        CInstxmlConsole con{out, in};
        const int result = ConvertDatToVle(input, files.output.string(), files.templateName, con, lookup);
        if (result != 0)
            state.SkipWithError(out.str().c_str());
    }
}

void BM_Conversion(benchmark::State& state) {
    Convert(state, ELookup::Indexed);
}
void BM_LiteralXPath(benchmark::State& state) {
    Convert(state, ELookup::LiteralXPath);
}

// The same output document as the conversion writes, built outside the timing.
void BM_Floor(benchmark::State& state) {
    CBenchFiles& files = Files();
    CZnXml output("version='1.0' encoding='UTF-8'");
    {
        CDatFile input;
        input.Open(files.input.string());
        std::ostringstream out;
        std::istringstream in;
        CInstxmlConsole con{out, in};
        ConvertDatToVle(input, files.output.string(), files.templateName, con);
        output.Load(files.output.string());
    }
    for (auto _ : state) {
        CZnXml tpl("version='1.0' encoding='UTF-8'");
        if (tpl.Load(files.templatePath.string()) != 0 || output.Store(files.floorOutput.string()) != 0)
            state.SkipWithError("floor");
    }
}

BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Conversion)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// One pass is tens of seconds: scanning the template per line is what the
// indexes avoid.
BENCHMARK(BM_LiteralXPath)->Unit(benchmark::kMillisecond)->Iterations(1);

// Remembers each benchmark's real time for the summary.
class CSummaryReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (!run.error_occurred)
                times[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
    }
    // Real and CPU time of each, in ms.
    std::map<std::string, std::pair<double, double>> times;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    CSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto floor = reporter.times.begin();
    while (floor != reporter.times.end() && floor->first.rfind("BM_Floor", 0) != 0)
        ++floor;
    if (floor != reporter.times.end()) {
        // CPU time is the steadier measure on a shared machine; real time
        // includes waiting for the disk and for the processor.
        const auto [floorReal, floorCpu] = floor->second;
        std::cout << "\n50,000 lines, 50,000 parameters:\n";
        std::cout << "  name: real ms (x floor), CPU ms (x floor)\n";
        for (const auto& [name, time] : reporter.times)
            std::cout << "  " << name << ": " << time.first << " (" << time.first / floorReal << "), "
                      << time.second << " (" << time.second / floorCpu << ")\n";
    }
    Files(); // the files go with the program
    return 0;
}
