/*
 * Two dialogs for adding a task, each with a coroutine that reads a stored setting, opens the
 * dialog and waits for it. NewTaskDialog keeps every entered value in its own members and rebuilds
 * its views from them when the options are folded or unfolded; save() turns those members into one
 * command. QuickTaskDialog takes just a name and a choice between backlog and today. In both,
 * Accepted means that an existing task was picked for the editor, so the paths that add or assign
 * a task themselves end with Rejected.
 */
#include "widgets/dialogs/new_task_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/chapter.h"
#include "models/goal.h"
#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/description_location_fields.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/due_date_buttons.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/queued_subtasks_field.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_fields.h"

namespace lumenfold {

namespace {

const QString kTargetKey = QStringLiteral("quick_task_target");
const QString kExpandedKey = QStringLiteral("new_task_expanded");
constexpr int kEstimateWidth = 130;
// A task with subtasks is never saved as a 0-minute microtask.
constexpr int kSmallestTaskWithSubtasks = 5;

QToolButton* segment(const QString& label, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(label);
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return button;
}

// The task editor for a task the user picked, while the view that asked is
// still there.
void openEditorFor(const QPointer<QWidget>& caller, const std::shared_ptr<Task>& task) {
  // The editor opens over the calling view, which may have been closed or hidden while the dialog
  // was up.
  if (stillOnScreen(caller)) openTaskEditor(caller, task);
}

}  // namespace

// --- NewTaskDialog

NewTaskDialog::NewTaskDialog(const NewTaskPresets& presets, bool expanded, QWidget* context)
    : ModalDialog(context), app_(AppScope::of(context)), presets_(presets), expanded_(expanded) {
  setObjectName(QStringLiteral("newTaskDialog"));
  const QString title = presets_.assignedDate
                            ? QStringLiteral("New task · ") + fmtDate(*presets_.assignedDate)
                            : QStringLiteral("New task");
  setWindowTitle(title);
  auto* outer = dialogColumn(this, title);
  fitContentWidth(this, outer, kWidth);
  // This column must exist before rebuild(), which puts the body into it.
  column_ = scrollingColumn(this, outer, tokens::kDialogMaxHeight);
  rebuild();

  QPushButton* add = filledButton(QStringLiteral("Add"));
  addCancelConfirmRow(this, outer, QStringLiteral("Cancel"), add, [this] { save(); });
  nameField_->setFocus();
}

bool NewTaskDialog::goalIsShared() const {
  if (!presets_.goalId) return false;
  // A goal that can't be found counts as not shared, so the repeat field is still offered.
  const std::shared_ptr<Goal> goal = app_.goalById(*presets_.goalId);
  return goal && goal->shareId.has_value();
}

// The two tag blocks show one pending choice: each change is the state's,
// and the other block follows it (the reporting one rebuilds itself).
TagFields* NewTaskDialog::tagFields(bool modes) {
  // The handlers are made before the block they belong to, so they share a slot that is filled
  // once the block exists. The slot holds a QPointer and reads as null after the block is deleted.
  auto self = std::make_shared<QPointer<TagFields>>();
  auto* fields = new TagFields(
      {.showMode = modes,
       .showLabels = !modes,
       .pendingModeId = modeId_,
       .pendingLabelIds = labelIds_,
       .onModeChanged =
           [this, self](const std::optional<QString>& modeId) {
             modeId_ = modeId;
             tellTagBlocks(*self);
           },
       .onLabelsChanged =
           [this, self](const QStringList& labelIds) {
             labelIds_ = labelIds;
             tellTagBlocks(*self);
           }});
  *self = fields;
  tagBlocks_.push_back(fields);
  return fields;
}

void NewTaskDialog::tellTagBlocks(const TagFields* reporting) {
  // Blocks that have been deleted read as null and are skipped. The reporting block is left out
  // because it has already updated itself.
  for (const QPointer<TagFields>& block : tagBlocks_)
    if (block && block != reporting) block->setPending(modeId_, labelIds_);
}

void NewTaskDialog::rebuild() {
  // Every value lives in the dialog's state, so the views are made anew.
  if (body_) {
    // Hidden at once so that old and new body never show together. Deletion has to wait, because
    // the toggle whose click leads here is a child of this body.
    body_->hide();
    body_->deleteLater();
  }
  // The folded form doesn't make these fields again, so they must not keep pointing into the old
  // body; setRecurrence() relies on a null endOfDayField_.
  subtasksField_ = nullptr;
  endOfDayField_ = nullptr;
  repeatField_ = nullptr;
  body_ = new QWidget;
  auto* column = bareColumn(body_, tokens::kSpaceLg);

  nameField_ = new QLineEdit(name_);
  nameField_->setObjectName(QStringLiteral("newTaskName"));
  column->addWidget(captioned(QStringLiteral("Name"), nameField_));
  connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& text) { name_ = text; });
  // Enter goes on to the next field; only Add saves.
  connect(nameField_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  TaskNameAutocomplete::Handlers picks{
      .onPickTask = [this](std::shared_ptr<Task> task) { pickExisting(task); }};
  if (suggesting())
    picks.onPickTemplate = [this](std::shared_ptr<Template> tmpl) { pickTemplate(tmpl); };
  new TaskNameAutocomplete(nameField_, std::move(picks));

  // The old blocks live on until the event loop deletes them, so without this they would still be
  // sent changes.
  tagBlocks_.clear();
  TagFields* modes = tagFields(true);
  modes->setObjectName(QStringLiteral("newTaskModes"));
  column->addWidget(modes);

  // Made before the branch because both forms show it: unfolded among the description and location
  // fields, folded directly in the column.
  QWidget* estimate = estimateRow();
  if (expanded_) {
    auto* description = new QPlainTextEdit(description_);
    description->setObjectName(QStringLiteral("newTaskDescription"));
    description->setTabChangesFocus(true);
    // This signal carries no text, so the handler reads it from the editor.
    connect(description, &QPlainTextEdit::textChanged, this,
            [this, description] { description_ = description->toPlainText(); });
    auto* location = new QLineEdit(location_);
    location->setObjectName(QStringLiteral("newTaskLocation"));
    connect(location, &QLineEdit::textChanged, this,
            [this](const QString& text) { location_ = text; });
    connect(location, &QLineEdit::returnPressed, this, &NewTaskDialog::save);
    column->addWidget(descriptionLocationFields(description, location, {estimate}));
  } else {
    column->addWidget(estimate);
  }

  toggle_ = textButton(expanded_ ? QStringLiteral("Fewer options")
                                 : QStringLiteral("All options"));
  toggle_->setObjectName(QStringLiteral("newTaskToggle"));
  toggle_->setIcon(glyphIcon(expanded_ ? Glyph::expandLess : Glyph::expandMore,
                             toggle_->palette().color(QPalette::ButtonText), tokens::kIconMd));
  connect(toggle_, &QPushButton::clicked, this, &NewTaskDialog::toggleExpanded);
  column->addWidget(toggle_, 0, Qt::AlignLeft);

  if (expanded_) {
    subtasksField_ = new QueuedSubtasksField(queued_);
    QLineEdit* newLine = subtasksField_->newSubtaskLine();
    // Text typed but not yet added as a subtask is kept apart from the queue, so it survives
    // folding, and save() still counts it.
    newLine->setText(newSubtask_);
    connect(newLine, &QLineEdit::textChanged, this,
            [this](const QString& text) { newSubtask_ = text; });
    connect(subtasksField_, &QueuedSubtasksField::addRequested, this, [this](const QString& text) {
      // The queue in the dialog is the master copy; the field is handed the whole list after each
      // addition or removal.
      queued_.append(text);
      subtasksField_->setSubtasks(queued_);
    });
    connect(subtasksField_, &QueuedSubtasksField::removeRequested, this, [this](int index) {
      if (index < 0 || index >= queued_.size()) return;
      queued_.removeAt(index);
      subtasksField_->setSubtasks(queued_);
    });
    connect(subtasksField_, &QueuedSubtasksField::subtaskEdited, this,
            [this](int index, const QString& text) {
              // An edit is already visible in its line, so it is only recorded and the field isn't
              // refilled, unlike after an addition or removal.
              if (index >= 0 && index < queued_.size()) queued_[index] = text;
            });
    column->addWidget(subtasksField_);
    TagFields* labels = tagFields(false);
    labels->setObjectName(QStringLiteral("newTaskLabels"));
    column->addWidget(labels);

    endOfDayField_ = new EndOfDayField(endOfDay_);
    connect(endOfDayField_, &EndOfDayField::flagsChanged, this,
            [this](bool isDisposable, bool toBacklog, bool toNextDay) {
              endOfDay_ = {isDisposable, toBacklog, toNextDay};
            });
    column->addWidget(endOfDayField_);
    // A task for a shared goal gets no repeat field, so the user can't change its recurrence here.
    if (!goalIsShared()) {
      repeatField_ = new RecurrenceField(recurrence_, presets_.assignedDate);
      connect(repeatField_, &RecurrenceField::changed, this, &NewTaskDialog::setRecurrence);
      column->addWidget(repeatField_);
    }
  }
  column_->addWidget(body_);
  // Shown now rather than on the layout's queued show, so the size below
  // counts it.
  body_->show();
  // As tall as the new build once it is laid out (the scroll area caps it).
  QTimer::singleShot(0, this, [this] {
    // Activating the layout first makes the size hint reflect the new body instead of the old one.
    // The timer is bound to the dialog and doesn't fire once that is gone.
    layout()->activate();
    resize(width(), sizeHint().height());

  });
}

