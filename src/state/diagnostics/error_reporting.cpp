/*
 * Starts error reporting ahead of the program without letting it hold the program back. start sets
 * a time limit and begins the client's init, which is handed runner; init ending and the limit
 * firing both lead to settle, where the first to arrive decides. Flags shared by these paths keep
 * the program from running twice. The local client appends one line per report to a file.
 */
#include "state/diagnostics/error_reporting.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include "state/build_info.h"
#include "util/date_time.h"

namespace lumenfold {

ErrorReportingOptions ErrorReportingOptions::forThisBuild(const QString& endpoint) {
  ErrorReportingOptions options;
  options.endpoint = endpoint;
  options.release = QStringLiteral("lumenfold@") + build::buildId();
  return options;
}

QString LocalErrorLog::besideDatabase(const QString& databasePath) {
  return QFileInfo(databasePath).dir().filePath(QStringLiteral("errors.log"));
}

QCoro::Task<> LocalErrorLog::init(ErrorReportingOptions options, Runner runner) {
  release_ = options.release;
  co_await runner();
}

// The size is tested before writing, so the file may pass 1048576 bytes by one line before the
// next report empties it. If the folder or file cannot be opened, the report is dropped silently.
void LocalErrorLog::report(const QString& error, const QString& stack, const QString& key) {
  Q_UNUSED(stack);
  QFile file(path_);
  // Started afresh rather than grown without end.
  const bool full = file.exists() && file.size() > kMaxBytes;
  if (!QDir().mkpath(QFileInfo(path_).path()) ||
      !file.open(full ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::Append)) {
    return;
  }
  file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  const QString firstLine = error.section(QLatin1Char('\n'), 0, 0);
  const QString line = QStringList{Clock::now().toUtc().toIso8601(), release_, key, firstLine}.join(
                           QLatin1Char('\t')) +
                       QLatin1Char('\n');
  file.write(line.toUtf8());
}

ErrorReportingStart::ErrorReportingStart(ErrorReportingClient& client, ErrorReportingOptions options,
                                         ErrorReportingClient::Runner run, QObject* parent)
    : QObject(parent), client_(client), options_(std::move(options)), run_(std::move(run)) {
  // A named child, so that tests can find and fire it.
  limit_.setParent(this);
  limit_.setObjectName(QStringLiteral("errorReportingLimit"));
  limit_.setSingleShot(true);
  connect(&limit_, &QTimer::timeout, this, [this] { settle(true); });
}

void ErrorReportingStart::start() {
  qDebug().noquote() << QStringLiteral("Starting error reporting.");
  // Started before initialise, which can run straight through to settle and stop the timer;
  // started afterwards, it would be left running.
  limit_.start(kInitLimit);
  [[maybe_unused]] QCoro::Task<> initialising = initialise();
}

QCoro::Task<> ErrorReportingStart::runner() {
  runnerStarted_ = true;
  // Too late: the program already runs without reporting.
  if (initTimedOut_) co_return;
  co_await runOnce();
}

QCoro::Task<> ErrorReportingStart::runOnce() {
  if (ran_) co_return;
  ran_ = true;
  ErrorReportingClient::Runner run = run_;
  co_await run();
}

QCoro::Task<> ErrorReportingStart::initialise() {
  const QPointer<ErrorReportingStart> self(this);
  ErrorReportingClient::Runner runner = [this] { return this->runner(); };
  try {
    co_await client_.init(options_, runner);
  } catch (const std::exception& e) {
    qWarning().noquote() << QStringLiteral("Error reporting failed to start: ") + QString::fromUtf8(e.what());
  }
  // The object may have been destroyed during the wait, which the QPointer shows. After an
  // exception this call still starts the program if the runner had not.
  if (self) self->settle(false);
}

// Say init is still waiting at 20 s: the timer marks the time-out and runs the program. A runner
// call at 25 s then returns at once, and init's own end finds settled_ set.
void ErrorReportingStart::settle(bool timedOut) {
  if (settled_) return;
  settled_ = true;
  limit_.stop();
  if (timedOut) {
    qDebug().noquote() << QStringLiteral("Error reporting did not start in time; starting without it.");
    initTimedOut_ = true;
  }
  // Also a client that ended without calling its runner: the program runs.
  if (runnerStarted_) return;
  [[maybe_unused]] QCoro::Task<> running = runOnce();
}

}  // namespace lumenfold
