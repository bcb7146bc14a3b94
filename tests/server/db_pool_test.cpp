#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>

#include "db_pool.h"
#include "pg_cluster.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

TEST(DbPoolTest, JobsOfOneKeyRunInTurnWhileOtherKeysRunBesideThem) {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << cluster.error().toStdString();
  cluster.createDatabase("pool");
  server::ServerConfig config;
  config.database = cluster.conninfo("pool");
  config.passwordOpsLimit = 1;
  config.passwordMemLimit = 8192;

  constexpr int kInTurn = 40;
  std::mutex mutex;
  std::condition_variable finished;
  int done = 0;
  std::vector<int> order;
  int running = 0;
  int mostAtOnce = 0;
  std::promise<void> otherStarted;
  std::shared_future<void> other = otherStarted.get_future().share();
  bool sawOther = false;
  const auto finish = [&] {
    std::lock_guard lock(mutex);
    ++done;
    finished.notify_all();
  };
  server::DbPool pool(3, config, {});
  for (int i = 0; i < kInTurn; ++i) {
    pool.run(QStringLiteral("ann"), [&, i](server::DbSession& session) {
      {
        std::lock_guard lock(mutex);
        mostAtOnce = std::max(mostAtOnce, ++running);
      }
      session.db.exec("SELECT 1");
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
        --running;
      }
      finish();
    });
  }
  // Bea's job waits for Cid's, handed over after it: only side by side do both end.
  pool.run(QStringLiteral("bea"), [&](server::DbSession&) {
    sawOther = other.wait_for(30s) == std::future_status::ready;
    finish();
  });
  pool.run(QStringLiteral("cid"), [&](server::DbSession&) {
    otherStarted.set_value();
    finish();
  });
  std::unique_lock lock(mutex);
  ASSERT_TRUE(finished.wait_for(lock, 60s, [&] { return done == kInTurn + 2; }));
  EXPECT_TRUE(sawOther);
  EXPECT_EQ(mostAtOnce, 1);
  std::vector<int> expected(kInTurn);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace lumenfold::test