QWidget* NewTaskDialog::estimateRow() {
  auto* row = new QWidget;
  // dueRow_ always means the row made last. The estimate goes in first, at index 0, and
  // refreshDue() counts on finding it there.
  dueRow_ = bareRow(row, 8);
  estimateField_ = new DurationUnitsField(
      estimateMinutes_, {.label = QStringLiteral("Estimated"), .width = kEstimateWidth});
  estimateField_->setObjectName(QStringLiteral("newTaskEstimate"));
  connect(estimateField_, &DurationUnitsField::minutesChanged, this,
          [this](int minutes) { estimateMinutes_ = minutes; });
  connect(estimateField_, &DurationUnitsField::submitted, this, &NewTaskDialog::save);
  dueRow_->addWidget(estimateField_, 0, Qt::AlignBottom);
  refreshDue();
  return row;
}

void NewTaskDialog::refreshDue() {
  // Everything after the estimate is the due buttons of the last state.
  while (dueRow_->count() > 1) {
    // Later items move down as one is taken, so index 1 is always the next. With the estimate, two
    // buttons and the stretch, the count goes 4, 3, 2, 1 and the estimate stays. The stretch has
    // no widget, and a taken item belongs to the caller, hence the delete.
    QLayoutItem* item = dueRow_->takeAt(1);
    if (QWidget* view = item->widget()) {
      view->hide();
      // The clear callback given to these buttons runs this loop, so a button must outlive the
      // call that removes it.
      view->deleteLater();
    }
    delete item;
  }
  // Clearing the date drops the time as well, since a due time means nothing without its day.
  const auto clear = [this] {
    dueDate_.reset();
    dueMinutes_.reset();
    refreshDue();
  };
  for (QWidget* button : dueDateButtons(
           this, dueDate_, dueMinutes_, clear, [this] { pickDue(); }, [this] { pickDueTime(); }))
    dueRow_->addWidget(button, 0, Qt::AlignBottom);
  dueRow_->addStretch(1);
}

