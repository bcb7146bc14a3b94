#pragma once

#include <QPointer>
#include <QString>

namespace lumenfold {

class AppState;

// Keeps sync away from one record while an editor shows it: the hold is
// raised when made and released once, by `release` or when it goes.
class SyncHold {
 public:
  SyncHold() = default;
  SyncHold(AppState& app, QString id);
  SyncHold(const SyncHold&) = delete;
  SyncHold& operator=(const SyncHold&) = delete;
  SyncHold(SyncHold&& other) noexcept;
  SyncHold& operator=(SyncHold&& other) noexcept;
  ~SyncHold();

  void release();

 private:
  QPointer<AppState> app_;
  QString id_;
};

}  // namespace lumenfold
