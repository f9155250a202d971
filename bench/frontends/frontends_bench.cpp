// Converter output into a front-end's log box: how fast 50 MB of output gets
// there, and the longest time the UI thread is held while it does.
//
// BM_LogPump: a thread hands 50 MB to the log sink in 1024-byte chunks (as the
// runner's output thread does); the UI thread runs its event loop.
// BM_TplgenWRun: the tplgenW dialog runs the tplgen stand-in writing 50 MB.
//
// BM_LogMemoryAfter200MB: 200 MB into a log box, and the memory held after.
//
// Counters: bytes_per_second (into the log box) and max_ui_stall_ms, the
// longest gap between two turns of the UI thread's event loop.
#include "frontends/common/log_sink.h"
#include "frontends/common/qt_log_pump.h"
#include "frontends/tplgenw/tplgenw_dlg.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace frontends;

namespace {

constexpr std::int64_t kOutputBytes = 50ll << 20;

// Measures the longest gap between event-loop turns while it lives.
class CStallMeter {
  public:
    CStallMeter() {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    double LongestMs() const { return static_cast<double>(m_longest) / 1e6; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

std::string OutputLine(long n) {
    return "output line " + std::to_string(n) +
           " ..........................................................\n";
}

void BM_LogPump(benchmark::State& state) {
    double worstStall = 0;
    for (auto _ : state) {
        QPlainTextEdit log;
        log.resize(480, 300);
        log.show();
        CLogSink sink;
        CQtLogPump pump(sink, &log);
        std::atomic<bool> done{false};
        CStallMeter meter;
        std::thread writer([&] {
            std::string pending;
            long line = 0;
            std::int64_t left = kOutputBytes;
            while (left > 0) {
                while (pending.size() < 1024)
                    pending += OutputLine(++line);
                const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(1024, left));
                sink.Append(std::string_view(pending).substr(0, n));
                pending.erase(0, n);
                left -= static_cast<std::int64_t>(n);
            }
            done = true;
        });
        // The log keeps only its newest lines: what it took tells the progress.
        while (!done || pump.TakenBytes() < static_cast<std::uint64_t>(kOutputBytes))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        writer.join();
        worstStall = std::max(worstStall, meter.LongestMs());
        benchmark::DoNotOptimize(log.document()->blockCount());
    }
    state.SetBytesProcessed(state.iterations() * kOutputBytes);
    state.counters["max_ui_stall_ms"] = worstStall;
}
BENCHMARK(BM_LogPump)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The resident memory of this process in bytes.
double ResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// 200 MB of output into a log box: the memory it holds afterwards, with the
// line limit in force (log_lines, rss_growth_mb).
void BM_LogMemoryAfter200MB(benchmark::State& state) {
    constexpr std::int64_t kBytes = 200ll << 20;
    for (auto _ : state) {
        const double before = ResidentBytes();
        QPlainTextEdit log;
        CLogSink sink;
        CQtLogPump pump(sink, &log);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            std::string block;
            long line = 0;
            for (std::int64_t left = kBytes; left > 0;) {
                block.clear();
                while (block.size() < 65536)
                    block += OutputLine(++line);
                const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(block.size(), left));
                for (std::size_t at = 0; at < n; at += 1024)
                    sink.Append(std::string_view(block).substr(at, std::min<std::size_t>(1024, n - at)));
                left -= static_cast<std::int64_t>(n);
            }
            done = true;
        });
        while (!done || pump.TakenBytes() < static_cast<std::uint64_t>(kBytes))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        writer.join();
        state.counters["log_lines"] = log.document()->blockCount();
        state.counters["rss_growth_mb"] = (ResidentBytes() - before) / (1 << 20);
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_LogMemoryAfter200MB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_TplgenWRun(benchmark::State& state) {
    char pattern[] = "/tmp/frontends-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const fs::path tmp = pattern;
    fs::create_directories(tmp / "vorlan/ConversionTools");
    fs::create_symlink(TPLGEN_PROGRAM, tmp / "vorlan/ConversionTools/tplgen");
    std::ofstream(tmp / "a.par") << "Speed=1\n";
    std::ofstream(tmp / "c.xml") << "<c/>\n";
    setenv("APPDATA", tmp.c_str(), 1);
    setenv("VORLANROOT", (tmp / "vorlan").c_str(), 1);
    setenv("VORLAN_STANDIN_OUTPUT_BYTES", std::to_string(kOutputBytes).c_str(), 1);

    double worstStall = 0;
    std::int64_t shown = 0;
    for (auto _ : state) {
        CTplgenWDlg dialog(tmp.string());
        dialog.show();
        qobject_cast<QLineEdit*>(dialog.Control(tplgenw::kParEdit))
            ->setText(QString::fromStdString((tmp / "a.par").string()));
        qobject_cast<QLineEdit*>(dialog.Control(tplgenw::kConfigEdit))
            ->setText(QString::fromStdString((tmp / "c.xml").string()));
        qobject_cast<QLineEdit*>(dialog.Control(tplgenw::kDestEdit))
            ->setText(QString::fromStdString(tmp.string()));
        CStallMeter meter;
        dialog.Core().Convert();
        while (dialog.RunTimer()->isActive())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        dialog.LogPump().Drain();
        worstStall = std::max(worstStall, meter.LongestMs());
        shown = static_cast<std::int64_t>(dialog.LogPump().TakenBytes());
    }
    state.SetBytesProcessed(state.iterations() * shown);
    state.counters["max_ui_stall_ms"] = worstStall;
    state.counters["log_bytes"] = static_cast<double>(shown);
    unsetenv("VORLAN_STANDIN_OUTPUT_BYTES");
    fs::remove_all(tmp);
}
BENCHMARK(BM_TplgenWRun)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
