#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace lumenfold {

class AppState;

// Ends the program only once the model's unsaved changes are on file. The
// window's close, the desktop session and the termination signals all come
// here, so an edit of the last moments, still waiting for its debounced
// save, is not lost. The wait is bounded: a write that does not finish in
// time does not keep the program alive.
class OrderlyQuit : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kFlushLimit{5000};

  explicit OrderlyQuit(AppState& app, QObject* parent = nullptr);
  ~OrderlyQuit() override;

  // What ends the event loop; QCoreApplication::quit unless replaced.
  void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }
  void setFlushLimit(std::chrono::milliseconds limit) { limit_ = limit; }

  // Writes what is unsaved, then quits; a call while that runs adds nothing.
  void request();
  bool requested() const { return state_ != State::Idle; }
  bool finished() const { return state_ == State::Finished; }

  // Writes what is unsaved before it returns, waiting at most the limit:
  // for a desktop session that may end the process as soon as its request
  // is answered, and for a quit that did not come through request().
  void flushNow();

 private:
  enum class State { Idle, Flushing, Finished };

  QCoro::Task<> flushThenQuit();
  void finish();

  AppState& app_;
  std::function<void()> quit_;
  std::chrono::milliseconds limit_ = kFlushLimit;
  State state_ = State::Idle;
  QTimer deadline_;
};

}  // namespace lumenfold
