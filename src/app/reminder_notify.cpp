#include "app/reminder_notify.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <exception>

#include "app/single_instance.h"
#include "platform/notifications/desktop_notification_client.h"
#include "platform/wake/systemd_wake_scheduler.h"
#include "state/app_state/app_state.h"
#include "state/database/app_database.h"
#include "state/notifications/notification_service.h"
#include "state/notifications/reminder_wake.h"
#include "state/sync/sync_completion.h"
#include "util/error.h"

namespace lumenfold {

namespace {

constexpr std::chrono::milliseconds kRetryPause{100};

void say(const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); }

// A button's answer with the window closed: applied to the database as the
// window would, saved, and the wake-ups brought up to date.
QCoro::Task<> applyWithoutWindow(NotificationResponse response) {
  try {
    AppState app;
    if (const auto failure = co_await app.load()) throw *failure;
    NotificationService notifications(app);
    co_await notifications.init(/*headless=*/true);
    notifications.handleAction(response.actionId, response.payload);
    co_await app.saveFull();
    wakeWithServiceManager(notifications);
    co_await notifications.reschedule();
    co_await app.flush();
  } catch (const std::exception& e) {
    say(QStringLiteral("closed-app notification action failed: ") + errorMessage(e));
  }
}

// The window alone writes the database while it runs, so it takes the
// answer when it runs by now.
QCoro::Task<> answer(NotificationResponse response) {
  if (!response.actionId || response.actionId->isEmpty()) {
    // A click on the notification itself brings the window up at the
    // event: a start of the program hands it over to a window that runs.
    QProcess::startDetached(QCoreApplication::applicationFilePath(),
                            notificationResponseArguments(response));
    co_return;
  }
  const QDeadlineTimer deadline(SingleInstance::kHandOverLimit);
  for (;;) {
    SingleInstance instance(AppDatabase::databasePath());
    if (instance.claimQuietly()) {
      co_await applyWithoutWindow(response);
      co_return;
    }
    if (instance.handOverToRunning(notificationResponseArguments(response))) co_return;
    if (deadline.hasExpired()) break;
    QThread::msleep(kRetryPause.count());
  }
  say(QStringLiteral("closed-app notification action failed: Lumenfold does not answer."));
}

// The reminder as the database holds it now, read while no window writes.
QCoro::Task<std::optional<ScheduledNotification>> reread(ReminderWake wake) {
  SingleInstance instance(AppDatabase::databasePath());
  if (!instance.claimQuietly()) {
    say(instance.error().isEmpty()
            ? QStringLiteral("Lumenfold is open and shows its reminders itself.")
            : instance.error());
    co_return std::nullopt;
  }
  AppState app;
  if (const auto failure = co_await app.load()) {
    say(QStringLiteral("reminder failed: ") + failure->message());
    co_return std::nullopt;
  }
  NotificationService notifications(app);
  co_await notifications.init(/*headless=*/true);
  co_return co_await notifications.dueReminder(std::move(wake));
}

QCoro::Task<> notifyThenQuit(ReminderWake wake) {
  try {
    const std::optional<ScheduledNotification> reminder = co_await reread(std::move(wake));
    if (!reminder) {
      QCoreApplication::exit(0);
      co_return;
    }
    DesktopNotificationClient desktop(QStringLiteral("Lumenfold"));
    std::optional<NotificationResponse> answered;
    const auto done = std::make_shared<SyncCompletion>();
    if (!co_await desktop.initialize([&answered, done](const NotificationResponse& response) {
          if (done->isDone()) return;
          answered = response;
          done->complete();
        })) {
      say(QStringLiteral("No notification service answers on the session bus."));
      QCoreApplication::exit(0);
      co_return;
    }
    // Waits for an answer until the reminder expires, or for the
    // notification to go; one without buttons or expiry waits for nothing
    // once shown.
    const qint64 leftMs =
        reminder->expiresAfterMs
            ? std::chrono::duration_cast<std::chrono::milliseconds>(
                  reminder->fireAt.add(std::chrono::milliseconds(*reminder->expiresAfterMs)) -
                  Clock::now())
                  .count()
            : 0;
    QTimer expiry;
    expiry.setSingleShot(true);
    QObject::connect(&expiry, &QTimer::timeout, done.get(), &SyncCompletion::complete);
    QObject::connect(&desktop, &DesktopNotificationClient::closed, done.get(),
                     &SyncCompletion::complete);
    QObject::connect(&desktop, &DesktopNotificationClient::delivered, done.get(),
                     [done, &expiry, leftMs](bool shown) {
                       if (!shown || leftMs <= 0) {
                         done->complete();
                       } else {
                         expiry.start(int(std::min<qint64>(leftMs, INT_MAX)));
                       }
                     });
    desktop.showNow(*reminder);
    co_await waitFor(done);
    if (answered) co_await answer(*answered);
  } catch (const std::exception& e) {
    say(QStringLiteral("reminder failed: ") + errorMessage(e));
  }
  QCoreApplication::exit(0);
}

}  // namespace

void wakeWithServiceManager(NotificationService& notifications) {
  // The service manager starts the program with an environment of its own.
  QStringList environment;
  if (qEnvironmentVariableIsSet("APPDATA"))
    environment << QStringLiteral("APPDATA=") + qEnvironmentVariable("APPDATA");
  notifications.setWakeScheduler(new SystemdWakeScheduler(environment),
                                 QCoreApplication::applicationFilePath(),
                                 wakeTimerPrefix(AppDatabase::databasePath()));
}

int runNotify(int argc, char* argv[], const QString& encoded) {
  QCoreApplication application(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Lumenfold"));
  const std::optional<ReminderWake> wake = decodeReminderWake(encoded);
  if (!wake) {
    say(QStringLiteral("Not a reminder: ") + encoded.left(80));
    return 2;
  }
  QTimer::singleShot(0, &application, [wake] {
    [[maybe_unused]] QCoro::Task<> notifying = notifyThenQuit(*wake);
  });
  return QCoreApplication::exec();
}

}  // namespace lumenfold
