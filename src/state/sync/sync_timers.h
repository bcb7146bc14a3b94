#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace lumenfold {

// A timer of the sync engine. The engine gets its timers from a factory,
// so tests can step time by hand.
class SyncTimer {
 public:
  virtual ~SyncTimer() = default;
  // Starts again from now when already running.
  virtual void start(std::chrono::milliseconds interval) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
};

// Makes a stopped timer that calls `onFire` each time it runs out; a
// one-shot timer stops first.
using SyncTimerFactory =
    std::function<std::unique_ptr<SyncTimer>(bool periodic, std::function<void()> onFire)>;

// Timers on the event loop's clock.
SyncTimerFactory wallClockTimers();

}  // namespace lumenfold
