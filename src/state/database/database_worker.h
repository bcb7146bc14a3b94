#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace lumenfold {

namespace detail {

// Awaits a QFuture and hands its result over by move. The watcher is made
// on the awaiting thread, so the coroutine resumes there. It belongs to the
// awaiting coroutine: when that coroutine's frame goes before the future
// finishes, the watcher goes with it, and nothing resumes a frame that is
// no more.
template <typename T>
class FutureResult {
 public:
  explicit FutureResult(QFuture<T> future) : future_(std::move(future)) {}
  // The compiler may await a copy; a copy watches on its own.
  FutureResult(const FutureResult& other) : future_(other.future_) {}
  FutureResult& operator=(const FutureResult&) = delete;
  ~FutureResult() {
    QFutureWatcher<T>* watcher = std::exchange(watcher_, nullptr);
    if (!watcher) return;
    QObject::disconnect(watcher, nullptr, nullptr, nullptr);
    watcher->deleteLater();
  }

  bool await_ready() const { return future_.isFinished(); }
  void await_suspend(std::coroutine_handle<> awaiting) {
    watcher_ = new QFutureWatcher<T>();
    // Once: a future that finishes while the watcher is being set up can
    // be reported finished twice, and the second would resume a frame that
    // the first one let run to its end.
    QObject::connect(
        watcher_, &QFutureWatcherBase::finished, watcher_,
        [this, awaiting]() {
          std::exchange(watcher_, nullptr)->deleteLater();
          awaiting.resume();
        },
        Qt::SingleShotConnection);
    watcher_->setFuture(future_);
  }
  T await_resume() {
    // Rethrows what the job threw.
    if constexpr (std::is_void_v<T>) {
      future_.waitForFinished();
    } else {
      return future_.takeResult();
    }
  }

 private:
  QFuture<T> future_;
  QFutureWatcher<T>* watcher_ = nullptr;
};

}  // namespace detail

// Owns the one thread on which every database statement runs. `run` queues a
// job there and completes back on the calling thread; jobs run one after
// another in the order they were queued.
class DatabaseWorker {
 public:
  DatabaseWorker();
  // Finishes the queued jobs, then stops the thread.
  ~DatabaseWorker();
  DatabaseWorker(const DatabaseWorker&) = delete;
  DatabaseWorker& operator=(const DatabaseWorker&) = delete;

  //
  // GCC 12 destroys a temporary with a destructor that sits in a co_await
  // operand twice. `job` is therefore taken by reference and moved out before
  // the first suspension, and a caller whose job captures anything with a
  // destructor (a QString, a shared_ptr) names the job before awaiting:
  //   auto job = [path] { ... };
  //   co_await worker.run(std::move(job));
  template <typename F>
  QCoro::Task<std::invoke_result_t<std::decay_t<F>&>> run(F&& job) {
    using R = std::invoke_result_t<std::decay_t<F>&>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> future = promise->future();
    promise->start();
    post([promise, job = std::decay_t<F>(std::forward<F>(job))]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          job();
        } else {
          promise->addResult(job());
        }
      } catch (...) {
        promise->setException(std::current_exception());
      }
      promise->finish();
    });
    detail::FutureResult<R> result(std::move(future));
    if constexpr (std::is_void_v<R>) {
      co_await result;
    } else {
      co_return co_await result;
    }
  }

  // The worker's thread, for checks that code runs where it should.
  const QThread* thread() const { return &thread_; }

 private:
  template <typename Job>
  void post(Job&& job) {
    QMetaObject::invokeMethod(context_, std::forward<Job>(job), Qt::QueuedConnection);
  }

  QThread thread_;
  QObject* context_;  // lives on thread_; the receiver of queued jobs
};

}  // namespace lumenfold
