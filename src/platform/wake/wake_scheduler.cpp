/*
 * Decides which names a timer may have, and provides a scheduler that keeps its timers in a map
 * and starts no program. Adding refuses a name that is still pending, so it must be cancelled
 * before it is used again.
 */
#include "platform/wake/wake_scheduler.h"

namespace lumenfold {

namespace {

// Well under the service manager's limit, with room for ".timer".
constexpr qsizetype kLongestName = 200;

}  // namespace

bool wakeTimerNameAllowed(const QString& name) {
  if (name.isEmpty() || name.size() > kLongestName) return false;
  for (const QChar c : name) {
    const char16_t u = c.unicode();
    // Compared with ASCII ranges, so accented letters and digits of other scripts are refused.
    const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                         (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.' || u == ':';
    if (!allowed) return false;
  }
  return true;
}

QCoro::Task<std::optional<QStringList>> InProcessWakeScheduler::pending(QString prefix) {
  if (!answers) co_return std::nullopt;
  QStringList names;
  for (const auto& [name, timer] : timers_) {
    if (name.startsWith(prefix)) names.append(name);
  }
  co_return names;
}

QCoro::Task<std::optional<QString>> InProcessWakeScheduler::add(WakeTimer timer) {
  if (!answers) co_return QStringLiteral("no service manager answers");
  if (!wakeTimerNameAllowed(timer.name)) co_return QStringLiteral("not a unit name: ") + timer.name;
  if (timers_.contains(timer.name)) co_return QStringLiteral("already pending: ") + timer.name;
  ++added;
  // The key is copied before the timer is moved from, since a pair builds its first member first.
  timers_.emplace(timer.name, std::move(timer));
  co_return std::nullopt;
}

QCoro::Task<> InProcessWakeScheduler::cancel(QStringList names) {
  // erase returns 0 or 1, so an unknown or repeated name adds nothing to the count.
  for (const QString& name : names) cancelled += int(timers_.erase(name));
  co_return;
}

}  // namespace lumenfold