QCoro::Task<> NewTaskDialog::pickDue() {
  // The dialog can be deleted while the picker is open, so it is checked before any member is
  // touched. Closing the picker without a choice keeps the old date.
  QPointer<NewTaskDialog> self(this);
  const std::optional<CalendarDay> day = co_await pickPlanningDate(this, dueDate_);
  if (!self || !day) co_return;
  dueDate_ = day->toLocalMidnight();
  refreshDue();
}

QCoro::Task<> NewTaskDialog::pickDueTime() {
  QPointer<NewTaskDialog> self(this);
  const std::optional<int> minutes = co_await pickDueMinutes(this, dueMinutes_);
  if (!self || !minutes) co_return;
  dueMinutes_ = minutes;
  refreshDue();
}

void NewTaskDialog::toggleExpanded() {
  expanded_ = !expanded_;
  rebuild();
  // The focused toggle went away with the old body, so the new one takes the focus and the
  // keyboard user stays in place.
  toggle_->setFocus();
  // Written without waiting: the choice matters for the next dialog only.
  [[maybe_unused]] auto write =
      app_.setSetting(kExpandedKey, expanded_ ? QStringLiteral("1") : QStringLiteral("0"));
}

void NewTaskDialog::setRecurrence(const Recurrence& rule) {
  // A repeating task keeps its day's copy rather than moving on.
  if (rule.repeats() && endOfDay_.toNextDay) {
    // The state is changed first and then shown. The field may be missing, as it exists only in
    // the unfolded form.
    endOfDay_.toNextDay = false;
    if (endOfDayField_) endOfDayField_->setFlags(endOfDay_);
  }
  recurrence_ = rule;
}

