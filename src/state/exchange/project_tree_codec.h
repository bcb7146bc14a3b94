#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "models/tag.h"
#include "state/exchange/exchange_file.h"
#include "util/json.h"

namespace lumenfold {

class MutationTracker;
class CanvasStore;
class GoalStore;
class TaskStore;
class TagStore;
class Canvas;
class Goal;
class Task;

// Writes a canvas with everything below it as a project document and builds
// a new tree from one, with fresh ids and every reference remapped.
class ProjectTreeCodec {
 public:
  using CanvasPtr = std::shared_ptr<Canvas>;
  using GoalPtr = std::shared_ptr<Goal>;
  using TaskPtr = std::shared_ptr<Task>;
  // The path colours in use outside template trees, but for one tag.
  using UsedPathColors = std::function<QSet<qint64>(const std::shared_ptr<Tag>& except)>;

  struct Tree {
    std::vector<CanvasPtr> canvases;
    std::vector<GoalPtr> goals;
    std::vector<TaskPtr> tasks;
  };

  using TagDef = exchange::TagDef;

  ProjectTreeCodec(CanvasStore& canvases, GoalStore& goals, TaskStore& tasks, TagStore& tags,
                   MutationTracker& tracker, std::function<QString()> currentUid,
                   UsedPathColors usedPathColors);

  // The live tree: canvases root first in walk order, each goal followed
  // by the canvases below it, then the goals' tasks and their subtasks.
  Tree collect(const CanvasPtr& root) const;
  Json encode(const CanvasPtr& root) const;
  // Throws FormatError for a document without canvases or with unreadable
  // or repeated entries; nothing is created then.
  CanvasPtr instantiate(const Json& document, bool asTemplate,
                        const std::optional<QSet<QString>>& includeTagIds = {});
  static std::vector<TagDef> docModeLabelDefs(const Json& document);

 private:
  Json goalEntry(const Goal& goal, const QSet<QString>& goalIds) const;

  CanvasStore& canvases_;
  GoalStore& goals_;
  TaskStore& tasks_;
  TagStore& tags_;
  MutationTracker& tracker_;
  std::function<QString()> currentUid_;
  UsedPathColors usedPathColors_;
};

}  // namespace lumenfold
