#pragma once

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "state/sync/sync_timers.h"
#include "util/error.h"

namespace lumenfold {

// A pull or push that ran past its limit.
class SyncTimeout : public Error {
 public:
  using Error::Error;
};

// Whichever comes first: the work's end or its limit.
class SyncRace : public QObject {
  Q_OBJECT

 public:
  bool settled() const { return settled_; }
  const std::exception_ptr& error() const { return error_; }
  void settle(std::exception_ptr error = {}) {
    if (settled_) return;
    settled_ = true;
    error_ = std::move(error);
    emit done();
  }

 signals:
  void done();

 private:
  bool settled_ = false;
  std::exception_ptr error_;
};

namespace detail {

template <typename T>
QCoro::Task<> settleWith(QCoro::Task<T>&& taskArgument, const std::shared_ptr<SyncRace>& race,
                         const std::shared_ptr<std::optional<T>>& slot) {
  QCoro::Task<T> task = std::move(taskArgument);
  const auto r = race;
  const auto s = slot;
  try {
    T value = co_await task;
    if (!r->settled()) {
      *s = std::move(value);
      r->settle();
    }
  } catch (...) {
    r->settle(std::current_exception());
  }
}

}  // namespace detail

// The task's result, or SyncTimeout once `limit` has passed on `timers`;
// a task that times out runs on, and its result is dropped.
template <typename T>
QCoro::Task<T> withinLimit(QCoro::Task<T>&& taskArgument, std::chrono::milliseconds limit,
                           const SyncTimerFactory& timers, const QString& what) {
  QCoro::Task<T> task = std::move(taskArgument);
  const QString label = what;
  auto race = std::make_shared<SyncRace>();
  auto slot = std::make_shared<std::optional<T>>();
  std::unique_ptr<SyncTimer> timer = timers(false, [race, label] {
    race->settle(std::make_exception_ptr(SyncTimeout(label + QStringLiteral(" timed out"))));
  });
  timer->start(limit);
  [[maybe_unused]] QCoro::Task<> running = detail::settleWith(std::move(task), race, slot);
  if (!race->settled()) co_await qCoro(race.get(), &SyncRace::done);
  timer->stop();
  if (race->error()) std::rethrow_exception(race->error());
  co_return std::move(**slot);
}

}  // namespace lumenfold
