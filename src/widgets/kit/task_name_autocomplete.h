#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QWidget;

namespace lumenfold {

class AppState;
class Task;
class Template;

// Offers the open tasks and task templates that resemble the name typed in
// a field, in a panel under it, so that the user picks what exists instead
// of making a duplicate. Its owner decides what a pick does. Lives as a
// child of the field.
class TaskNameAutocomplete : public QObject {
  Q_OBJECT

 public:
  struct Handlers {
    std::function<void(std::shared_ptr<Task>)> onPickTask;
    // Without it no template is ever offered.
    std::function<void(std::shared_ptr<Template>)> onPickTemplate;
    // The tasks to match; the backlog, then the dated tasks, when absent.
    std::function<std::vector<std::shared_ptr<Task>>(AppState&)> taskPool;
    // The templates to match; the active ones when absent or answering none.
    std::function<std::optional<std::vector<std::shared_ptr<Template>>>(AppState&)> templatePool;
  };
  struct Matches {
    std::vector<std::shared_ptr<Task>> tasks;
    std::vector<std::shared_ptr<Template>> templates;
  };

  TaskNameAutocomplete(QLineEdit* field, Handlers handlers);
  ~TaskNameAutocomplete() override;

  // The suggestions for the field's text, made again only when the text
  // differs from the one they were made for, or after a change of focus.
  const Matches& matches();
  bool hasMatches() { return !matches().tasks.empty() || !matches().templates.empty(); }
  // How often the suggestions were made.
  int matchesMade() const { return matchesMade_; }
  // The panel while it is shown, else none.
  QWidget* panel() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();
  void place();
  void pickTask(const std::shared_ptr<Task>& task);
  void pickTemplate(const std::shared_ptr<Template>& tmpl);

  // A QObject guard: while the field is being destroyed it is no longer a
  // QLineEdit, and a typed guard would downcast it anyway.
  QLineEdit* field() const;
  QPointer<QObject> fieldRef_;
  Handlers handlers_;
  QPointer<QWidget> panel_;
  // The field's ancestors up to its window, watched for moves.
  std::vector<QPointer<QWidget>> ancestors_;
  bool focused_ = false;
  int fieldWidth_ = 280;
  std::optional<QString> matchedText_;
  Matches lastMatches_;
  int matchesMade_ = 0;
};

}  // namespace lumenfold