void NewTaskDialog::save() {
  const QString name = name_.trimmed();
  // A blank name adds nothing and closes the dialog like a cancel.
  if (name.isEmpty()) return done(QDialog::Rejected);
  QStringList subtasks;
  // The unfinished line counts as one more subtask, and blank ones are dropped: a queue of "Milk"
  // and " " with "Bread" still in the line gives "Milk" and "Bread".
  for (const QString& text : queued_ + QStringList{newSubtask_})
    if (!text.trimmed().isEmpty()) subtasks << text.trimmed();
  int estimate = std::clamp(estimateMinutes_, 0, kMaxDurationMinutes);
  // An estimate of 0 with one subtask becomes 5, while 0 without subtasks stays 0 and 45 stays 45
  // either way.
  if (estimate == 0 && !subtasks.isEmpty()) estimate = kSmallestTaskWithSubtasks;

  // Values come from the members and not the views, so options entered before folding are saved
  // too. A due time is passed on only together with a due date.
  runCommand(app_, cmd::addTask,
             {.when = presets_.assignedDate,
              .text = name,
              .ref = presets_.goalId,
              .names = subtasks,
              .recurrence = recurrence_,
              .taskOptions = NewTaskOptions{.chapterId = presets_.chapterId,
                         .description = description_.trimmed(),
                         .dueDate = dueDate_,
                         .dueMinutes = dueDate_ ? dueMinutes_ : std::nullopt,
                         .estimatedMinutes = estimate,
                         .isDisposable = endOfDay_.isDisposable,
                         .labelIds = labelIds_,
                         .location = location_.trimmed(),
                         .modeId = modeId_,
                         .toBacklog = endOfDay_.toBacklog,
                         .toNextDay = endOfDay_.toNextDay}});
  // Rejected although the task was added: Accepted would make showNewTaskDialog() look for a
  // picked task to open.
  done(QDialog::Rejected);
}

void NewTaskDialog::pickExisting(const std::shared_ptr<Task>& task) {
  const std::shared_ptr<Goal> goal = presets_.goalId ? app_.goalById(*presets_.goalId) : nullptr;
  const std::shared_ptr<Chapter> chapter = presets_.chapterId ? app_.chapterById(*presets_.chapterId) : nullptr;
  // Without a date, goal or chapter there is nothing to attach the task to, so it is handed back
  // for the editor. Goal and chapter ids that no longer resolve count as absent.
  if (!presets_.assignedDate && !goal && !chapter) {
    picked_ = task;
    return accept();
  }
  runCommand(app_, cmd::useExistingTask,
             {.tasks = {task},
              .goals = goal ? CommandGoals{goal} : CommandGoals{},
              .chapter = chapter,
              .when = presets_.assignedDate});
  done(QDialog::Rejected);
}

void NewTaskDialog::pickTemplate(const std::shared_ptr<Template>& tmpl) {
  app_.instantiateTemplate(tmpl, presets_.assignedDate);
  done(QDialog::Rejected);
}

QCoro::Task<> showNewTaskDialog(QWidget* context, NewTaskPresets presets) {
  // The setting is read asynchronously, so the view may be gone or hidden by the time it arrives.
  QPointer<QWidget> caller(context);
  AppState& app = AppScope::of(context);
  const std::optional<QString> stored = co_await app.getSetting(kExpandedKey);
  if (!stillOnScreen(caller)) co_return;
  // With nothing stored the comparison is false and the dialog opens folded.
  DialogHandle<NewTaskDialog> dialog(
      new NewTaskDialog(presets, stored == QStringLiteral("1"), context));
  const std::optional<int> result = co_await runModal(dialog.get());
  if (result != QDialog::Accepted || !dialog || !dialog->picked()) co_return;
  openEditorFor(caller, dialog->picked());
}

// --- QuickTaskDialog

