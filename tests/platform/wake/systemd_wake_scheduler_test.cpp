/*
 * Checks how a wake-up becomes a systemd-run command line, what the scheduler answers when its
 * programs cannot be found, and a full round of adding, listing and cancelling a real timer. The
 * last part skips itself where no user manager answers.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDate>
#include <QUuid>
#include <qcoro/qcorotask.h>

#include "platform/wake/systemd_wake_scheduler.h"

namespace lumenfold::test {
namespace {

TEST(SystemdWakeScheduler, HandsTheCommandOverAsArgumentsAtTheMomentInUtc) {
  SystemdWakeScheduler scheduler({QStringLiteral("APPDATA=/home/a b/data")});
  // Half a second into the minute: never before the moment.
  const DateTime at = DateTime::utc(2026, 3, 10, 7, 50, 0, 500);
  const QStringList command{QStringLiteral("/opt/lumenfold"), QStringLiteral("--notify"),
                            QStringLiteral("$(x) ; `y` %h")};
  // The calendar time has whole seconds, so 07:50:00.500 becomes 07:50:01. The -- ends
  // systemd-run's own options, which keeps --notify with the command.
  EXPECT_EQ(scheduler.runArguments({QStringLiteral("lumenfold-reminder-x-1"), at, command}),
            (QStringList{"--user", "--quiet", "--unit=lumenfold-reminder-x-1",
                         "--on-calendar=2026-03-10 07:50:01 UTC",
                         "--timer-property=AccuracySec=1s", "--setenv=APPDATA=/home/a b/data",
                         "--", "/opt/lumenfold", "--notify", "$(x) ; `y` %h"}));
  // A moment already on a whole second is not rounded up, so this one stays in the old year.
  EXPECT_EQ(SystemdWakeScheduler::calendarSpec(DateTime::utc(2026, 12, 31, 23, 59, 59)),
            QStringLiteral("2026-12-31 23:59:59 UTC"));
}

TEST(SystemdWakeScheduler, WithoutAServiceManagerNothingAnswers) {
  QTemporaryDir empty;
  // The environment belongs to the whole process, so PATH is put back at the end for the tests
  // that follow.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", empty.path().toUtf8());
  SystemdWakeScheduler scheduler;
  // No answer is an empty optional, which differs from the empty list that a working manager
  // gives.
  EXPECT_FALSE(QCoro::waitFor(scheduler.pending(QStringLiteral("lumenfold-reminder-"))));
  EXPECT_TRUE(QCoro::waitFor(scheduler.add({QStringLiteral("lumenfold-reminder-x-1"),
                                      DateTime::utc(2030, 1, 1), {QStringLiteral("/bin/true")}})));
  qputenv("PATH", path);
}

bool userManagerAnswers() {
  if (QStandardPaths::findExecutable(QStringLiteral("systemd-run")).isEmpty()) return false;
  QProcess probe;
  probe.start(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("is-system-running")});
  if (!probe.waitForFinished(5000) || probe.exitStatus() != QProcess::NormalExit) return false;
  const QByteArray state = probe.readAllStandardOutput().trimmed();
  // A degraded manager has failed units but still answers. The exit code is not checked because
  // systemctl reports degraded with a nonzero one.
  return state == "running" || state == "degraded";
}

TEST(SystemdWakeScheduler, AddsListsAndCancelsRealTimers) {
  if (!userManagerAnswers()) GTEST_SKIP() << "no systemd user manager answers here";
  SystemdWakeScheduler scheduler;
  // The random part keeps timers of other runs out of the list that is compared below.
  const QString prefix = QStringLiteral("lumenfold-test-") +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) + u'-';
  const QString name = prefix + QStringLiteral("1");
  // A year ahead, so it never runs.
  const DateTime at = DateTime::utc(QDate::currentDate().year() + 1, 1, 1);
  ASSERT_FALSE(QCoro::waitFor(scheduler.add({name, at, {QStringLiteral("/bin/true")}})));
  EXPECT_EQ(QCoro::waitFor(scheduler.pending(prefix)), QStringList{name});
  QCoro::waitFor(scheduler.cancel({name}));
  EXPECT_EQ(QCoro::waitFor(scheduler.pending(prefix)), QStringList{});
}

}  // namespace
}  // namespace lumenfold::test
