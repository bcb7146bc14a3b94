/*
 * Runs database jobs on a fixed set of threads, each bound to one session. A job enters through
 * run and lands in the ready queue, or behind the job that holds its key; work or giveWay takes it
 * out, and runTaken runs it and releases the key's next job. One mutex guards the queues, the stop
 * flag and the idle count, and is let go while a job runs.
 */
#include "db_pool.h"

#include <QtGlobal>

namespace lumenfold::server {
namespace {

thread_local DbSession* currentSession = nullptr;
thread_local DbPool* currentPool = nullptr;
thread_local bool givingWay = false;

}  // namespace

DbPool::DbPool(int size, const ServerConfig& config, Accounts::Clock clock) {
  for (int i = 0; i < std::max(1, size); ++i) {
    sessions_.push_back(std::make_unique<DbSession>(config, clock));
  }
  // Threads start once every session is connected, and keep plain pointers to sessions the pool
  // owns.
  for (auto& session : sessions_) threads_.emplace_back([this, s = session.get()] { work(*s); });
}

DbPool::~DbPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

DbSession* DbPool::current() { return currentSession; }

void DbPool::run(const QString& key, Job job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    if (!key.isEmpty()) {
      const auto busy = waiting_.find(key);
      if (busy != waiting_.end()) {
        busy->second.push_back(std::move(job));
        return;
      }
      // The empty entry marks the key as busy; runTaken erases it when nothing waits.
      waiting_[key];
    }
    ready_.push_back({key, std::move(job)});
  }
  wake_.notify_one();
}

void DbPool::work(DbSession& session) {
  currentSession = &session;
  currentPool = this;
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
    --idle_;
    if (stopping_) return;
    runTaken(take(), session, lock);
  }
}

void DbPool::giveWay() {
  DbPool* pool = currentPool;
  if (!pool || givingWay) return;
  std::unique_lock lock(pool->mutex_);
  if (pool->stopping_ || pool->idle_ > 0 || pool->ready_.empty()) return;
  givingWay = true;
  pool->runTaken(pool->take(), *currentSession, lock);
  givingWay = false;
}

DbPool::Keyed DbPool::take() {
  Keyed next = std::move(ready_.front());
  ready_.pop_front();
  return next;
}

void DbPool::runTaken(Keyed next, DbSession& session, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  try {
    next.job(session);
  } catch (const std::exception& e) {
    // A job answers its own failures; this one got away.
    qWarning("database job failed: %s", e.what());
  }
  // Dropped outside the lock: what it holds may take time to go.
  next.job = nullptr;
  lock.lock();
  if (next.key.isEmpty()) return;
  const auto waiting = waiting_.find(next.key);
  if (waiting->second.empty()) {
    waiting_.erase(waiting);
    return;
  }
  // The key's next job joins the end of the queue, so a key with many jobs lets others in between.
  ready_.push_back({next.key, std::move(waiting->second.front())});
  waiting->second.pop_front();
  wake_.notify_one();
}

}  // namespace lumenfold::server
