/*
 * Implements the engine's timers on Qt's event loop: the factory returns stopped WallTimer
 * objects, each wrapping one QTimer that calls the given callback whenever it runs out.
 */
#include "state/sync/sync_timers.h"

#include <QTimer>

namespace lumenfold {

namespace {

class WallTimer : public SyncTimer {
 public:
  WallTimer(bool periodic, std::function<void()> onFire) {
    timer_.setSingleShot(!periodic);
    timer_.setTimerType(Qt::CoarseTimer);
    // With no context object given, the connection and the callback it holds last exactly as long
    // as timer_.
    QObject::connect(&timer_, &QTimer::timeout, [fire = std::move(onFire)] { fire(); });
  }
  void start(std::chrono::milliseconds interval) override { timer_.start(interval); }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};

}  // namespace

SyncTimerFactory wallClockTimers() {
  return [](bool periodic, std::function<void()> onFire) -> std::unique_ptr<SyncTimer> {
    return std::make_unique<WallTimer>(periodic, std::move(onFire));
  };
}

}  // namespace lumenfold
