#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "models/model_object.h"
#include "models/taggable.h"

namespace lumenfold {

class MutationTracker;
class TagStore;
class EventStore;
class TaskStore;
class GoalStore;
class CanvasStore;
class ChapterStore;
class TemplateStore;
class Tag;
class Task;
class Event;
class Goal;
class Canvas;
class TagInheritanceService;

// Tag access on any model object: records that carry no tags (and none)
// answer empty lists that cannot be changed and no mode.
const QStringList& recordPathIds(const ModelObject* record);
std::optional<QString> recordModeId(const ModelObject* record);
void setRecordModeId(ModelObject* record, const std::optional<QString>& modeId);
const QStringList& recordLabelIds(const ModelObject* record);

inline const QStringList& recordPathIds(const ModelObjectPtr& record) {
  return recordPathIds(record.get());
}
inline std::optional<QString> recordModeId(const ModelObjectPtr& record) {
  return recordModeId(record.get());
}
inline void setRecordModeId(const ModelObjectPtr& record, const std::optional<QString>& modeId) {
  setRecordModeId(record.get(), modeId);
}
inline const QStringList& recordLabelIds(const ModelObjectPtr& record) {
  return recordLabelIds(record.get());
}

// Identity set of the records a walk has reached.
using VisitedSet = std::unordered_set<const ModelObject*>;

// How one kind of tag travels from a record to the records below it.
class TagInheritance {
 public:
  virtual ~TagInheritance() = default;
  // What a record created below `parent` takes from it.
  virtual void inherit(const Taggable& parent, Taggable& child) const = 0;
};

// One mode per record; a change flows to the descendants that carried the
// old mode, and on through those that did not.
class ModeInheritance : public TagInheritance {
 public:
  void inherit(const Taggable& parent, Taggable& child) const override;
  void remove(TagInheritanceService& service, const ModelObjectPtr& record, const QString& modeId,
              TouchList& changed) const;

 private:
  friend class TagInheritanceService;
  void replace(TagInheritanceService& service, const ModelObjectPtr& record,
               const std::optional<QString>& newModeId, TouchList& changed) const;
  void cascade(TagInheritanceService& service, const ModelObjectPtr& node,
               const std::optional<QString>& oldModeId, const std::optional<QString>& newModeId,
               TouchList& changed, VisitedSet& visited) const;
};

// A set-like list of tag ids that only ever grows as it flows down.
class SetTagInheritance : public TagInheritance {
 public:
  void inherit(const Taggable& parent, Taggable& child) const override;
  void apply(TagInheritanceService& service, const ModelObjectPtr& goal, const QString& tagId,
             TouchList& changed) const;

 protected:
  virtual QStringList& ids(Taggable& record) const = 0;
  virtual const QStringList& ids(const Taggable& record) const = 0;

 private:
  void walk(TagInheritanceService& service, const ModelObjectPtr& record, const QString& tagId,
            TouchList& changed, VisitedSet& visited) const;
};

class PathInheritance : public SetTagInheritance {
 protected:
  QStringList& ids(Taggable& record) const override { return record.pathIds; }
  const QStringList& ids(const Taggable& record) const override { return record.pathIds; }
};

// Labels stay where they are put; the same label may be put more than once.
class LabelInheritance : public TagInheritance {
 public:
  void inherit(const Taggable&, Taggable&) const override {}
  void apply(const ModelObjectPtr& record, const QString& labelId, TouchList& changed) const;
  void remove(const ModelObjectPtr& record, const QString& labelId, TouchList& changed) const;
};

inline const ModeInheritance kModeInheritance{};
inline const PathInheritance kPathInheritance{};
inline const LabelInheritance kLabelInheritance{};

// Carries modes, paths and labels through the records and reports what it
// changed. It checks no edit rights: its callers do.
class TagInheritanceService {
 public:
  TagInheritanceService(MutationTracker& tracker, TagStore& tags, EventStore& events,
                        TaskStore& tasks, GoalStore& goals, CanvasStore& canvases,
                        ChapterStore& chapters, TemplateStore& templates);
  ~TagInheritanceService();

  void setMode(const ModelObjectPtr& record, const std::optional<QString>& modeId);
  void clearMode(const ModelObjectPtr& record);
  void applyPath(const ModelObjectPtr& goal, const QString& pathTagId);
  void addLabel(const ModelObjectPtr& record, const QString& labelId);
  void removeLabel(const ModelObjectPtr& record, const QString& labelId);
  // Mode (none included) and missing paths, never labels. Touches nothing.
  void inheritTags(const Taggable& parent, Taggable& child);
  // Every cascade started inside `work` shares one index.
  void cascadeBatch(const std::function<void()>& work);
  void deleteTag(const std::shared_ptr<Tag>& tag);
  void scrubDeletedTag(const QString& tagId, TouchList& changed);

  TouchList descendantsOf(const ModelObjectPtr& record) const;
  TouchList pathDescendantsOf(const ModelObjectPtr& record) const;

 private:
  struct CascadeIndex;

  void cascade(const std::function<void(TouchList&)>& work);
  std::vector<std::shared_ptr<Task>> childTasks(const QString& taskId) const;
  std::vector<std::shared_ptr<Task>> taskOccurrences(const QString& seriesId) const;
  std::vector<std::shared_ptr<Event>> eventOccurrences(const QString& seriesId) const;
  std::vector<std::shared_ptr<Task>> goalTasks(const QString& goalId) const;
  std::vector<std::shared_ptr<Goal>> subcanvasGoals(const QString& goalId) const;
  static bool scrubTagFields(Taggable& record, const QString& tagId);
  static bool removeAll(QStringList& list, const QString& value);

  MutationTracker& tracker_;
  TagStore& tags_;
  EventStore& events_;
  TaskStore& tasks_;
  GoalStore& goals_;
  CanvasStore& canvases_;
  ChapterStore& chapters_;
  TemplateStore& templates_;
  std::unique_ptr<CascadeIndex> index_;
  int depth_ = 0;
};

}  // namespace lumenfold
