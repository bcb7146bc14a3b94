/*
 * Runs the accountability mode on a timer: reload() takes the stored mode and its starting moment
 * into members and starts or stops the timer, and runOnce() walks the events, deleting the overdue
 * and asking about the rest. Each change the notification service signals leads to another reload,
 * so the members follow the store.
 */
#include "state/notifications/accountability_service.h"

#include <QDebug>
#include <exception>
#include <vector>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/base/undo_service.h"
#include "state/controllers/app_router.h"
#include "state/notifications/accountability_sweep.h"
#include "state/notifications/notification_service.h"
#include "state/persistence_coordinator.h"
#include "util/error.h"

namespace lumenfold {

AccountabilityService::AccountabilityService(AppState& state, NotificationService& notifications,
                                             std::function<bool()> hold, AppRouter* router,
                                             QObject* parent)
    : QObject(parent),
      state_(state),
      notifications_(notifications),
      hold_(std::move(hold)),
      router_(router) {
  timer_.setObjectName(QStringLiteral("accountabilitySweep"));
  timer_.setInterval(kSweepMs);
  connect(&timer_, &QTimer::timeout, this, &AccountabilityService::runOnce);
}

// Reloads still waiting hold their own copy of this flag and leave once they see it false.
AccountabilityService::~AccountabilityService() { *alive_ = false; }

QCoro::Task<> AccountabilityService::init() {
  // Connected before the first read, so a change during that read starts a newer reload, which
  // supersedes it.
  connect(&notifications_, &NotificationService::changed, this,
          [this] { [[maybe_unused]] auto run = reload(); });
  co_await reload();
}

QCoro::Task<> AccountabilityService::reload() {
  const auto alive = alive_;
  const int reload = ++reloads_;
  PersistenceCoordinator& stored = state_.persistence();
  bool on = false;
  std::optional<DateTime> at;
  try {
    on = co_await stored.getAccountabilityEnabled();
    // The flag is tested first, since reloads_ is itself a member. With two reloads under way the
    // first holds 1 while reloads_ is 2, so it leaves without touching the mode.
    if (!*alive || reload != reloads_) co_return;
    at = co_await stored.getAccountabilityEnabledAt();
    if (!*alive || reload != reloads_) co_return;
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("Accountability settings could not be read: ") +
                              errorMessage(e);
    // After a failed read the mode and the timer stay as they were.
    co_return;
  }
  enabled_ = on;
  enabledAt_ = at;
  timer_.stop();
  if (!on) {
    // Forgetting who was asked lets a later switch-on ask again about an event still watched.
    prompted_.clear();
    co_return;
  }
  runOnce();
  timer_.start();
}

void AccountabilityService::runOnce() {
  // An absent hold counts as no hold.
  if (!enabled_ || (hold_ && hold_())) return;
  const DateTime now = Clock::now();
  // A deletion below must not disturb the walk.
  for (const std::shared_ptr<Event>& event : state_.events().toVector()) {
    if (!sweptForAccountability(state_, *event, enabledAt_) || event->start.isAfter(now))
      continue;
    // Tested before the prompt: an event already past its grace is deleted without being asked
    // about.
    if (accountabilityOverdue(*event, now)) {
      state_.undo().suppress([&] { state_.deleteEvent(event->id); });
      prompted_.remove(event->id);
    } else if (!prompted_.contains(event->id)) {
      // With no shell on screen nobody is asked, and the event still counts
      // as asked about.
      prompted_.insert(event->id);
      if (router_) router_->accountabilityHandler(event);
    }
  }
}

}  // namespace lumenfold