QuickTaskDialog::QuickTaskDialog(bool toToday, QWidget* context)
    : ModalDialog(context), app_(AppScope::of(context)), toToday_(toToday) {
  setObjectName(QStringLiteral("quickTaskDialog"));
  const QString title = QStringLiteral("New task");
  setWindowTitle(title);
  auto* column = dialogColumn(this, title);
  fitContentWidth(this, column, kWidth);

  name_ = new QLineEdit(this);
  name_->setObjectName(QStringLiteral("quickTaskName"));
  name_->setPlaceholderText(QStringLiteral("What needs doing?"));
  column->addWidget(captioned(QStringLiteral("Name"), name_));
  new TaskNameAutocomplete(
      name_, {.onPickTask = [this](std::shared_ptr<Task> task) { pickExisting(task); },
              .onPickTemplate = [this](std::shared_ptr<Template> tmpl) { pickTemplate(tmpl); }});

  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("quickTaskTarget"));
  auto* row = bareRow(strip);
  backlog_ = segment(QStringLiteral("Backlog"), strip);
  today_ = segment(QStringLiteral("Today"), strip);
  row->addWidget(backlog_, 1);
  row->addWidget(today_, 1);
  connect(backlog_, &QToolButton::clicked, this, [this] { setToToday(false); });
  connect(today_, &QToolButton::clicked, this, [this] { setToToday(true); });
  column->addWidget(strip);
  // Needs both segments to exist; it gives them their first checked state, colours and icons.
  setToToday(toToday_);

  QPushButton* add = filledButton(QStringLiteral("Add"));
  add->setObjectName(QStringLiteral("confirmButton"));
  addCancelConfirmRow(this, column, QStringLiteral("Cancel"), add, [this] { submit(); });
  connect(name_, &QLineEdit::returnPressed, this, &QuickTaskDialog::submit);
  name_->setFocus();
}

void QuickTaskDialog::setToToday(bool toToday) {
  toToday_ = toToday;
  // A click on a checkable button flips it, so both are set again here: clicking the active
  // segment leaves it on, and exactly one is checked.
  backlog_->setChecked(!toToday);
  today_->setChecked(toToday);
  paintSelected(backlog_, !toToday);
  paintSelected(today_, toToday);
  // The icons take the text colour of their state.
  backlog_->setIcon(glyphIcon(Glyph::moveToInboxOutlined,
                              backlog_->palette().color(QPalette::ButtonText), tokens::kIconMd));
  today_->setIcon(
      glyphIcon(Glyph::today, today_->palette().color(QPalette::ButtonText), tokens::kIconMd));
}

// The current local calendar date, not the logical day: the user said
// "today" looking at the clock.
std::optional<DateTime> QuickTaskDialog::target() const {
  // No date stands for the backlog.
  if (!toToday_) return std::nullopt;
  return dateOnly(Clock::now());
}

void QuickTaskDialog::storeTarget() {
  // Written without waiting: the dialog closes at once.
  [[maybe_unused]] auto write =
      app_.setSetting(kTargetKey, toToday_ ? QStringLiteral("today") : QStringLiteral("backlog"));
}

void QuickTaskDialog::submit() {
  const QString name = name_->text().trimmed();
  // A blank name adds no task, yet the chosen target is still stored and the dialog closes. A
  // named task starts with an estimate of 30 minutes.
  if (!name.isEmpty()) app_.addTask(name, target(), std::nullopt, {.estimatedMinutes = 30});
  storeTarget();
  done(QDialog::Rejected);
}

void QuickTaskDialog::pickExisting(const std::shared_ptr<Task>& task) {
  // The target is stored when it is used, not on each click of a segment.
  storeTarget();
  if (toToday_) {
    // For today the task is assigned here and no editor follows; for the backlog it is handed back
    // and opened in the editor.
    app_.assignTaskToDate(task->id, target());
    return done(QDialog::Rejected);
  }
  picked_ = task;
  accept();
}

void QuickTaskDialog::pickTemplate(const std::shared_ptr<Template>& tmpl) {
  app_.instantiateTemplate(tmpl, target());
  storeTarget();
  done(QDialog::Rejected);
}

QCoro::Task<> showQuickBacklogTaskDialog(QWidget* context) {
  QPointer<QWidget> caller(context);
  AppState& app = AppScope::of(context);
  const std::optional<QString> stored = co_await app.getSetting(kTargetKey);
  // Only the view's existence is checked before the dialog is built; openEditorFor() checks later
  // that it is also visible.
  if (!caller) co_return;
  DialogHandle<QuickTaskDialog> dialog(
      new QuickTaskDialog(stored == QStringLiteral("today"), context));
  // The dialog starts on Backlog unless the stored value is exactly "today", so a first use starts
  // there too.
  const std::optional<int> result = co_await runModal(dialog.get());
  if (result != QDialog::Accepted || !dialog || !dialog->picked()) co_return;
  openEditorFor(caller, dialog->picked());
}

}  // namespace lumenfold
