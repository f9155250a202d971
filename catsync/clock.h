#pragma once
// Every wait of CatSync's core goes through this clock, so tests can run the
// 10 s and 100 ms waits in no time while the program waits for real.

#include <chrono>

class CCatSyncClock {
  public:
    virtual ~CCatSyncClock() = default;
    virtual std::chrono::system_clock::time_point Now() = 0;
    virtual void Sleep(std::chrono::milliseconds duration) = 0;
};

// The real clock of the system.
CCatSyncClock& SystemCatSyncClock();
