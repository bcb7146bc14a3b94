/*
 * Checks that the program is started exactly once, whether the error reporting client calls its
 * runner in time, calls it late or fails to start, and that the local log writes one line per
 * report. ScriptedClient decides when the runner is called and when init ends, and Program counts
 * the runs and stays open until its completion is set. The tests fire the limit by hand through
 * fireLimit, so none of them waits for real time to pass.
 */
#include "state/diagnostics/error_reporting.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "state/database_test_support.h"
#include "state/sync/sync_completion.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

// A client that calls its runner only when told to, or fails its start.
class ScriptedClient : public ErrorReportingClient {
 public:
  // The runner is stored before the failure check and before the first wait, so callRunner works
  // as soon as init has been entered. With callAtOnce, init also stays suspended for as long as
  // the program runs.
  QCoro::Task<> init(ErrorReportingOptions options, Runner runner) override {
    seen = options;
    runner_ = runner;
    if (fail) throw std::runtime_error("no transport");
    if (callAtOnce) co_await runner();
    co_await waitFor(initDone);
  }
  void report(const QString&, const QString&, const QString&) override {}

  QCoro::Task<> callRunner() { return runner_(); }

  bool callAtOnce = false;
  bool fail = false;
  ErrorReportingOptions seen;
  std::shared_ptr<SyncCompletion> initDone = std::make_shared<SyncCompletion>();

 private:
  Runner runner_;
};

struct Program {
  int runs = 0;
  // The program itself may take longer than the limit.
  std::shared_ptr<SyncCompletion> running = std::make_shared<SyncCompletion>();
  ErrorReportingClient::Runner runner() {
    // Not a coroutine itself, so the count rises when the runner is called and not when its task
    // is awaited. It captures this, so the Program must outlive the start object that holds the
    // runner.
    return [this]() -> QCoro::Task<> {
      ++runs;
      return waitFor(running);
    };
  }
};

bool fireLimit(ErrorReportingStart& start) {
  return fireTimer(start, QStringLiteral("errorReportingLimit"), ErrorReportingStart::kInitLimit);
}

TEST(ErrorReportingStart, AClientInTimeRunsTheProgramOnceEvenIfTheProgramOutlastsTheLimit) {
  ScriptedClient client;
  client.callAtOnce = true;
  Program program;
  ErrorReportingStart start(client, ErrorReportingOptions::forThisBuild(QStringLiteral("file:///x")),
                            program.runner());
  start.start();
  EXPECT_EQ(program.runs, 1);
  EXPECT_TRUE(start.runnerStarted());
  EXPECT_TRUE(client.seen.release.startsWith(QStringLiteral("lumenfold@")));
  EXPECT_EQ(client.seen.environment, "production");
  EXPECT_EQ(client.seen.tracesSampleRate, 0);
  // The program still runs when the limit passes: no second run.
  ASSERT_TRUE(fireLimit(start));
  // Init is still waiting for the open program, so the limit counts as passed although the runner
  // was called in time.
  EXPECT_TRUE(start.initTimedOut());
  EXPECT_EQ(program.runs, 1);
  program.running->complete();
  client.initDone->complete();
  QCoreApplication::processEvents();
  EXPECT_EQ(program.runs, 1);
}

TEST(ErrorReportingStart, AClientLateByTheLimitFindsTheProgramAlreadyRunning) {
  ScriptedClient client;
  Program program;
  ErrorReportingStart start(client, {}, program.runner());
  start.start();
  EXPECT_EQ(program.runs, 0) << "waits for the client";
  ASSERT_TRUE(fireLimit(start));
  EXPECT_EQ(program.runs, 1);
  // runnerStarted follows the client's call and not the program, which the limit has already
  // started.
  EXPECT_FALSE(start.runnerStarted());
  // The late runner call does nothing.
  complete(client.callRunner());
  // The late call finished while program.running was still open, so it did not wait for the
  // program.
  EXPECT_TRUE(start.runnerStarted());
  EXPECT_EQ(program.runs, 1);
  program.running->complete();
  client.initDone->complete();
}

TEST(ErrorReportingStart, AClientThatFailsToStartStillLetsTheProgramRunOnce) {
  ScriptedClient client;
  client.fail = true;
  Program program;
  ErrorReportingStart start(client, {}, program.runner());
  start.start();
  QCoreApplication::processEvents();
  EXPECT_EQ(program.runs, 1);
  EXPECT_FALSE(fireTimer(start, QStringLiteral("errorReportingLimit"), ErrorReportingStart::kInitLimit))
      << "the limit is off once settled";
  EXPECT_EQ(program.runs, 1);
  program.running->complete();
}

TEST(LocalErrorLog, KeepsOneLinePerReportBesideTheDatabaseAndRunsTheRunnerAtOnce) {
  QTemporaryDir dir;
  // The test does not create the planner folder, so opening the file below also shows that the log
  // made it.
  const QString path = LocalErrorLog::besideDatabase(dir.filePath(QStringLiteral("planner/planner.db")));
  EXPECT_EQ(path, dir.filePath(QStringLiteral("planner/errors.log")));
  LocalErrorLog log(path);
  bool ran = false;
  complete(log.init(ErrorReportingOptions::forThisBuild({}), [&ran]() -> QCoro::Task<> {
    ran = true;
    co_return;
  }));
  EXPECT_TRUE(ran);
  // The line break would split one report in two; the count of 2 and the last field show that only
  // the first line is kept.
  log.report(QStringLiteral("pull failed: unavailable\nsecond line"), QStringLiteral("stack"),
             QStringLiteral("sync/tasks"));
  log.report(QStringLiteral("push failed"), {}, QStringLiteral("sync/events"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 2);
  const QStringList fields = lines[0].split(QLatin1Char('\t'));
  ASSERT_EQ(fields.size(), 4);
  EXPECT_TRUE(fields[1].startsWith(QStringLiteral("lumenfold@")));
  EXPECT_EQ(fields[2], "sync/tasks");
  EXPECT_EQ(fields[3], "pull failed: unavailable");
  EXPECT_EQ(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
}

}  // namespace
}  // namespace lumenfold::test
