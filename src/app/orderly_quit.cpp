#include "app/orderly_quit.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QPointer>
#include <memory>

#include "state/app_state/app_state.h"

namespace lumenfold {

namespace {

// Shared with the flush, which may finish after the waiting has given up.
struct FlushWait {
  QEventLoop loop;
  bool done = false;
};

QCoro::Task<> flushAndWake(AppState& app, const std::shared_ptr<FlushWait>& waitArgument) {
  const std::shared_ptr<FlushWait> wait = waitArgument;
  try {
    co_await app.flush();
  } catch (...) {
    // Printed by the save itself; quitting goes ahead.
  }
  wait->done = true;
  wait->loop.quit();
}

}  // namespace

OrderlyQuit::OrderlyQuit(AppState& app, QObject* parent)
    : QObject(parent), app_(app), quit_([] { QCoreApplication::quit(); }) {
  // A named child, so that tests can find and fire it.
  deadline_.setParent(this);
  deadline_.setObjectName(QStringLiteral("flushDeadline"));
  deadline_.setSingleShot(true);
  connect(&deadline_, &QTimer::timeout, this, [this] {
    qWarning().noquote() << QStringLiteral("Quitting before the last changes were saved.");
    finish();
  });
}

OrderlyQuit::~OrderlyQuit() = default;

void OrderlyQuit::request() {
  if (state_ != State::Idle) return;
  state_ = State::Flushing;
  deadline_.start(limit_);
  [[maybe_unused]] auto run = flushThenQuit();
}

QCoro::Task<> OrderlyQuit::flushThenQuit() {
  const QPointer<OrderlyQuit> self(this);
  try {
    co_await app_.flush();
  } catch (...) {
    // Printed by the save itself; the user asked to quit.
  }
  if (self) self->finish();
}

void OrderlyQuit::finish() {
  if (state_ == State::Finished) return;
  state_ = State::Finished;
  deadline_.stop();
  quit_();
}

void OrderlyQuit::flushNow() {
  auto wait = std::make_shared<FlushWait>();
  [[maybe_unused]] auto run = flushAndWake(app_, wait);
  if (wait->done) return;
  QTimer::singleShot(limit_, &wait->loop, &QEventLoop::quit);
  wait->loop.exec();
  if (!wait->done) {
    qWarning().noquote() << QStringLiteral("Gave up waiting for the last changes to be saved.");
  }
}

}  // namespace lumenfold
