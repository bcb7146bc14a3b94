/*
 * Turns a canvas, task, event or chapter into a share owned by the signed-in account. The public
 * calls refuse what can't be shared, build a preview where the kind has one, and hand createShare
 * a callback that ties the record to the new share id. createShare saves the share's document
 * first, then lists and caches it, and only then runs the callback and starts the sync. A null
 * pointer answers both refusals and failures.
 */
#include <QUuid>

#include "models/canvas.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/shares/shares_service.h"

namespace lumenfold {

// A task without a due date gets no "dueDate" key at all, so whoever reads the preview must treat
// that key as optional.
Json SharesService::taskPreview(const Task& task) {
  Json preview{{"description", task.description.toStdString()},
               {"estimatedMinutes", task.estimatedMinutes}};
  if (task.dueDate) preview["dueDate"] = task.dueDate->toIso8601().toStdString();
  return preview;
}

Json SharesService::eventPreview(const Event& event) {
  // Converted to UTC so that the text names the same moment in every time zone: 09:00 at UTC+2 is
  // written as 07:00.
  Json preview{{"start", event.start.toUtc().toIso8601().toStdString()},
               {"durationMinutes", event.durationMinutes}};
  if (!event.location.isEmpty()) preview["location"] = event.location.toStdString();
  // Notes made only of blanks count as none and leave the key out.
  if (const QString notes = event.notes.trimmed(); !notes.isEmpty()) {
    preview["notes"] = notes.toStdString();
  }
  return preview;
}

// The start is written as it stands, without the UTC step of eventPreview. The chapter's `note`
// goes out under "notes", the same key events use.
Json SharesService::chapterPreview(const Chapter& chapter) {
  Json preview{{"start", chapter.startDate.toIso8601().toStdString()}};
  if (const QString note = chapter.note.trimmed(); !note.isEmpty()) {
    preview["notes"] = note.toStdString();
  }
  return preview;
}

// A canvas is shared under the kind "project" and carries no preview. The callback holds the
// canvas by shared pointer, so the record lives until the save has been answered.
QCoro::Task<SharesService::SharePtr> SharesService::shareCanvas(std::shared_ptr<Canvas> canvas) {
  AppState& app = deps_.app;
  auto running = createShare(
      [&app, canvas](const QString& id) { app.assignCanvasToShare(canvas, id); }, canvas->shareId,
      QStringLiteral("project"), canvas->name, std::nullopt);
  co_return co_await std::move(running);
}

QCoro::Task<SharesService::SharePtr> SharesService::shareTask(std::shared_ptr<Task> task) {
  // Checked before createShare looks at `busy_`, so the refusal's text is set even while another
  // operation runs.
  if (!AppState::shareableTask(*task)) {
    setError(task->parentId ? QStringLiteral("Subtasks share through their parent task.")
                            : QStringLiteral("Recurring tasks can't be shared."));
    co_return SharePtr();
  }
  AppState& app = deps_.app;
  auto running = createShare(
      [&app, task](const QString& id) { app.assignTaskToShare(task, id); }, task->shareId,
      QStringLiteral("task"), task->name, taskPreview(*task));
  co_return co_await std::move(running);
}

QCoro::Task<SharesService::SharePtr> SharesService::shareEvent(std::shared_ptr<Event> event) {
  if (!AppState::shareableEvent(*event)) {
    setError(QStringLiteral("Events in a calendar can't be shared — remove the event from the "
                            "calendar first (or flatten the calendar)."));
    co_return SharePtr();
  }
  AppState& app = deps_.app;
  auto running = createShare(
      [&app, event](const QString& id) {
        // Both steps wait for the share's document to be saved; a failed save leaves the event as
        // it was.
        app.detachEventForSharing(event);
        app.assignEventToShare(event, id);
      },
      event->shareId, QStringLiteral("event"), event->name, eventPreview(*event));
  co_return co_await std::move(running);
}

QCoro::Task<SharesService::SharePtr> SharesService::shareChapter(std::shared_ptr<Chapter> chapter) {
  AppState& app = deps_.app;
  auto running = createShare(
      [&app, chapter](const QString& id) { app.assignChapterToShare(chapter, id); },
      chapter->shareId, QStringLiteral("chapter"), chapter->name, chapterPreview(*chapter));
  co_return co_await std::move(running);
}

// Answers null without an error text when nobody is signed in or another operation runs. A record
// that already has a share id gets its listed share back instead of a second one, or null if that
// share isn't listed.
QCoro::Task<SharesService::SharePtr> SharesService::createShare(
    std::function<void(const QString&)> assign, std::optional<QString> recordShareId, QString kind,
    QString name, std::optional<Json> preview) {
  const QString uid = myUid();
  if (uid.isEmpty() || busy_) co_return SharePtr();
  if (recordShareId) co_return shareById(*recordShareId);
  auto running = guarded<SharePtr>(
      [this, uid, assign, kind, name, preview]() -> QCoro::Task<SharePtr> {
        auto head = std::make_shared<ShareHead>();
        head->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        head->name = name;
        head->ownerUid = uid;
        head->kind = kind;
        head->preview = preview;
        head->members = {{uid, QStringLiteral("owner")}};
        // A copy of the pointer, readable after the service itself is gone. Each await below is
        // followed by a look at it before any member is touched.
        const auto alive = alive_;
        co_await deps_.shares.saveShare(*head);
        if (!*alive) co_return SharePtr();
        // Marked before the next await, so that a server list requested before the save and
        // arriving during writeCache doesn't drop the share.
        fresh_.insert(head->id);
        std::vector<SharePtr> list = list_;
        list.push_back(head);
        replaceList(std::move(list));
        error_.reset();
        co_await writeCache();
        if (!*alive) co_return SharePtr();
        // The records change only once the share's document is written.
        assign(head->id);
        // The share is listed and the record assigned by now; the collections go in before the
        // sync starts.
        installCollections();
        startSync();
        co_return head;
      },
      QStringLiteral("Couldn't create the share — check your connection."), nullptr);
  co_return co_await std::move(running);
}

}  // namespace lumenfold
