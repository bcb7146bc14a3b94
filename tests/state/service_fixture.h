#pragma once

#include <QSet>
#include <QStringList>
#include <memory>
#include <vector>

#include "core_fixture.h"
#include "models/canvas.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "state/services/tag_inheritance_service.h"
#include "state/services/task/task_service.h"
#include "util/date_time.h"

namespace lumenfold::test {

// The nine stores, tracker and undo service as the application wires them,
// with the tag inheritance and task services on top. Shares listed in
// `viewOnlyShares` may not be edited; `uid` is the current user.
struct ServiceFixture : CoreFixture {
  ServiceFixture()
      : CoreFixture({.canEditShare = [this](const std::optional<QString>& s) { return canEdit(s); },
                     .currentUid = [this] { return uid; },
                     .routeNotify = [this](const TouchList& l) { touches.push_back(l); }}) {}

  std::vector<TouchList> touches;
  QSet<QString> viewOnlyShares;
  QString uid = QStringLiteral("u1");

  TagInheritanceService tagInheritance{tracker, tags,     events,   tasks,
                                       goals,   canvases, chapters, templates};
  TaskService service{tracker,
                      tasks,
                      events,
                      goals,
                      tagInheritance,
                      [this] { return uid; },
                      [this](const std::optional<QString>& s) { return canEdit(s); }};

  bool canEdit(const std::optional<QString>& share) const {
    return !share || !viewOnlyShares.contains(*share);
  }

  // A task named after its id; `args` gives the other fields.
  std::shared_ptr<Task> task(const QString& id, Task::Args args = {}, int estimate = 30) {
    args.id = id;
    args.name = id;
    args.estimatedMinutes = estimate;
    auto t = std::make_shared<Task>(std::move(args));
    tasks.add(t);
    return t;
  }
  std::shared_ptr<Event> event(const QString& id, DateTime start, int minutes = 60,
                               Event::Args args = {}) {
    args.id = id;
    args.name = id;
    args.start = start;
    args.durationMinutes = minutes;
    auto e = std::make_shared<Event>(std::move(args));
    events.add(e);
    return e;
  }
  std::shared_ptr<Goal> goal(const QString& id, const QString& canvasId = QStringLiteral("c"),
                             QStringList dependencyIds = {}) {
    auto g = std::make_shared<Goal>(
        Goal::Args{.id = id, .canvasId = canvasId, .name = id, .dependencyIds = dependencyIds});
    goals.add(g);
    return g;
  }
  std::shared_ptr<Canvas> canvas(const QString& id, std::optional<QString> parentGoalId = {}) {
    auto c = std::make_shared<Canvas>(
        Canvas::Args{.id = id, .name = id, .parentGoalId = std::move(parentGoalId)});
    canvases.add(c);
    return c;
  }
  std::shared_ptr<Tag> tag(const QString& id, TagKind kind) {
    auto t = std::make_shared<Tag>(Tag::Args{.id = id, .kind = kind, .name = id});
    tags.add(t);
    return t;
  }

  // Ids of every record reported since the last clear, in order.
  QStringList touchedIds() const {
    QStringList ids;
    for (const auto& list : touches) {
      for (const auto& r : list) {
        if (const auto* e = dynamic_cast<const SyncEntity*>(r.get())) ids.append(e->recordId());
      }
    }
    return ids;
  }
  void clearTouches() { touches.clear(); }
};

// Local midnight of a calendar day.
inline DateTime day(int y, int m, int d) { return DateTime::local(y, m, d); }

}  // namespace lumenfold::test
