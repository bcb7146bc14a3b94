#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numeric>

#include "db_pool.h"
#include "pg_cluster.h"
#include "schema.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

// Right after a user's first push of thousands of documents, before any
// analyse, a page of the collection in server-time order still walks the
// time index rather than fetching and sorting the whole collection; also
// once the connection came back.
TEST(DbPoolTest, APageReadWalksTheTimeIndexBeforeTheStatisticsKnowTheRows) {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << cluster.error().toStdString();
  cluster.createDatabase("plans");
  server::ServerConfig config;
  config.database = cluster.conninfo("plans");
  server::DbSession session(config, [] { return qint64(1'800'000'000); });
  server::ensureSchema(session.db);
  session.db.exec(
      "INSERT INTO docs_users (parent, id, data, seq, committed_at)"
      " SELECT 'users/u/tasks', 't' || n, jsonb_build_object('serverUpdatedAt',"
      " jsonb_build_object('$timestamp', jsonb_build_object('seconds', 1800000000 + n / 450,"
      " 'nanoseconds', 0))), n, now() FROM generate_series(1, 20000) AS n");
  const auto plan = [&session] {
    const server::PgResult r = session.db.exec(
        "EXPLAIN SELECT id, data::text, seq FROM docs_users WHERE parent = $1 AND NOT removed"
        " AND data->'serverUpdatedAt' IS NOT NULL AND data->'serverUpdatedAt' > $2::jsonb"
        " ORDER BY data->'serverUpdatedAt', id LIMIT 500",
        {server::param(QByteArray("users/u/tasks")),
         server::param(QByteArray(R"({"$timestamp": {"seconds": 1, "nanoseconds": 0}})"))});
    QByteArray text;
    for (int i = 0; i < r.rows(); ++i) text += r.bytes(i, 0) + '\n';
    return text;
  };
  EXPECT_FALSE(plan().contains("Sort")) << plan().toStdString();
  session.db.reset();
  EXPECT_FALSE(plan().contains("Sort")) << plan().toStdString();
}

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

// One session: Ann's batch gives way after each part to one job of another
// account, Bea's and then Cid's, which were handed over while it ran. Ann's
// own later job still waits for her batch, and a job run this way does not
// give way itself.
TEST(DbPoolTest, ALongJobGivesWayBetweenItsPartsWhileEverySessionIsBusy) {
  PgCluster& cluster = PgCluster::shared();
  if (!cluster.ok()) GTEST_SKIP() << cluster.error().toStdString();
  cluster.createDatabase("fair");
  server::ServerConfig config;
  config.database = cluster.conninfo("fair");
  server::DbPool pool(1, config, {});
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> log;
  const auto note = [&](const std::string& what) {
    std::lock_guard lock(mutex);
    log.push_back(what);
    changed.notify_all();
  };
  std::promise<void> handedOver;
  std::shared_future<void> others = handedOver.get_future().share();
  pool.run(QStringLiteral("ann"), [&](server::DbSession& session) {
    others.wait();
    for (int part = 1; part <= 3; ++part) {
      session.db.exec("SELECT 1");
      note("ann " + std::to_string(part));
      server::DbPool::giveWay();
    }
  });
  pool.run(QStringLiteral("ann"), [&](server::DbSession&) { note("ann later"); });
  pool.run(QStringLiteral("bea"), [&](server::DbSession&) {
    note("bea");
    server::DbPool::giveWay();
  });
  pool.run(QStringLiteral("cid"), [&](server::DbSession&) { note("cid"); });
  handedOver.set_value();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return log.size() == 6; }));
  EXPECT_EQ(log, (std::vector<std::string>{"ann 1", "bea", "ann 2", "cid", "ann 3", "ann later"}));
}

}  // namespace
}  // namespace lumenfold::test
