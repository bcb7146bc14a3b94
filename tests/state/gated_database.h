/*
 * Lets a test hold database calls in flight and decide when they go on. The test and the
 * GatedDatabase share one Gate, so the test can still work it after handing the database over to
 * its owner. Each override first copies what it needs, then waits at the gate, and only then
 * forwards to the real AppDatabase. Because the wrapper may be destroyed during that wait, the
 * override looks at a shared flag before it touches any member again.
 */
#pragma once

#include <qcoro/qcorotask.h>

#include <QFuture>
#include <QPromise>
#include <memory>

#include "state/database/app_database.h"
#include "state/database/database_worker.h"

namespace lumenfold::test {

// While closed, every call on a GatedDatabase waits for it to open.
class Gate {
 public:
  // A promise that is present means closed, and a null one means open. Each closing makes a new
  // promise, because a finished one cannot hold anybody back again.
  void close() {
    promise_ = std::make_shared<QPromise<void>>();
    promise_->start();
  }
  // Finishing the promise releases all the calls waiting on its future at once. Opening a gate
  // that is already open does nothing.
  void open() {
    if (!promise_) return;
    promise_->finish();
    promise_.reset();
  }
  // An open gate gives a future that is already finished. Asking here does not count as an
  // arrival.
  QFuture<void> future() const {
    return promise_ ? promise_->future() : QtFuture::makeReadyFuture();
  }
  // A call comes to the gate; counted while the gate is closed.
  QFuture<void> arrive() {
    // The count only grows: after two calls were held and the gate has opened, held() still
    // answers 2. It tells how many calls were ever stopped, not how many are waiting now.
    if (promise_) ++held_;
    return future();
  }
  int held() const { return held_; }

 private:
  std::shared_ptr<QPromise<void>> promise_;
  int held_ = 0;
};

// Done once the gate is open.
inline QCoro::Task<> pass(const std::shared_ptr<Gate>& gateArgument) {
  // The arrival is registered before the first suspension, and the gate reference is not used
  // after it, so it need not outlive the wait.
  detail::FutureResult<void> wait(gateArgument->arrive());
  co_await wait;
}

// The real file behind a gate. A call that passes the gate after the
// database was destroyed answers as an empty file would, as a job the
// worker finished on the way out does, without reaching the file.
class GatedDatabase : public RecordDatabase {
 public:
  GatedDatabase(std::unique_ptr<AppDatabase> real, std::shared_ptr<Gate> gate)
      : real_(std::move(real)), gate_(std::move(gate)) {}
  // Running coroutines hold their own pointer to this flag, so they can see the change after the
  // object is gone.
  ~GatedDatabase() override { *alive_ = false; }

  QCoro::Task<LoadedRecords> loadAll(const QString& ownerArgument) override {
    // The caller's argument may be gone once this coroutine has suspended, so a copy is kept in
    // the coroutine frame. The other overrides with arguments do the same.
    const QString owner = ownerArgument;
    // Copied before the wait for a different reason: afterwards this object may no longer exist,
    // and then alive_ could not be read through it.
    const auto alive = alive_;
    co_await pass(gate_);
    // Has to come between the wait and the use of real_, which is a member and dies with the
    // wrapper.
    if (!*alive) co_return LoadedRecords{};
    co_return co_await real_->loadAll(owner);
  }
  QCoro::Task<LoadedUsers> loadUsers() override {
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return LoadedUsers{};
    co_return co_await real_->loadUsers();
  }
  QCoro::Task<> saveChanges(const QString& ownerArgument, const RecordLists& recordsArgument,
                            const RemovedIds& removedArgument) override {
    const QString owner = ownerArgument;
    const RecordLists records = recordsArgument;
    const RemovedIds removed = removedArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    // The write is dropped without an error, so the caller sees a normal completion although
    // nothing was stored.
    if (!*alive) co_return;
    co_await real_->saveChanges(owner, records, removed);
  }
  QCoro::Task<> saveAll(const QString& ownerArgument, const RecordLists& recordsArgument,
                        const std::vector<SkippedRow>& keepArgument) override {
    const QString owner = ownerArgument;
    const RecordLists records = recordsArgument;
    const std::vector<SkippedRow> keep = keepArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return;
    co_await real_->saveAll(owner, records, keep);
  }
  QCoro::Task<> saveUsers(const std::vector<std::shared_ptr<AppUser>>& usersArgument,
                          const std::vector<SkippedRow>& keepArgument) override {
    // Copies the pointers and not the users, so a change made to a user while the call is held
    // will be seen by the save.
    const std::vector<std::shared_ptr<AppUser>> users = usersArgument;
    const std::vector<SkippedRow> keep = keepArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return;
    co_await real_->saveUsers(users, keep);
  }
  QCoro::Task<> deleteOwnRows(const QString& ownerArgument) override {
    const QString owner = ownerArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return;
    co_await real_->deleteOwnRows(owner);
  }
  QCoro::Task<> clearLocalCache() override {
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return;
    co_await real_->clearLocalCache();
  }
  QCoro::Task<> setMeta(const QString& keyArgument, const QString& valueArgument) override {
    const QString key = keyArgument;
    const QString value = valueArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return;
    co_await real_->setMeta(key, value);
  }
  QCoro::Task<> deleteMetaWithPrefixes(const QStringList& prefixesArgument) override {
    const QStringList prefixes = prefixesArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    if (!*alive) co_return;
    co_await real_->deleteMetaWithPrefixes(prefixes);
  }
  QCoro::Task<std::optional<QString>> getMeta(const QString& keyArgument) override {
    const QString key = keyArgument;
    const auto alive = alive_;
    co_await pass(gate_);
    // Reads as a key without a value.
    if (!*alive) co_return std::nullopt;
    co_return co_await real_->getMeta(key);
  }

  // An opener for PersistenceCoordinator::setOpener.
  static QCoro::Task<std::unique_ptr<RecordDatabase>> open(
      const std::shared_ptr<Gate>& gateArgument) {
    // Opening the real file may suspend, so the gate is held by value across it.
    const std::shared_ptr<Gate> gate = gateArgument;
    // The opening itself does not wait at the gate. Only calls on the finished database do.
    std::unique_ptr<AppDatabase> real = co_await AppDatabase::open();
    co_return std::make_unique<GatedDatabase>(std::move(real), gate);
  }

 private:
  std::unique_ptr<AppDatabase> real_;
  std::shared_ptr<Gate> gate_;
  // Kept on the heap and shared, so that it lives as long as the last held call.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace lumenfold::test
