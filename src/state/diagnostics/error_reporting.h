#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>

namespace lumenfold {

struct ErrorReportingOptions {
  QString endpoint;
  // "lumenfold@" and the build's id.
  QString release;
  QString environment = QStringLiteral("production");
  double tracesSampleRate = 0;

  static ErrorReportingOptions forThisBuild(const QString& endpoint);
};

// What start-up needs of an error-reporting client: an initialisation that
// calls the given runner, which runs the program.
class ErrorReportingClient {
 public:
  using Runner = std::function<QCoro::Task<>()>;

  virtual ~ErrorReportingClient() = default;
  virtual QCoro::Task<> init(ErrorReportingOptions options, Runner runner) = 0;
  // One error, with the stack when known and the key it is grouped under.
  virtual void report(const QString& error, const QString& stack, const QString& key) = 0;
};

// Keeps reports in a log file of its own, beside the database: nothing
// leaves the machine. A report holds its time, the release, its key and
// the error's first line, never record contents or credentials.
class LocalErrorLog : public ErrorReportingClient {
 public:
  // The log is capped, so that a fault repeating for months stays small.
  static constexpr qint64 kMaxBytes = 1 << 20;

  explicit LocalErrorLog(QString path) : path_(std::move(path)) {}

  // Runs the runner at once: there is nothing to wait for.
  QCoro::Task<> init(ErrorReportingOptions options, Runner runner) override;
  void report(const QString& error, const QString& stack, const QString& key) override;

  const QString& path() const { return path_; }
  // "errors.log" in the database's folder.
  static QString besideDatabase(const QString& databasePath);

 private:
  QString path_;
  QString release_;
};

// The program's first steps: starts error reporting and runs the program
// from the client's runner, or without reporting when the client has not
// called it within the limit. Either way the program runs exactly once.
class ErrorReportingStart : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kInitLimit{20'000};

  ErrorReportingStart(ErrorReportingClient& client, ErrorReportingOptions options,
                      ErrorReportingClient::Runner run, QObject* parent = nullptr);

  void start();
  bool runnerStarted() const { return runnerStarted_; }
  bool initTimedOut() const { return initTimedOut_; }

 private:
  QCoro::Task<> runner();
  QCoro::Task<> runOnce();
  QCoro::Task<> initialise();
  void settle(bool timedOut);

  ErrorReportingClient& client_;
  ErrorReportingOptions options_;
  ErrorReportingClient::Runner run_;
  QTimer limit_;
  bool runnerStarted_ = false;
  bool initTimedOut_ = false;
  bool settled_ = false;
  bool ran_ = false;
};

}  // namespace lumenfold
