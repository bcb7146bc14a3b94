#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "../database_test_support.h"
#include "../gated_database.h"
#include "app_state_fixture.h"
#include "state/persistence_coordinator.h"

namespace lumenfold::test {
namespace {

// An operation of the model that waits on the database at least once.
struct PendingCase {
  const char* name;
  // Runs with the gate still open, after the load unless `duringLoad`.
  std::function<void(AppState&)> prepare;
  std::function<QCoro::Task<>(AppState&)> start;
  bool duringLoad = false;
};

void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }

class AppStateLifetimeTest : public ::testing::TestWithParam<PendingCase> {
 protected:
  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
};

QCoro::Task<> loadOnly(AppState& app) { co_await app.load(); }

// The model goes while the operation waits; when the database answers
// afterwards, the operation must stop instead of reaching into the freed
// model. A fault shows as a crash or, in a sanitizer or valgrind run, as a
// use after free.
TEST_P(AppStateLifetimeTest, DestroyedWhileAnOperationWaitsIsSafe) {
  const PendingCase& c = GetParam();
  const auto gate = std::make_shared<Gate>();
  auto app = std::make_unique<AppState>();
  app->persistence().setOpener([gate] { return GatedDatabase::open(gate); });
  if (!c.duringLoad) complete(app->load());
  if (c.prepare) c.prepare(*app);
  gate->close();
  QCoro::Task<> pending = c.start(*app);
  ASSERT_TRUE(QTest::qWaitFor([&] { return gate->held() > 0; }, 5000))
      << "the operation did not wait on the database";
  ASSERT_FALSE(pending.isReady());

  app.reset();
  gate->open();
  EXPECT_TRUE(QTest::qWaitFor([&] { return pending.isReady(); }, 5000));
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AppStateLifetimeTest,
    ::testing::Values(
        PendingCase{.name = "Load", .start = loadOnly, .duringLoad = true},
        PendingCase{
            .name = "SwitchUser",
            .prepare = [](AppState& app) { app.createUser(QStringLiteral("Other")); },
            .start = [](AppState& app) { return app.switchUser(app.users().users[1]->id); }},
        PendingCase{.name = "DeleteUser",
                    .prepare = [](AppState& app) { app.createUser(QStringLiteral("Other")); },
                    .start = [](AppState& app) { return app.deleteUser(app.currentUser()); }},
        PendingCase{.name = "LinkLocalDataToAccount",
                    .prepare = [](AppState& app) { app.addTask(QStringLiteral("mine")); },
                    .start =
                        [](AppState& app) {
                          return app.linkLocalDataToAccount(QStringLiteral("account"));
                        }},
        PendingCase{.name = "SignOutCleanup",
                    .start = [](AppState& app) { return app.clearLocalDataForSignOut(); }},
        PendingCase{.name = "ProjectHeal",
                    .start = [](AppState& app) { return app.reloadProjectHeal(); }},
        PendingCase{.name = "MergeDurationSetting",
                    .start = [](AppState& app) { return app.setMergeDurationOnDrop(true); }}),
    [](const ::testing::TestParamInfo<PendingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumenfold::test
