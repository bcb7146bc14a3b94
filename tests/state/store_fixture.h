#pragma once

#include <QSet>

#include "models/sync_entity.h"
#include "state/mutation_tracker.h"
#include "state/stores/record_store.h"
#include "state/undo_service.h"

namespace lumenfold::test {

// A minimal synced record, so the store, tracker and undo machinery can be
// exercised without depending on any one record type's rules.
template <RecordKind Kind>
struct Note : SyncEntity {
  QString id;
  QString text;

  Note(QString id_, QString text_ = {}) : id(std::move(id_)), text(std::move(text_)) {}
  RecordKind recordKind() const override { return Kind; }
  const QString& recordId() const override { return id; }
  Json toJson() const override {
    Json map = {{"id", id.toStdString()}, {"text", text.toStdString()}};
    appendSyncFields(map);
    return map;
  }
  static std::shared_ptr<Note> fromJson(const Json& json) {
    auto n = std::make_shared<Note>(json::requiredId(json), json::text(json, "text"));
    n->readSyncFields(json);
    return n;
  }
};

using TaskNote = Note<RecordKind::Task>;
using TagNote = Note<RecordKind::Tag>;

// Tracker, a store without and one with acknowledgement, and the undo service.
struct StoreFixture {
  std::vector<TouchList> notifications;
  int saves = 0;
  QSet<QString> viewOnlyShares;
  MutationTracker tracker{[this](const TouchList& l) { notifications.push_back(l); },
                          [this] { ++saves; }};
  RecordStore<TaskNote> tasks{tracker, QStringLiteral("tasks"), false};
  RecordStore<TagNote> tags{tracker, QStringLiteral("tags"), true};
  UndoService undo{[this](const std::optional<QString>& share) {
                     return !share || !viewOnlyShares.contains(*share);
                   },
                   tracker, {&tasks, &tags}};

  std::shared_ptr<TaskNote> addTask(const QString& id, const QString& text = {}) {
    auto t = std::make_shared<TaskNote>(id, text);
    tasks.add(t);
    tracker.touch({t});
    return t;
  }
};

}  // namespace lumenfold::test
