#pragma once

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <QObject>
#include <memory>

namespace lumenfold {

// A completion that any number of waiters await, before or after it
// completes.
class SyncCompletion : public QObject {
  Q_OBJECT

 public:
  bool isDone() const { return done_; }
  void complete() {
    if (done_) return;
    done_ = true;
    emit completed();
  }

 signals:
  void completed();

 private:
  bool done_ = false;
};

inline QCoro::Task<> waitFor(const std::shared_ptr<SyncCompletion>& completionArgument) {
  const std::shared_ptr<SyncCompletion> completion = completionArgument;
  if (!completion->isDone()) co_await qCoro(completion.get(), &SyncCompletion::completed);
}

}  // namespace lumenfold
