// Round trip of the series-code read against drivesim over a pseudo-terminal,
// beside the floor every reply pays: the 20 ms of silence that ends it.

#include "drivepick/field_link_driver.h"
#include "drivepick/modbus_frame.h"
#include "drivepick/serial_field_link.h"
#include "platform/profile.h"
#include "tools/drivesim/drivesim_process.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace drivepick;

namespace {

// One simulated drive for the whole run, mapped as COM 1 in a temporary settings folder.
class CBenchDrive {
public:
    CBenchDrive()
    {
        char pattern[] = "/tmp/drivepick-bench-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_folder = pattern;
        setenv("APPDATA", m_folder.c_str(), 1);
        m_sim = std::make_unique<drivesim::CDriveSimProcess>(DRIVESIM_PATH, std::vector<std::string>{"--series", "4"});
        platform::ProfileWriteString((m_folder / "FieldLink.ini").string(), "Ports", "COM1", m_sim->Device());
    }
    ~CBenchDrive()
    {
        m_sim.reset();
        std::filesystem::remove_all(m_folder);
    }

private:
    std::filesystem::path m_folder;
    std::unique_ptr<drivesim::CDriveSimProcess> m_sim;
};

CBenchDrive& Drive()
{
    static CBenchDrive drive;
    return drive;
}

void BM_ReadSeriesCodeRoundTrip(benchmark::State& state)
{
    Drive();
    COpenLatch latch;
    CFieldLinkDriver link(CFieldLinkComponentFactory::Default(), latch);
    if (!link.Open(CConnectionSettings{})) {
        state.SkipWithError("cannot open the simulated drive's port");
        return;
    }
    std::uint32_t code = 0;
    for (auto _ : state) {
        if (link.ReadSeriesCode(1, code) != kResultOk) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(code);
    }
    link.Close();
}
BENCHMARK(BM_ReadSeriesCodeRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: one receive on an idle line that ends after the inter-character timeout.
void BM_InterCharacterSilence(benchmark::State& state)
{
    Drive();
    CSerialFieldLink port;
    port.Open("COM:1,38400,N,8,1");
    std::uint16_t cell = 0;
    for (auto _ : state) {
        try {
            port.Receive(cell, 1, CFieldLinkDriver::kInterCharTimeoutMs);
            state.SkipWithError("the idle line sent a character");
            break;
        } catch (const CDispatchError&) {
            // The silence that ends every reply.
        }
    }
    port.Close();
}
BENCHMARK(BM_InterCharacterSilence)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crc16Modbus256(benchmark::State& state)
{
    std::vector<std::uint8_t> data(256);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc16Modbus(data));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_Crc16Modbus256);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
