#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "widgets/kit/share_session.h"

namespace lumenfold {

class Chapter;
class Event;
class Task;

// How a call of the sharing service ended. Callers decide by this, never
// by the wording of the error text.
enum class SharingStatus {
  ok,
  // No account uses the address.
  unknownAccount,
  failed,
};

struct SharingResult {
  SharingStatus status = SharingStatus::failed;
  // The share made, for shareTask, shareEvent and shareChapter.
  QString shareId{};
  // The service's own sentence when it refused.
  std::optional<QString> error{};

  bool ok() const { return status == SharingStatus::ok; }
};

// What sharing tasks with a person asks of the signed-in cloud services.
class TaskSharing {
 public:
  virtual ~TaskSharing() = default;

  // Whether an account uses the address.
  virtual QCoro::Task<SharingResult> lookUpAccount(QString email) = 0;
  // Makes the task a share of its own.
  virtual QCoro::Task<SharingResult> shareTask(std::shared_ptr<Task> task) = 0;
  // Invites the address into the share under the default role.
  virtual QCoro::Task<SharingResult> addMemberByEmail(QString shareId, QString email) = 0;
  // Completes when the manage-share dialog closes.
  virtual QCoro::Task<> showManageShareDialog(QWidget* context, QString shareId) = 0;
};

// What sharing an event asks of the signed-in cloud services.
class EventSharing {
 public:
  virtual ~EventSharing() = default;

  // Takes the event out of its series and makes it a share of its own;
  // refused for an event in a calendar.
  virtual QCoro::Task<SharingResult> shareEvent(std::shared_ptr<Event> event) = 0;
};

// What sharing a chapter asks of the signed-in cloud services.
class ChapterSharing {
 public:
  virtual ~ChapterSharing() = default;

  // Makes the chapter a share of its own; its tasks and goals stay out.
  virtual QCoro::Task<SharingResult> shareChapter(std::shared_ptr<Chapter> chapter) = 0;
};

// Makes `record` a share through `share` of the signed-in service and names
// the new share, owned by `owner`; none without the service or when it
// refused.
template <class Service, class Record>
QCoro::Task<std::optional<ShareHead>> createRecordShare(
    Service* sharing, QCoro::Task<SharingResult> (Service::*share)(std::shared_ptr<Record>),
    std::shared_ptr<Record> record, std::optional<QString> owner, QString kind) {
  if (!sharing) co_return std::nullopt;
  QCoro::Task<SharingResult> call = (sharing->*share)(std::move(record));
  const SharingResult result = co_await call;
  if (!result.ok()) co_return std::nullopt;
  co_return ShareHead{.id = result.shareId, .ownerUid = owner.value_or(QString()), .kind = kind};
}

}  // namespace lumenfold
