#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "util/date_time.h"

namespace lumenfold {

class AppRouter;
class AppState;
class NotificationService;

// While accountability mode is on: asks once about each watched event as it
// begins, through whatever prompt the shell on screen registered on the
// router, and deletes it once its grace ran out unconfirmed.
class AccountabilityService : public QObject {
  Q_OBJECT

 public:
  static constexpr int kSweepMs = 30'000;

  // `hold` answers true while the local copy may be stale; nothing is asked
  // or deleted then.
  AccountabilityService(AppState& state, NotificationService& notifications,
                        std::function<bool()> hold, AppRouter* router = nullptr,
                        QObject* parent = nullptr);
  ~AccountabilityService() override;

  // Follows the mode from now on, starting with what is stored.
  QCoro::Task<> init();
  // One pass of the sweep; its timer calls it, and tests.
  void runOnce();

  bool enabled() const { return enabled_; }
  std::optional<DateTime> enabledAt() const { return enabledAt_; }
  const QSet<QString>& prompted() const { return prompted_; }

 private:
  QCoro::Task<> reload();

  AppState& state_;
  NotificationService& notifications_;
  std::function<bool()> hold_;
  QPointer<AppRouter> router_;
  // A child, so that tests can find and step it.
  QTimer timer_{this};
  bool enabled_ = false;
  std::optional<DateTime> enabledAt_;
  QSet<QString> prompted_;
  // A newer reload supersedes one still reading.
  int reloads_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold
