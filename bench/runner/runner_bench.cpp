// Throughput of CRedirectedProcess: a child writes 200 MB, a counting OnOutput
// takes it. Beside it, the same bytes through a pipe into cat > /dev/null,
// the most a plain reader gets out of the system's pipes.

#include "frontends/runner/redirected_process.h"
#include "platform/child_process.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr long long kBytes = 200LL * 1024 * 1024;

class CCountingProcess : public CRedirectedProcess {
public:
    ~CCountingProcess() override { Shutdown(); }
    void OnOutput(const char*, std::size_t count) override { bytes += static_cast<long long>(count); }
    std::atomic<long long> bytes{0};
};

void BM_RedirectedProcessOnOutput(benchmark::State& state) {
    for (auto _ : state) {
        CCountingProcess p;
        if (!p.Start("head -c " + std::to_string(kBytes) + " /dev/zero")) {
            state.SkipWithError("head could not be started");
            return;
        }
        while (p.bytes < kBytes || p.IsRunning())
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        p.Terminate();
        benchmark::DoNotOptimize(p.bytes.load());
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_RedirectedProcessOnOutput)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_CatToDevNull(benchmark::State& state) {
    const std::string pipeline = "head -c " + std::to_string(kBytes) + " /dev/zero | cat > /dev/null";
    for (auto _ : state) {
        platform::CChildProcess child;
        if (!child.Spawn({"/bin/sh", "-c", pipeline})) {
            state.SkipWithError("sh could not be started");
            return;
        }
        int code = 0;
        while (!child.HasEnded(&code))
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        child.Release();
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_CatToDevNull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
