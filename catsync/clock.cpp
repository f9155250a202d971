#include "catsync/clock.h"

#include <thread>

namespace {
class CSystemClock : public CCatSyncClock {
  public:
    std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }
    void Sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};
} // namespace

CCatSyncClock& SystemCatSyncClock() {
    static CSystemClock clock;
    return clock;
}
