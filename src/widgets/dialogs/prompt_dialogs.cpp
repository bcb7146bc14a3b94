/*
 * Asks short questions in modal dialogs and applies the answers to the app state. Each prompt is a
 * coroutine that suspends while its dialog is open, so what it needs afterwards is copied
 * beforehand or looked up again by id. The accountability prompt is the exception: it acts from
 * inside its own button handler and also watches the item bus, so its coroutine only waits. The
 * goal and done-task prompts act after the wait, and only if the view they came from is still on
 * screen. The scheduling check changes nothing and hands a yes or no to its caller.
 */
#include "widgets/dialogs/prompt_dialogs.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/modal.h"

namespace lumenfold {

namespace {

constexpr int kMinWidth = 280;
constexpr int kMaxWidth = 440;

// A question whose answers each close it with their own code.
class AnswersDialog : public ModalDialog {
 public:
  AnswersDialog(QWidget* context, const QString& title, const QString& message, bool dismissible)
      : ModalDialog(context, dismissible) {
    setWindowTitle(title);
    setMinimumWidth(kMinWidth);
    setMaximumWidth(kMaxWidth);
    column_ = dialogColumn(this, QString());
    column_->addWidget(dialogTitle(title));
    column_->addWidget(dialogBody(message));
  }

  // Buttons in the order given; `answered` runs instead of closing when set.
  void addAnswers(std::initializer_list<std::pair<QPushButton*, int>> answers,
                  std::function<void(int)> answered = {}) {
    std::vector<QWidget*> buttons;
    for (const auto& [button, code] : answers) {
      buttons.push_back(button);
      // The lambda copies the code and the callback, because the loop variables and the parameter
      // are gone by the time a button is clicked.
      connect(button, &QPushButton::clicked, this, [this, code, answered] {
        // With a callback set, the callback has to call done() itself, since nothing else here
        // closes the dialog on a click.
        if (answered)
          answered(code);
        else
          done(code);
      });
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* button : buttons) row->addWidget(button);
    column_->addLayout(row);
  }

 private:
  QVBoxLayout* column_;
};

// Returns the same button, so it can be named inline in an answer list.
QPushButton* named(QPushButton* button, const QString& name) {
  button->setObjectName(name);
  return button;
}

// The codes start at 10 to stay clear of QDialog::Rejected (0) and QDialog::Accepted (1), so a
// result tells a chosen answer from a plain close.
enum Answer { cancelAnswer = 10, snoozeAnswer, confirmAnswer, openAnswer, markAnswer };

// The accountability question. An answer acts once; the change it makes
// does not close the prompt a second time, and a change made elsewhere
// (a notification action, sync) closes it unanswered.
class AccountabilityDialog : public AnswersDialog {
 public:
  // Keeps the event's id and not the event, so every later step works on what the state holds at
  // that moment. The answers run through act() because the state has to change before the dialog
  // closes.
  AccountabilityDialog(QWidget* context, AppState& state, std::shared_ptr<Event> event)
      : AnswersDialog(context, QStringLiteral("Are you doing this?"), messageFor(*event), false),
        state_(state),
        eventId_(event->id) {
    setObjectName(QStringLiteral("accountabilityDialog"));
    addAnswers({{named(destructiveTextButton(QStringLiteral("Cancel")), QStringLiteral("cancelButton")),
                 cancelAnswer},
                {named(textButton(QStringLiteral("Snooze 20m")), QStringLiteral("snoozeButton")),
                 snoozeAnswer},
                {named(filledButton(QStringLiteral("Confirm")), QStringLiteral("confirmButton")),
                 confirmAnswer}},
               [this](int answer) { act(answer); });
    // The bus reports any item change, so onChange() has to work out whether this event is
    // concerned.
    connect(&state_.itemsBus(), &ChangeBus::changed, this, [this] { onChange(); });
  }

 private:
  // Static because it runs while the base class is being constructed, before this class has any
  // members to use.
  static QString messageFor(const Event& event) {
    if (event.name.isEmpty()) return QStringLiteral("An event is starting now. Are you doing it?");
    return QStringLiteral("\"") + event.name + QStringLiteral("\" is starting now. Are you doing it?");
  }

  void act(int answer) {
    if (closed_) return;
    // Set before the state is touched: the change may signal the bus straight away and so reach
    // onChange(), which would close the prompt as Rejected. With Confirm, onChange() then returns
    // at its first test and done() below reports 12.
    closed_ = true;
    if (answer == cancelAnswer) state_.deleteEvent(eventId_);
    if (answer == snoozeAnswer) state_.snoozeEvent(eventId_);
    if (answer == confirmAnswer) state_.confirmAccountability(eventId_);
    done(answer);
  }

  void onChange() {
    if (closed_) return;
    const std::shared_ptr<Event> event = state_.eventById(eventId_);
    // Stays open while the event exists and is unconfirmed, which covers changes to other items. A
    // deleted event or a confirmed one falls through and closes the prompt.
    if (event && !event->accountabilityConfirmed) return;
    closed_ = true;
    done(QDialog::Rejected);
  }

