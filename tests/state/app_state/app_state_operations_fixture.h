#pragma once

#include <QHash>
#include <QMap>
#include <QStringList>

#include "app_state_fixture.h"
#include "state/base/undo_service.h"
#include "support/test_support.h"

namespace lumenfold::test {

// A planner as loaded: a goal with one open task left, a batch of three
// with one completed, a prerequisite chain across two events, task and
// event series, shares (editable "team", view-only "viewer"), a batch of
// events, an archived task and an event of a subscribed feed. The clock
// stands at noon on Tuesday 2026-03-10.
struct OperationsFixture {
  ScopedTimeZone zone{"Europe/Berlin"};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  AppState app;
  ModelRecords make{app};

  static DateTime at(int day, int hour, int minute = 0) {
    return DateTime::local(2026, 3, day, hour, minute);
  }

  OperationsFixture() {
    app.users().uid = "me";
    app.setShareEditResolver([](const QString& id) { return id != "viewer"; });
    auto feed = std::make_shared<Calendar>(
        Calendar::Args{.id = "feed", .name = "Feed", .sourceUrl = "https://example.org/f.ics"});
    app.calendarStore().add(feed);

    make.goal("g");
    make.task("t1", {.goalId = "g"});
    make.task("t2", {.isCompleted = true, .goalId = "g"});
    make.task("a", {.eventIds = {"e1"}});
    make.task("sub", {.parentId = "a"});
    make.task("d", {.eventIds = {"e3"}, .dependencyIds = {"a"}});
    make.task("lone");
    make.task("arch", {.archived = true});
    make.task("b1", {.batchId = "B", .batchOrder = 0});
    make.task("b2", {.isCompleted = true, .batchId = "B", .batchOrder = 1, .batchGapBefore = 5});
    make.task("b3", {.batchId = "B", .batchOrder = 2, .batchGapBefore = 5});
    make.task("s1", {.sync = {.shareId = "team"}});
    make.task("v1", {.sync = {.shareId = "viewer"}});
    const Recurrence daily(RecurrenceFreq::daily);
    make.task("r1", {.assignedDate = at(10, 0), .recurrence = daily, .seriesId = "RS"});
    make.task("r2", {.assignedDate = at(11, 0), .recurrence = daily, .seriesId = "RS"});

    make.event("e1", at(10, 14), {.taskIds = {"a"}});
    make.event("e2", at(10, 16), {.isHard = true});
    make.event("e3", at(10, 18), {.taskIds = {"d"}});
    make.event("cur", at(10, 11, 30));
    make.event("sh", at(10, 20), {.sync = {.shareId = "team"}});
    make.event("vo", at(11, 9), {.sync = {.shareId = "viewer"}});
    make.event("cal", at(11, 10), {.isHard = true, .calendarId = "feed"});
    make.event("eb1", at(12, 9), {.batchId = "EB"});
    make.event("eb2", at(12, 10), {.batchId = "EB"});
    make.event("es1", at(13, 8), {.recurrence = daily, .seriesId = "ES"});
    make.event("es2", at(14, 8), {.recurrence = daily, .seriesId = "ES"});
    app.undo().enable();
  }

  std::shared_ptr<Task> task(const QString& id) { return app.taskStore().byId(id); }
  std::shared_ptr<Event> event(const QString& id) { return app.eventStore().byId(id); }
};

// Every record of every store as JSON, keyed by table and id, without the
// change stamp.
inline QMap<QString, QString> modelJson(AppState& app) {
  QMap<QString, QString> out;
  for (RecordStoreBase* store : app.allStores()) {
    store->forEachEntity([&](const std::shared_ptr<SyncEntity>& record) {
      Json json = record->toJson();
      json.erase("updatedAt");
      out.insert(tableName(record->recordKind()) + "/" + record->recordId(),
                 QString::fromStdString(json.dump()));
    });
  }
  return out;
}

// The model after undoing back to `start`: a record made since then stays
// as a tombstone, so the deletion still reaches the server.
inline QMap<QString, QString> withoutNewTombstones(const QMap<QString, QString>& start,
                                                   QMap<QString, QString> now) {
  for (auto it = now.begin(); it != now.end();) {
    const bool newTombstone = !start.contains(it.key()) && it.value().contains("\"deleted\":true");
    it = newTombstone ? now.erase(it) : std::next(it);
  }
  return now;
}

// The first differing record of two model dumps, for failure messages.
inline QString firstDifference(const QMap<QString, QString>& a, const QMap<QString, QString>& b) {
  QStringList keys = a.keys() + b.keys();
  keys.sort();
  for (const QString& key : keys) {
    if (a.value(key) != b.value(key)) {
      return key + "\n  expected: " + a.value(key, "(absent)") +
             "\n  actual:   " + b.value(key, "(absent)");
    }
  }
  return {};
}

}  // namespace lumenfold::test
