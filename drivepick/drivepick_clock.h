#pragma once
// Every pause and wait of DrivePick goes through a clock, so a test can run a
// selection in milliseconds while the program waits for real.

#include <cstdint>

namespace drivepick {

class IDriveClock {
public:
    virtual ~IDriveClock() = default;
    virtual void SleepMs(int ms) = 0;
    // Milliseconds on a monotonic scale.
    virtual std::int64_t NowMs() = 0;
};

class CSystemClock : public IDriveClock {
public:
    void SleepMs(int ms) override;
    std::int64_t NowMs() override;
};

} // namespace drivepick
