/*
 * Gives tests short builders that plant records straight in an AppState's stores, bypassing the
 * model's own operations, and a helper that lets queued calls run. Each builder makes a shared
 * record, adds it to the matching store and returns the same pointer, so a test can go on changing
 * or checking the very record it planted.
 */
#pragma once

#include <QCoreApplication>
#include <QStringList>
#include <memory>

#include "models/app_user.h"
#include "models/calendar.h"
#include "models/canvas.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "models/weather_record.h"
#include "state/app_state/app_state.h"

namespace lumenfold::test {

// Records put straight into an application model's stores, untouched.
struct ModelRecords {
  // Held by reference, so the model must outlive this struct; a fixture that owns both has to
  // declare the model first.
  AppState& app;

  std::shared_ptr<Task> task(const QString& id, TaskInit init = {}) {
    auto t = std::make_shared<Task>(id, id, 30, std::move(init));
    app.taskStore().add(t);
    return t;
  }
  std::shared_ptr<Event> event(const QString& id, DateTime start, EventInit init = {}) {
    auto e = std::make_shared<Event>(id, id, start, 60, std::move(init));
    app.eventStore().add(e);
    return e;
  }
  std::shared_ptr<Goal> goal(const QString& id, Goal::Args args = {}) {
    args.id = id;
    // A given name is kept; without one the id doubles as the name, as it does for the other
    // records.
    if (args.name.isEmpty()) args.name = id;
    auto g = std::make_shared<Goal>(std::move(args));
    app.goalStore().add(g);
    return g;
  }
  std::shared_ptr<Canvas> canvas(const QString& id, std::optional<QString> parentGoalId = {}) {
    auto c = std::make_shared<Canvas>(
        Canvas::Args{.id = id, .name = id, .parentGoalId = std::move(parentGoalId)});
    app.canvasStore().add(c);
    return c;
  }
  std::shared_ptr<Tag> tag(const QString& id, TagKind kind = TagKind::Label,
                           std::optional<QString> originGoalId = {}) {
    auto t = std::make_shared<Tag>(
        Tag::Args{.id = id, .kind = kind, .name = id, .originGoalId = std::move(originGoalId)});
    app.tagStore().add(t);
    return t;
  }
  std::shared_ptr<Chapter> chapter(const QString& id) {
    // Fixed local dates, so a test that sets its own time zone must do so before this call.
    auto c = std::make_shared<Chapter>(id, id, QString(), DateTime::local(2026, 3, 1),
                                       DateTime::local(2026, 3, 9));
    app.chapterStore().add(c);
    return c;
  }
};

// Runs the queued calls waiting on the event loop.
inline void runQueued() { QCoreApplication::processEvents(); }

}  // namespace lumenfold::test
