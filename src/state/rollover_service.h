#pragma once

#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

class MutationTracker;
class TaskStore;
class TaskService;

// Ends the logical day for the tasks still open on it: a disposable task
// goes, a backlog task loses its day, a next-day task moves to today, the
// rest stay. Runs at start, when a check every five minutes finds a new
// logical day, and after every pull that brought tasks.
class RolloverService {
 public:
  static constexpr std::chrono::seconds kCheckInterval{300};

  struct Hooks {
    // After the pass of a new logical day.
    std::function<void()> onNewDay;
    // True while nothing may move; none counts as false.
    std::function<bool()> isHeld;
    std::function<void()> checkTimeZone;
    // Minutes after midnight at which the logical day starts.
    std::function<int()> dayStart;
  };

  RolloverService(MutationTracker& tracker, TaskStore& tasks, TaskService& taskService,
                  Hooks hooks);
  ~RolloverService();
  RolloverService(const RolloverService&) = delete;
  RolloverService& operator=(const RolloverService&) = delete;

  // A hold-aware pass, then the periodic check (re)started.
  void startDailyRollover();
  // While held only refreshes the views; else a pass that refreshes them
  // even when nothing moved.
  void rolloverIncompleteAssignments();
  // A pass that ignores the hold and stays quiet when nothing moved.
  void reconcileAfterPull();
  // One run of the periodic check.
  void checkForNewDay();
  void dispose();

  bool isRunning() const { return timer_.isActive(); }
  // The logical day of the last pass; none before the first one.
  std::optional<DateTime> lastPassDay() const { return lastPassDay_; }

 private:
  void runPass(bool forceRefresh);

  MutationTracker& tracker_;
  TaskStore& tasks_;
  TaskService& taskService_;
  Hooks hooks_;
  QTimer timer_;
  std::optional<DateTime> lastPassDay_;
};

}  // namespace lumenfold
