#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "accounts.h"
#include "documents.h"
#include "pg.h"

namespace lumenfold::server {

// One database connection and the server's objects over it.
struct DbSession {
  // Every read of documents walks one collection's index in its order, a
  // page at a time. Planned on statistics that lag behind (a user's first
  // push of thousands of documents, not yet analysed), a bitmap scan would
  // fetch and sort the whole collection for every page instead.
  static constexpr const char* kOptions = "-c enable_bitmapscan=off";

  DbSession(const ServerConfig& config, Accounts::Clock clock)
      : db(config.database, kOptions), accounts(db, config, std::move(clock)), documents(db, config) {}
  PgConnection db;
  Accounts accounts;
  Documents documents;
};

// A few sessions, each on a thread of its own, running the jobs handed to
// them. Jobs of one key run one after another in the order given; jobs of
// different keys run side by side.
class DbPool {
 public:
  using Job = std::function<void(DbSession&)>;

  // Connects every session at once, so a bad configuration fails at start.
  DbPool(int size, const ServerConfig& config, Accounts::Clock clock);
  // Finishes the jobs already running; those still waiting are dropped.
  ~DbPool();
  DbPool(const DbPool&) = delete;
  DbPool& operator=(const DbPool&) = delete;

  // An empty key orders the job after nothing.
  void run(const QString& key, Job job);

  // The session of the pool thread calling, or null off the pool.
  static DbSession* current();
  // Between the parts of a long job, outside a transaction: while every
  // session is busy, the job that waits longest runs here first, so one
  // account's batch keeps nobody waiting for all of it. Does nothing off
  // the pool or inside a job run this way.
  static void giveWay();

 private:
  struct Keyed {
    QString key;
    Job job;
  };
  void work(DbSession& session);
  // The next job free to start; under the lock.
  Keyed take();
  // Runs a job taken, then frees its key; the lock is held around it.
  void runTaken(Keyed next, DbSession& session, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable wake_;
  // Jobs free to start, in order.
  std::deque<Keyed> ready_;
  // Per busy key, the jobs that wait for the one running.
  std::map<QString, std::deque<Job>> waiting_;
  bool stopping_ = false;
  // Threads waiting for a job.
  int idle_ = 0;
  std::vector<std::unique_ptr<DbSession>> sessions_;
  std::vector<std::thread> threads_;
};

}  // namespace lumenfold::server
