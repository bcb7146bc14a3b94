#include "state/database/database_worker.h"

namespace lumenfold {

DatabaseWorker::DatabaseWorker() : context_(new QObject) {
  thread_.setObjectName(QStringLiteral("database"));
  context_->moveToThread(&thread_);
  thread_.start();
}

DatabaseWorker::~DatabaseWorker() {
  // Queued jobs run in order, so once this no-op has run every earlier job
  // has finished and none still uses the connection.
  QMetaObject::invokeMethod(context_, [] {}, Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  delete context_;
}

}  // namespace lumenfold