  AppState& state_;
  QString eventId_;
  bool closed_ = false;
};

}  // namespace

QCoro::Task<> showAccountabilityDialog(QWidget* context, std::shared_ptr<Event> event) {
  if (!context || !event) co_return;
  AppState& state = AppScope::of(context);
  DialogHandle<AccountabilityDialog> dialog(new AccountabilityDialog(context, state, event));
  // The result is dropped because act() has already applied the answer.
  co_await runModal(dialog.get());
}

QCoro::Task<> showGoalCompletionDialog(QWidget* context, std::shared_ptr<Goal> goal) {
  if (!context || !goal) co_return;
  AppState& state = AppScope::of(context);
  // The widget may be destroyed while the dialog waits, so it is watched here and tested before it
  // is used again.
  QPointer<QWidget> view(context);
  const QString goalId = goal->id;
  std::optional<int> answer;
  {
    // The inner block ends the dialog handle before the follow-up runs, so a goal page does not
    // open while this prompt is still held.
    DialogHandle<AnswersDialog> dialog(new AnswersDialog(
        context, QStringLiteral("Goal complete!"),
        QStringLiteral("You've completed all tasks for \"") + goal->name +
            QStringLiteral("\". Mark the goal achieved?"),
        true));
    dialog->setObjectName(QStringLiteral("goalCompletionDialog"));
    QPushButton* close = named(textButton(QStringLiteral("Close")), QStringLiteral("cancelButton"));
    QPushButton* mark =
        named(filledButton(QStringLiteral("Mark achieved")), QStringLiteral("confirmButton"));
    // Only once a goal page can open.
    if (offersEditor(context, EditorIntents::Kind::goalPage)) {
      // Close answers with Rejected, which matches neither follow-up below.
      dialog->addAnswers({{close, QDialog::Rejected},
                          {named(textButton(QStringLiteral("Open goal")),
                                 QStringLiteral("openGoalButton")),
                           openAnswer},
                          {mark, markAnswer}});
    } else {
      dialog->addAnswers({{close, QDialog::Rejected}, {mark, markAnswer}});
    }
    answer = co_await runModal(dialog.get());
  }
  if (!stillOnScreen(view)) co_return;
  // An empty answer equals no code, so a prompt that ended without one does nothing from here on.
  if (answer == openAnswer) openGoalPage(view, goalId);
  if (answer == markAnswer) {
    const std::shared_ptr<Goal> live = state.goalById(goalId);
    // The call is a toggle, so a goal that was marked achieved during the wait must be skipped, or
    // this would take the mark off again.
    if (live && !state.goalAccomplished(live)) state.toggleGoalAccomplished(live);
  }
}

QCoro::Task<> showTaskDoneEarlyDialog(QWidget* context, std::shared_ptr<Task> task) {
  if (!context || !task) co_return;
  AppState& state = AppScope::of(context);
  QPointer<QWidget> view(context);
  const QList<std::shared_ptr<Event>> events = state.futureEventsForTask(*task);
  if (events.isEmpty()) co_return;
  // True only if every event holds fewer than two tasks. Two events with one and three tasks give
  // false, so the button reads "Remove task", since the shared event has other tasks in it.
  const bool alone = std::all_of(events.begin(), events.end(),
                                 [](const auto& e) { return e->taskIds.size() < 2; });
  const QString name = QStringLiteral("\"") + task->name + QStringLiteral("\" is done, but it's still ");
  QString message;
  // One event is named by its date and time; several are only counted, and their wording is the
  // same whether or not they are shared.
  if (events.size() == 1) {
    const QString when = fmtDate(events.front()->start) + QStringLiteral(" at ") +
                         fmtTime(events.front()->start);
    message = alone ? name + QStringLiteral("scheduled for ") + when + QStringLiteral(". Remove the event?")
                    : name + QStringLiteral("scheduled for ") + when +
                          QStringLiteral(" alongside other tasks. Remove it from that event?");
  } else {
    message = name + QStringLiteral("scheduled in ") + QString::number(events.size()) +
              QStringLiteral(" upcoming events. Remove it from them?");
  }
  QCoro::Task<bool> asking = confirmDialog(
      context, QStringLiteral("Task done early"),
      {.message = message,
       .confirmLabel = alone ? QStringLiteral("Remove event") : QStringLiteral("Remove task"),
       .cancelLabel = QStringLiteral("Keep")});
  const bool confirmed = co_await asking;
  if (!confirmed || !stillOnScreen(view)) co_return;
  const std::shared_ptr<Task> live = state.taskById(task->id);
  // The task is read again because it may have been deleted or reopened while the question was
  // open; in both cases its events stay as they are.
  if (!live || !live->isCompleted) co_return;
  runCommand(state, cmd::clearDoneTask, {.tasks = {live}});
}

QCoro::Task<bool> confirmTaskScheduling(QWidget* context, AppState& state, const Task& task,
                                        DateTime start) {
  // Everything the question shows is read before it opens: the task may go
  // while it waits.
  const auto unmet = state.unmetDependencies(task);
  const auto later = state.dependenciesScheduledAfter(task, start);
  // With nothing unmet and nothing scheduled later there is no question to ask, and the caller
  // gets true without a dialog.
  if (unmet.empty() && later.empty()) co_return true;

  auto* content = new QWidget;
  auto* lines = new QVBoxLayout(content);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(0);
  auto addLine = [&](const QString& text) {
    auto* label = new QLabel(text, content);
    label->setWordWrap(true);
    // Task names are typed by the user, so the label must not detect rich text: a name such as
    // "<b>x</b>" is shown letter for letter.
    label->setTextFormat(Qt::PlainText);
    lines->addWidget(label);
  };
  addLine(QStringLiteral("“") + task.name + QStringLiteral("” has prerequisites that aren't ready:"));
  lines->addSpacing(8);
  for (const auto& t : unmet) addLine(QStringLiteral("•  ") + t->name + QStringLiteral(" — not done or scheduled"));
  for (const auto& t : later)
    addLine(QStringLiteral("•  ") + t->name + QStringLiteral(" — scheduled later than this"));
  // The task is held only by reference across this wait, so nothing after the dialog opens may
  // read it; the labels already own their text.
  co_return co_await confirmDialog(context, QStringLiteral("Dependencies not ready"),
                                   {.content = content,
                                    .confirmLabel = QStringLiteral("Schedule anyway")});
}

}  // namespace lumenfold
