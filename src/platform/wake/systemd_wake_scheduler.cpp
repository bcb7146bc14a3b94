/*
 * Drives the user's systemd through its command line tools: systemd-run makes the timers,
 * systemctl lists and stops them. Each call goes through run, which folds the ways a process can
 * fail into exit code -1, so callers need only test for 0. No timer is remembered here; systemd's
 * own list is the record. Callers use names without ".timer", so the suffix is added for systemctl
 * and cut from its answers.
 */
#include "platform/wake/systemd_wake_scheduler.h"

#include <qcoro/qcoroprocess.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace lumenfold {

namespace {

const QString kTimerSuffix = QStringLiteral(".timer");

struct Ran {
  int exitCode = -1;  // -1 when it could not run or was ended
  QByteArray output;
};

QCoro::Task<Ran> run(const QString& tool, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) co_return Ran{};
  // Deleted later: a quit ends the process from inside its own wait.
  const std::unique_ptr<QProcess, void (*)(QProcess*)> process(
      new QProcess, [](QProcess* p) { p->deleteLater(); });
  if (const QCoreApplication* app = QCoreApplication::instance()) {
    // The process is also the connection's context, so the connection ends with it and p is never
    // used after deletion.
    QObject::connect(app, &QCoreApplication::aboutToQuit, process.get(), [p = process.get()] {
      if (p->state() != QProcess::NotRunning) p->kill();
    });
  }
  process->setProgram(program);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  auto running = qCoro(*process);
  if (!co_await running.start()) co_return Ran{};
  // A call past the limit is killed and reported like one that never ran, so -1 does not tell
  // whether the tool had already done its work.
  if (!co_await running.waitForFinished(std::chrono::milliseconds(SystemdWakeScheduler::kCallLimitMs))) {
    process->kill();
    co_return Ran{};
  }
  if (process->exitStatus() != QProcess::NormalExit) co_return Ran{};
  co_return Ran{process->exitCode(), process->readAllStandardOutput()};
}

}  // namespace

SystemdWakeScheduler::SystemdWakeScheduler(QStringList environment, QObject* parent)
    : WakeScheduler(parent), environment_(std::move(environment)) {}

QString SystemdWakeScheduler::calendarSpec(const DateTime& at) {
  constexpr std::int64_t kSecond = 1'000'000;
  const std::int64_t us = at.microsSinceEpoch();
  // Rounds up to a whole second, so the timer is never early: 1500000 µs gives 1 + 1 = 2 s, while
  // 2000000 stays 2. Before the epoch the division already rounds up, as -1500000 gives -1, and
  // the negative remainder adds nothing.
  const std::int64_t seconds = us / kSecond + (us % kSecond > 0 ? 1 : 0);
  const DateTime whole = DateTime::fromMicrosSinceEpoch(seconds * kSecond, true);
  return QStringLiteral("%1-%2-%3 %4:%5:%6 UTC")
      .arg(whole.year(), 4, 10, QLatin1Char('0'))
      .arg(whole.month(), 2, 10, QLatin1Char('0'))
      .arg(whole.day(), 2, 10, QLatin1Char('0'))
      .arg(whole.hour(), 2, 10, QLatin1Char('0'))
      .arg(whole.minute(), 2, 10, QLatin1Char('0'))
      .arg(whole.second(), 2, 10, QLatin1Char('0'));
}

QStringList SystemdWakeScheduler::runArguments(const WakeTimer& timer) const {
  QStringList arguments{QStringLiteral("--user"), QStringLiteral("--quiet"),
                        QStringLiteral("--unit=") + timer.name,
                        QStringLiteral("--on-calendar=") + calendarSpec(timer.at),
                        QStringLiteral("--timer-property=AccuracySec=1s")};
  for (const QString& variable : environment_) arguments << QStringLiteral("--setenv=") + variable;
  // Ends systemd-run's own options, so arguments of the command that begin with a dash reach the
  // program.
  arguments << QStringLiteral("--");
  arguments << timer.command;
  return arguments;
}

QCoro::Task<std::optional<QStringList>> SystemdWakeScheduler::pending(QString prefix) {
  const QStringList arguments{
      QStringLiteral("--user"),      QStringLiteral("list-units"), QStringLiteral("--all"),
      QStringLiteral("--plain"),     QStringLiteral("--no-legend"), QStringLiteral("--no-pager"),
      QStringLiteral("--type=timer"), prefix + QStringLiteral("*") + kTimerSuffix};
  const Ran listed = co_await run(QStringLiteral("systemctl"), arguments);
  // No list could be had, which differs from the empty list returned when systemctl ran and
  // matched nothing.
  if (listed.exitCode != 0) co_return std::nullopt;
  QStringList names;
  for (const QByteArray& line : listed.output.split('\n')) {
    // The unit name is the first column: "a.timer loaded active" gives "a.timer", stored as "a".
    // The empty piece after the last newline gives an empty name, which the suffix test drops.
    const QString unit = QString::fromUtf8(line.simplified()).section(u' ', 0, 0);
    if (unit.startsWith(prefix) && unit.endsWith(kTimerSuffix))
      names.append(unit.chopped(kTimerSuffix.size()));
  }
  co_return names;
}

QCoro::Task<std::optional<QString>> SystemdWakeScheduler::add(WakeTimer timer) {
  if (!wakeTimerNameAllowed(timer.name)) co_return QStringLiteral("not a unit name: ") + timer.name;
  if (timer.command.isEmpty()) co_return QStringLiteral("no program to run");
  const Ran made = co_await run(QStringLiteral("systemd-run"), runArguments(timer));
  if (made.exitCode != 0)
    co_return QStringLiteral("systemd-run failed for ") + timer.name;
  co_return std::nullopt;
}

QCoro::Task<> SystemdWakeScheduler::cancel(QStringList names) {
  QStringList arguments{QStringLiteral("--user"), QStringLiteral("stop")};
  for (const QString& name : names) {
    // systemctl stop expands patterns, so a name such as "*" must not get through: it would stop
    // other timers as well.
    if (wakeTimerNameAllowed(name)) arguments << name + kTimerSuffix;
  }
  // Two arguments mean that no name was left, and then nothing is run.
  if (arguments.size() > 2) co_await run(QStringLiteral("systemctl"), arguments);
}

}  // namespace lumenfold
