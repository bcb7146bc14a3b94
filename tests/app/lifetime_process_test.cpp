// The program as its own process: ended from outside, started twice on one
// database, started again after a crash.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/single_instance.h"
#include "state/app_state/app_state.h"
#include "state/database/app_database.h"
#include "state/database_test_support.h"

namespace lumenfold::test {
namespace {

constexpr int kStartLimitMs = 30000;

// One run of a program on the test's database, offscreen, its errors passed
// through to the test's own.
class Program {
 public:
  Program(const QString& program, const QStringList& arguments = {}) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The start-up update check asks a port where nothing listens.
    environment.insert(QStringLiteral("LUMENFOLD_MANIFEST_URL"),
                       QStringLiteral("http://127.0.0.1:9/download/latest.json"));
    // The program registers itself as the lumenfold: link handler there.
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       qEnvironmentVariable("APPDATA") + QStringLiteral("/xdg-data"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
  }
  ~Program() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished();
  }

  QProcess& process() { return process_; }
  qint64 pid() const { return process_.processId(); }

  // Whether the program printed `line` within the limit.
  bool waitForLine(const QString& line, int limitMs = kStartLimitMs) {
    const QDeadlineTimer deadline(limitMs);
    for (;;) {
      while (process_.canReadLine()) {
        if (QString::fromUtf8(process_.readLine()).trimmed() == line) return true;
      }
      if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(int(deadline.remainingTime()));
    }
  }

  // Whether it ended of itself with status 0 within the limit.
  bool endsWell(int limitMs = kStartLimitMs) {
    return process_.waitForFinished(limitMs) && process_.exitStatus() == QProcess::NormalExit &&
           process_.exitCode() == 0;
  }

 private:
  QProcess process_;
};

class LifetimeProcessTest : public ::testing::Test {
 protected:
  static QString lumenfold() { return QStringLiteral(LUMENFOLD_EXECUTABLE); }
  static QString driver() { return QStringLiteral(LUMENFOLD_LIFETIME_DRIVER); }

  QString dbPath() const { return AppDatabase::databasePath(); }

  // Whether the process with `pid` holds the database's lock within the limit.
  bool waitForLockHolder(qint64 pid) {
    return QTest::qWaitFor(
        [&] {
          qint64 holder = 0;
          return QLockFile(SingleInstance::lockPath(dbPath()))
                     .getLockInfo(&holder, nullptr, nullptr) &&
                 holder == pid;
        },
        kStartLimitMs);
  }

  QStringList taskNamesOnFile() {
    AppState app;
    EXPECT_FALSE(complete(app.load()));
    QStringList names;
    for (const auto& task : app.tasks()) names << task->name;
    names.sort();
    return names;
  }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
};

enum class Ending { TerminationSignal, WindowClose };

const char* nameOf(Ending ending) {
  return ending == Ending::TerminationSignal ? "TerminationSignal" : "WindowClose";
}
void PrintTo(Ending ending, std::ostream* os) { *os << nameOf(ending); }

class EndedAfterAnEdit : public LifetimeProcessTest,
                         public ::testing::WithParamInterface<Ending> {};

// The edit waits 600 ms for its save; the end comes at once.
TEST_P(EndedAfterAnEdit, KeepsTheEdit) {
  Program run(driver());
  ASSERT_TRUE(run.waitForLine(QStringLiteral("edited")));
  if (GetParam() == Ending::TerminationSignal) {
    run.process().terminate();
  } else {
    run.process().write("close\n");
  }
  EXPECT_TRUE(run.endsWell());
  EXPECT_EQ(taskNamesOnFile(), QStringList{"Written at the end"});
}

INSTANTIATE_TEST_SUITE_P(Endings, EndedAfterAnEdit,
                         ::testing::Values(Ending::TerminationSignal, Ending::WindowClose),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           return std::string(nameOf(info.param));
                         });

TEST_F(LifetimeProcessTest, TwoCopiesOnOneDatabaseLeaveOneRunningAndLoseNothing) {
  {
    AppState app;
    ASSERT_FALSE(complete(app.load()));
    for (const char* name : {"One", "Two", "Three"}) app.addTask(QString::fromLatin1(name));
    complete(app.flush());
  }
  Program first(lumenfold());
  ASSERT_TRUE(waitForLockHolder(first.pid()));

  Program second(lumenfold());
  EXPECT_TRUE(second.endsWell());
  EXPECT_EQ(first.process().state(), QProcess::Running);

  first.process().terminate();
  EXPECT_TRUE(first.endsWell());
  EXPECT_EQ(taskNamesOnFile(), (QStringList{"One", "Three", "Two"}));
}

TEST_F(LifetimeProcessTest, ASecondStartHandsItsArgumentsToTheRunningWindow) {
  Program running(driver());
  ASSERT_TRUE(running.waitForLine(QStringLiteral("edited")));

  Program second(lumenfold(), {QStringLiteral("open"), QStringLiteral("lumenfold://task/42")});
  EXPECT_TRUE(second.endsWell());
  EXPECT_TRUE(running.waitForLine(QStringLiteral("arguments: open lumenfold://task/42")));
  EXPECT_EQ(running.process().state(), QProcess::Running);
}

// A crash leaves the lock file and the socket behind.
TEST_F(LifetimeProcessTest, AStartAfterACrashTakesTheLockOver) {
  Program crashed(lumenfold());
  ASSERT_TRUE(waitForLockHolder(crashed.pid()));
  crashed.process().kill();
  ASSERT_TRUE(crashed.process().waitForFinished());
  ASSERT_TRUE(QFileInfo::exists(SingleInstance::lockPath(dbPath())));

  Program next(lumenfold());
  ASSERT_TRUE(waitForLockHolder(next.pid()));
  Program later(lumenfold());
  EXPECT_TRUE(later.endsWell()) << "the new copy answers on the socket";
  EXPECT_EQ(next.process().state(), QProcess::Running);
}

}  // namespace
}  // namespace lumenfold::test
