#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "models/task.h"
#include "util/dates.h"
#include "widgets/event_editor_stubs.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/scope.h"

namespace lumenfold::test {

// Answers the views below `host` with nothing while it lives: no task
// editor, no new-task dialog, no event editor. Make it after the root.
class EditorIntentsCleared {
 public:
  explicit EditorIntentsCleared(QWidget* host) : host_(host), intents_(new EditorIntents(host)) {
    EditorIntentsScope::provide(host, intents_);
  }
  ~EditorIntentsCleared() {
    if (host_) scope::withdraw(host_, intents_);
    delete intents_.data();
  }
  EditorIntentsCleared(const EditorIntentsCleared&) = delete;
  EditorIntentsCleared& operator=(const EditorIntentsCleared&) = delete;

 public:
  // What the views below the host ask for; a test connects its fakes here.
  EditorIntents& intents() { return *intents_; }

 private:
  QPointer<QWidget> host_;
  QPointer<EditorIntents> intents_;
  StubEventEditors noEventEditor_{host_, {}, false};
};

// Stands in for the task editor and the new-task dialog while it lives,
// writing down what they were opened on.
class EditorIntentStubs : public EditorIntentsCleared {
 public:
  explicit EditorIntentStubs(QWidget* host) : EditorIntentsCleared(host) {
    QObject::connect(&intents(), &EditorIntents::taskEditorRequested,
                     [this](QWidget* context, const std::shared_ptr<Task>& task) {
                       lastContext = context;
                       edited << task->id;
                     });
    QObject::connect(&intents(), &EditorIntents::newTaskRequested,
                     [this](QWidget* context, const NewTaskPresets& presets) {
                       lastContext = context;
                       newTasks << describe(presets);
                     });
  }

  // "day 2026-3-10 goal g chapter c", naming only what is preset;
  // "backlog" for none.
  static QString describe(const NewTaskPresets& presets) {
    QStringList parts;
    if (presets.assignedDate) parts << QStringLiteral("day ") + dayKey(*presets.assignedDate);
    if (presets.goalId) parts << QStringLiteral("goal ") + *presets.goalId;
    if (presets.chapterId) parts << QStringLiteral("chapter ") + *presets.chapterId;
    return parts.isEmpty() ? QStringLiteral("backlog") : parts.join(QLatin1Char(' '));
  }

  // The ids of the tasks the editor opened on, in order.
  QStringList edited;
  // The presets of each new-task dialog, described.
  QStringList newTasks;
  // What the last one was opened from.
  QPointer<QWidget> lastContext;
};

}  // namespace lumenfold::test
