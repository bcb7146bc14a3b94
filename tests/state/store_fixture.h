/*
 * Gives tests a minimal record type and a wired set of tracker, two stores and undo service.
 * Touched records go through the tracker, whose callbacks collect the notified lists and count the
 * saves. The tracker and stores are built first because the undo service takes them, and the
 * constructor then hands that service back to them.
 */
#pragma once

#include <QSet>

#include "models/sync_entity.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/record_store.h"
#include "state/base/undo_service.h"

namespace lumenfold::test {

// A minimal synced record, so the store, tracker and undo machinery can be
// exercised without depending on any one record type's rules.
template <RecordKind Kind>
struct Note : SyncEntity {
  struct Args {
    QString id;
    QString text;
    SyncEntity::Init sync;
  };

  QString id;
  QString text;

  explicit Note(Args a) : id(std::move(a.id)), text(std::move(a.text)) {
    initSync(std::move(a.sync));
  }
  explicit Note(QString id_, QString text_ = {})
      : Note(Args{.id = std::move(id_), .text = std::move(text_)}) {}
  static std::shared_ptr<Note> make(QString id, QString text = {}) {
    return std::make_shared<Note>(Args{.id = std::move(id), .text = std::move(text)});
  }
  RecordKind recordKind() const override { return Kind; }
  const QString& recordId() const override { return id; }
  Json toJson() const override {
    // These keys must match the ones fromJson reads, or a record would lose its text on the way
    // through JSON.
    Json map = {{"id", id.toStdString()}, {"text", text.toStdString()}};
    appendSyncFields(map);
    return map;
  }
  static std::shared_ptr<Note> fromJson(const Json& json) {
    return buildRecord<Note>({.id = json::requiredId(json), .text = json::text(json, "text")},
                             SyncEntity::initFrom(json));
  }
};

using TaskNote = Note<RecordKind::Task>;
using TagNote = Note<RecordKind::Tag>;

// Tracker, a store without and one with acknowledgement, and the undo service.
struct StoreFixture {
  std::vector<TouchList> notifications;
  int saves = 0;
  std::function<void()> onSave;
  QSet<QString> viewOnlyShares;
  MutationTracker tracker{[this](const TouchList& l) { notifications.push_back(l); },
                          [this] {
                            // Counted before onSave runs, so the hook sees a number that includes
                            // the current save.
                            ++saves;
                            if (onSave) onSave();
                          }};
  RecordStore<TaskNote> tasks{tracker, RecordKind::Task};
  RecordStore<TagNote> tags{tracker, RecordKind::Tag};
  // A record in no share is always editable. The set is consulted at each call, so a test can make
  // a share view-only at any time.
  UndoService undo{[this](const std::optional<QString>& share) {
                     return !share || !viewOnlyShares.contains(*share);
                   },
                   tracker,
                   {&tasks, &tags}};

  StoreFixture() {
    tracker.setUndoService(&undo);
    tasks.setUndoService(&undo);
    tags.setUndoService(&undo);
  }

  std::shared_ptr<TaskNote> addTask(const QString& id, const QString& text = {}) {
    auto t = TaskNote::make(id, text);
    tasks.add(t);
    tracker.touch({t});
    return t;
  }
};

}  // namespace lumenfold::test
