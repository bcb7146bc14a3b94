/*
 * Carries out a tap on a home-screen widget that arrives as a URL. widgetActionCallback() filters
 * out foreign schemes and empty actions, offers the URL to a running program, and otherwise loads
 * a planner of its own, hands it to applyWidgetAction() and saves. The action is the first path
 * segment, its arguments are query items.
 */
#include "state/widget_bridge/widget_bridge.h"

#include <QDebug>
#include <QUrlQuery>
#include <algorithm>
#include <exception>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/notifications/notification_service.h"
#include "util/error.h"

namespace lumenfold {
namespace {

const QString kWidgetScheme = QStringLiteral("lumenfoldwidget");
constexpr int kDefaultExtension = 15;
constexpr int kDayMinutes = 1440;

QString actionOf(const QUrl& uri) {
  const QStringList segments = uri.path().split(u'/', Qt::SkipEmptyParts);
  return segments.isEmpty() ? QString() : segments.front();
}

}  // namespace

WidgetBridgeService::WidgetBridgeService(AppState& state, DataSaver save, WidgetUpdater update)
    : state_(state), save_(std::move(save)), update_(std::move(update)) {}

QCoro::Task<> WidgetBridgeService::init(bool headless) {
  Q_UNUSED(headless);
  co_return;
}

bool forwardWidgetAction(const QUrl& uri) {
  Q_UNUSED(uri);
  // No running program listens on the port.
  return widgetMainAlive();
}

bool widgetMainAlive() { return false; }

void applyWidgetAction(AppState& state, const QUrl& uri) {
  if (uri.scheme() != kWidgetScheme) return;
  state.undo().suppress([&] {
    const QUrlQuery query(uri);
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (!query.hasQueryItem(QStringLiteral("id"))) return;
    const QString action = actionOf(uri);
    if (action == u"completeTask") {
      const std::shared_ptr<Task> task = state.taskById(id);
      // The call is a toggle, so without the isCompleted test a second tap would reopen a finished
      // task.
      if (task && !task->isCompleted) state.toggleTaskComplete(id);
    } else if (action == u"endEvent") {
      state.endEventNow(id);
    } else if (action == u"extendEvent") {
      const std::shared_ptr<Event> event = state.eventById(id);
      // Hard events and synced events keep their length.
      if (!event || event->isHard || state.eventIsSynced(*event)) return;
      bool whole = false;
      int minutes = query.queryItemValue(QStringLiteral("min")).toInt(&whole);
      if (!whole) minutes = kDefaultExtension;
      // A min of 200 becomes 120 and a min of 0 becomes 5; a missing or unreadable one is already
      // 15 here.
      minutes = std::clamp(minutes, 5, 120);
      const int lengthened = event->durationMinutes + minutes;
      // An extension that does not fit is dropped whole, not shortened: 1400 minutes plus 60 stays
      // at 1400.
      if (lengthened <= kDayMinutes) state.setEventDuration(id, lengthened);
    }
  });
}

QCoro::Task<> widgetActionCallback(const QUrl& uri) {
  if (uri.scheme() != kWidgetScheme) co_return;
  const QString action = actionOf(uri);
  if (action.isEmpty() || action == u"noop") co_return;
  if (forwardWidgetAction(uri)) co_return;
  try {
    AppState state;
    // Throwing skips to the catch below, so neither the action nor saveFull() runs on a planner
    // that failed to load.
    if (const auto failure = co_await state.load()) throw Error(failure->message());
    co_await SettingsController::loadDayStartHour(state);
    applyWidgetAction(state, uri);
    // The one-shot cloud sync joins here once accounts sync.
    co_await state.saveFull();
    // Reminders come after the action and the save, so they are set up from the changed planner.
    NotificationService notifications(state);
    co_await notifications.init(true);
    WidgetBridgeService bridge(state, {}, {});
    co_await bridge.init(true);
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("closed-app widget action failed: ") + errorMessage(e);
  }
}

}  // namespace lumenfold
