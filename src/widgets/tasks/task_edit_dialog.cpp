/*
 * Runs the modal editor of one task. The constructor builds the fixed sections once and copies the
 * planning fields into members; the rebuild methods then refill the boxes that follow the model,
 * at first directly and later through rebuildLater_ whenever AppState reports a change. Edits take
 * two roads: text, dates, estimate, end-of-day flags and repeat rule stay a draft until save()
 * sends them as one command, while subtask, goal, prerequisite and batch actions reach AppState at
 * once and so outlive Cancel. The pickers, share flows and scope questions are coroutines that
 * check that the dialog still exists after each wait before touching it.
 */
#include "widgets/tasks/task_edit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/event.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/controllers/app_router.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/description_location_fields.h"
#include "widgets/kit/dialog_actions_row.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/due_date_buttons.h"
#include "widgets/kit/duration_units_field.h"
#include "widgets/kit/end_of_day_field.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/series_scope_dialog.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_fields.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/task_card.h"

namespace lumenfold {

namespace {

constexpr int kDropZoneHeight = 44;

// Shown by shareTask() before a task is shared.
const QString kExplanation = QStringLiteral(
    "Moves this task (its subtasks too) into a shared space you own. People you invite can "
    "accept or decline it; once they accept, anyone can edit or complete it — done for "
    "everyone. Assigning it to a day or scheduling it claims it; unclaimed tasks sit in "
    "everyone's backlog.");

// The three faces of the repeat section, kept in repeatKind_ so that rebuildRepeat() can tell
// whether the section has to change.
enum RepeatKind { sharedNote, instanceNote, repeatField };

// The box keeps its layout and loses only what is in it. Each box cleared here must have been
// given its layout by bareRow or bareColumn first.
void clearBox(QWidget* box) { clearLayout(box->layout()); }

QLabel* sectionHeader(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

QLabel* iconLabel(Glyph glyph, const QColor& color) {
  auto* label = new QLabel;
  label->setPixmap(
      glyphIcon(glyph, color, tokens::kIconMd).pixmap(tokens::kIconMd, tokens::kIconMd));
  label->setFixedSize(tokens::kIconMd, tokens::kIconMd);
  return label;
}

// The grip of a subtask row; a press here is a drag, never a click.
class SubtaskGrip : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  // QLabel would leave the press ignored and Qt would hand it to the parent widgets; accepting it
  // ends it at the grip.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
};

// "Jan".."Dec" and the time as the locale writes it.
QString eventStartText(DateTime start, const QLocale& locale) {
  return fmtDate(start) + QLatin1Char(' ') +
         locale.toString(QTime(start.hour(), start.minute()), shortTimeFormat(locale));
}

}  // namespace

// Under the subtask rows while one of them is dragged: a drop here makes
// the subtask a task of its own in the backlog.
class TaskEditDialog::DropZone : public QWidget {
 public:
  // The editor is kept in editor_ because parentWidget() won't give it: adding the zone to the
  // subtask column's layout moves it under another parent.
  explicit DropZone(TaskEditDialog* editor) : QWidget(editor), editor_(editor) {
    setObjectName(QStringLiteral("subtaskDropZone"));
    setFixedHeight(kDropZoneHeight);
    new DropTarget(this, {.willAccept = [this](const DragPayload& payload, QPoint) {
                            // Only a subtask of the edited task is taken. Other payloads, and
                            // subtasks dragged out of another parent, are turned down.
                            const auto* drag = payload.as<SubtaskDrag>();
                            return drag && drag->parentId == editor_->task()->id;
                          },
                          .move = [this](const DragPayload&, QPoint) { setOver(true); },
                          .leave = [this] { setOver(false); },
                          .drop = [this](const DropDetails& details) {
                            // The highlight goes first, since dropSubtask() hides the zone and
                            // changes the model. The payload is dereferenced unchecked, so this
                            // relies on willAccept having matched its type.
                            setOver(false);
                            editor_->dropSubtask(*details.payload.as<SubtaskDrag>());
                          }});
  }

  bool over() const { return over_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = t.color(over_ ? t.colors.onPrimaryContainer : t.colors.onSurfaceVariant);
    // Dashed and unfilled while waiting, solid and filled while the pointer is over it.
    QPen edge(t.color(over_ ? t.colors.primary : t.colors.outline), 1.2);
    if (!over_) edge.setStyle(Qt::DashLine);
    p.setPen(edge);
    p.setBrush(over_ ? t.color(t.colors.primaryContainer) : Qt::transparent);
    // The 1 px inset leaves room for the outer half of the 1.2 px pen (0.6 px), which the widget's
    // edge would otherwise cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);

    const QString text = QStringLiteral("Drop to move to the backlog");
    const QFontMetrics metrics(font());
    // Icon, 8 px gap and text are centred as one block: in a zone 400 wide with a block of 240,
    // the icon starts at 80 and the text follows after icon and gap.
    const int width = tokens::kIconMd + 8 + metrics.horizontalAdvance(text);
    const int left = (this->width() - width) / 2;
    p.drawPixmap(
        left, (height() - tokens::kIconMd) / 2,
        glyphIcon(Glyph::output, ink, tokens::kIconMd).pixmap(tokens::kIconMd, tokens::kIconMd));
    p.setPen(ink);
    p.drawText(QRect(left + tokens::kIconMd + 8, 0, width, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text);
  }

 private:
  // Move events keep coming while the pointer travels over the zone; only a real change repaints
  // it.
  void setOver(bool over) {
    if (over_ == over) return;
    over_ = over;
    update();
  }

  TaskEditDialog* editor_;
  bool over_ = false;
};

// The task must not be null, as the initialisers read it. They read task_ and not the parameter,
// which has been moved from by then. A task counts as an instance when it has a series id but its
// own rule doesn't repeat; that is settled here and not worked out again while the dialog is open.
TaskEditDialog::TaskEditDialog(std::shared_ptr<Task> task, QWidget* context)
    : ModalDialog(context),
      task_(std::move(task)),
      app_(AppScope::of(context)),
      cloud_(CloudServicesScope::maybeOf(context)),
      assignedDate_(task_->assignedDate),
      dueDate_(task_->dueDate),
      dueMinutes_(task_->dueMinutes),
      estMinutes_(task_->estimatedMinutes),
      disposable_(task_->isDisposable),
      toBacklog_(task_->toBacklog),
      toNextDay_(task_->toNextDay),
      recurrence_(task_->recurrence),
      instance_(task_->seriesId && !task_->recurrence.repeats()) {
  setObjectName(QStringLiteral("taskEditDialog"));
  const QString title = QStringLiteral("Edit task");
  setWindowTitle(title);
  // Held for as long as the editor is open. QDialog emits finished for every result passed to
  // done(), so saving, cancelling and deleting all release it.
  hold_ = SyncHold(app_, task_->id);
  connect(this, &QDialog::finished, this, [this] { hold_.release(); });

  auto* column = dialogColumn(this, title);
  fitContentWidth(this, column, kContentWidth);
  QVBoxLayout* body = scrollingColumn(this, column);
  body->setSpacing(tokens::kSpaceLg);
  QWidget* content = body->parentWidget();
  content->setObjectName(QStringLiteral("taskEditContent"));

  // 1. The name.
  name_ = new QLineEdit(task_->name, content);
  name_->setObjectName(QStringLiteral("taskName"));
  body->addWidget(captioned(QStringLiteral("Name"), name_));
  // The returned QCoro task is dropped on purpose: such a coroutine starts at once and runs on
  // without it. The same holds for the other discarded runs below.
  connect(name_, &QLineEdit::returnPressed, this, [this] { [[maybe_unused]] auto run = save(); });

  // 2. The goal.
  goalBox_ = new QWidget(content);
  bareRow(goalBox_, tokens::kSpaceXs);
  body->addWidget(goalBox_);

  // 3. The mode.
  body->addWidget(new TagFields({.record = task_, .showMode = true, .showLabels = false}, content));

  // 4. Description, estimate row, location.
  desc_ = new QPlainTextEdit(content);
  desc_->setObjectName(QStringLiteral("taskDescription"));
  desc_->setPlainText(task_->description);
  location_ = new QLineEdit(task_->location, content);
  location_->setObjectName(QStringLiteral("taskLocation"));
  body->addWidget(descriptionLocationFields(desc_, location_, {buildEstimateRow()}));

  // 5. The due row.
  auto* due = new QWidget(content);
  QHBoxLayout* dueLine = bareRow(due, tokens::kSpaceXs);
  dueLine->addWidget(new QLabel(QStringLiteral("Due")));
  dueBox_ = new QWidget(due);
  bareRow(dueBox_, tokens::kSpaceXs);
  dueLine->addWidget(dueBox_);
  dueLine->addStretch(1);
  body->addWidget(due);
  // The due buttons show draft values, not the model's, so they are filled here and after each
  // edit, and rebuild() leaves them out.
  rebuildDueButtons();

  // 6. Subtasks.
  auto* subtasks = new QWidget(content);
  QVBoxLayout* subtaskColumn = bareColumn(subtasks, tokens::kSpaceXs);
  subtaskColumn->addWidget(sectionHeader(QStringLiteral("Subtasks")));
  microNote_ = mutedLine(QStringLiteral("Microtasks (0 min) can't have subtasks."));
  subtaskColumn->addWidget(microNote_);
  subtaskRows_ = new QWidget(subtasks);
  bareColumn(subtaskRows_, tokens::kSpaceXs);
  subtaskColumn->addWidget(subtaskRows_);
  // Stays hidden until a subtask of this task is dragged; see setSubtaskDragging().
  dropZone_ = new DropZone(this);
  dropZone_->hide();
  subtaskColumn->addWidget(dropZone_);
  newSubtaskRow_ = new QWidget(subtasks);
  QHBoxLayout* addLine = bareRow(newSubtaskRow_, tokens::kSpaceXs);
  const QColor muted = palette().color(QPalette::PlaceholderText);
  addLine->addWidget(iconLabel(Glyph::turnRight, muted));
  newSubtask_ = new QLineEdit(newSubtaskRow_);
  newSubtask_->setObjectName(QStringLiteral("newSubtask"));
  newSubtask_->setPlaceholderText(QStringLiteral("Add subtask…"));
  addLine->addWidget(newSubtask_, 1);
  QToolButton* add = compactIconButton(Glyph::plus, muted, QStringLiteral("Add subtask"));
  addLine->addWidget(add);
  connect(newSubtask_, &QLineEdit::returnPressed, this, &TaskEditDialog::addSubtask);
  connect(add, &QToolButton::clicked, this, &TaskEditDialog::addSubtask);
  subtaskColumn->addWidget(newSubtaskRow_);
  body->addWidget(subtasks);

  // 7. Labels and the end of the day.
  body->addWidget(
      new TagFields({.record = task_, .showMode = false, .showLabels = true}, content));
  // The field starts from the draft flags and reports all three together, so the members always
  // take over one consistent set.
  endOfDay_ = new EndOfDayField({disposable_, toBacklog_, toNextDay_}, content);
  connect(endOfDay_, &EndOfDayField::flagsChanged, this,
          [this](bool isDisposable, bool toBacklog, bool toNextDay) {
            disposable_ = isDisposable;
            toBacklog_ = toBacklog;
            toNextDay_ = toNextDay;
          });
  body->addWidget(endOfDay_);

  // 8 to 12: prerequisites, batch, events, share, repeat.
  for (QWidget** box : {&prereqBox_, &batchBox_, &eventsBox_, &shareBox_, &repeatBox_}) {
    *box = new QWidget(content);
    bareColumn(*box, tokens::kSpaceXs);
    body->addWidget(*box);
  }
  body->addStretch(1);

  // Only a container here; rebuildActions() fills it, because the button in it depends on the
  // share.
  leadingBox_ = new QWidget(this);
  bareRow(leadingBox_, tokens::kSpaceXs);
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  save_ = filledButton(QStringLiteral("Save"));
  save_->setObjectName(QStringLiteral("saveButton"));
  connect(cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(save_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = save(); });
  column->addWidget(new DialogActionsRow(leadingBox_, {cancel, save_}, this));

  // Without a drag manager in scope the drop zone never appears, and the rest of the editor works
  // as usual.
  if (DragManager* drags = Scope<DragManager>::maybeOf(context)) {
    connect(drags, &DragManager::dragStarted, this, [this, drags] {
      const DragPayload* payload = drags->payload();
      // The payload may be null or of another type, and a subtask may belong to another parent; in
      // all these cases the zone stays hidden.
      const auto* drag = payload ? payload->as<SubtaskDrag>() : nullptr;
      if (drag && drag->parentId == task_->id) setSubtaskDragging(true);
    });
    // Runs after any drag, related or not; for an unrelated one setSubtaskDragging() finds nothing
    // to change.
    connect(drags, &DragManager::dragEnded, this, [this] { setSubtaskDragging(false); });
  }
  // Requests a refresh instead of calling rebuild() here, since many of the editor's own buttons
  // change the model from inside their click handlers, and a rebuild replaces those very buttons.
  connect(&app_, &AppState::changed, this, [this] { rebuildLater_.request(); });

  // Must come after all the boxes exist, leadingBox_ included, as every rebuild method clears its
  // box without checking the pointer.
  rebuild();
  name_->setFocus();
}

TaskEditDialog::~TaskEditDialog() = default;

// Makes duration_ and dayBox_, and so has to run before anything calls rebuildDayButtons(). The
// row is created without a parent and handed to the description and location fields.
QWidget* TaskEditDialog::buildEstimateRow() {
  auto* estimate = new QWidget;
  QHBoxLayout* line = bareRow(estimate, tokens::kSpaceXs);
  duration_ = new DurationUnitsField(
      estMinutes_, {.label = QStringLiteral("Estimated"), .width = 130}, estimate);
  connect(duration_, &DurationUnitsField::minutesChanged, this, &TaskEditDialog::setEstimate);
  connect(duration_, &DurationUnitsField::submitted, this,
          [this] { [[maybe_unused]] auto run = save(); });
  line->addWidget(duration_, 0, Qt::AlignBottom);
  dayBox_ = new QWidget(estimate);
  bareRow(dayBox_, tokens::kSpaceXs);
  line->addWidget(dayBox_, 0, Qt::AlignBottom);
  line->addStretch(1);
  rebuildDayButtons();
  return estimate;
}

bool TaskEditDialog::isInstance() const { return instance_; }

QWidget* TaskEditDialog::subtaskDropZone() const { return dropZone_; }

ShareSession* TaskEditDialog::shares() const { return cloud_ ? cloud_->shares() : nullptr; }

// Gives a share only if the session knows it and its kind is "task". A task whose shareId names a
// share of another kind gets nothing here, so deleteTask() treats it like an unshared one.
std::optional<ShareHead> TaskEditDialog::taskShare() const {
  ShareSession* session = shares();
  if (!session || !task_->shareId) return std::nullopt;
  std::optional<ShareHead> share = session->shareById(*task_->shareId);
  if (!share || share->kind != QStringLiteral("task")) return std::nullopt;
  return share;
}

bool TaskEditDialog::leavesInsteadOfDeleting() const {
  return sharedDeleteLeaves(shares(), taskShare());
}

// Leaves out the text inputs and the day and due buttons: a model change while the dialog is open
// must not overwrite what was typed or picked but not yet saved.
void TaskEditDialog::rebuild() {
  rebuildGoal();
  rebuildSubtasks();
  rebuildPrerequisites();
  rebuildBatch();
  rebuildEvents();
  rebuildShare();
  rebuildRepeat();
  rebuildActions();
}

// Draws the draft day, not the task's. No date means the backlog, and then there is just the one
// button.
void TaskEditDialog::rebuildDayButtons() {
  clearBox(dayBox_);
  QPushButton* day =
      textButton(assignedDate_ ? fmtDate(*assignedDate_) : QStringLiteral("Backlog"));
  day->setObjectName(QStringLiteral("dayButton"));
  day->setIcon(
      glyphIcon(Glyph::calendar, day->palette().color(QPalette::ButtonText), tokens::kIconMd));
  // The slot to fill and the method that shows it are passed as member pointers, so that the
  // assigned day and the due day share one picker coroutine.
  connect(day, &QPushButton::clicked, this, [this] {
    [[maybe_unused]] auto run = pickDayInto(&TaskEditDialog::assignedDate_, &TaskEditDialog::showDay);
  });
  dayBox_->layout()->addWidget(day);
  if (!assignedDate_) return;
  QToolButton* backlog = compactIconButton(
      Glyph::close, palette().color(QPalette::PlaceholderText), QStringLiteral("Move to backlog"));
  backlog->setObjectName(QStringLiteral("moveToBacklogButton"));
  connect(backlog, &QToolButton::clicked, this, [this] {
    // Only the draft loses its day; the task itself moves when save() runs.
    assignedDate_.reset();
    showDay();
  });
  dayBox_->layout()->addWidget(backlog);
}

// The three callbacks are, in order: clear, pick a day, pick a time. Each change of the draft ends
// in a call of this method again, which makes new buttons from the new values.
void TaskEditDialog::rebuildDueButtons() {
  clearBox(dueBox_);
  for (QWidget* button : dueDateButtons(
           this, dueDate_, dueMinutes_,
           [this] {
             // Date and time go together, so that clearing the date leaves no due time behind on
             // its own.
             dueDate_.reset();
             dueMinutes_.reset();
             rebuildDueButtons();
           },
           [this] {
             [[maybe_unused]] auto run =
                 pickDayInto(&TaskEditDialog::dueDate_, &TaskEditDialog::rebuildDueButtons);
           },
           [this] { [[maybe_unused]] auto run = pickDueTime(); })) {
    dueBox_->layout()->addWidget(button);
  }
}

// The row is hidden both for a task without a goal and for a goal id the model can't resolve.
void TaskEditDialog::rebuildGoal() {
  clearBox(goalBox_);
  const std::shared_ptr<Goal> goal = task_->goalId ? app_.goalById(*task_->goalId) : nullptr;
  goalBox_->setVisible(goal != nullptr);
  if (!goal) return;
  const Theme& t = ThemeScope::of(this);
  const QColor accent = t.color(t.colors.primary);
  // The cast holds because the constructor gave goalBox_ its layout with bareRow.
  auto* line = static_cast<QHBoxLayout*>(goalBox_->layout());
  line->addWidget(iconLabel(Glyph::accountTreeOutlined, accent));
  // The goal's page opens over the editor.
  QPushButton* name = textButton(goal->name);
  name->setObjectName(QStringLiteral("goalName"));
  connect(name, &QPushButton::clicked, this, [this, id = goal->id] { openGoalPage(this, id); });
  line->addWidget(name);
  line->addStretch(1);
  QToolButton* remove = compactIconButton(
      Glyph::close, palette().color(QPalette::PlaceholderText), QStringLiteral("Remove from goal"));
  remove->setObjectName(QStringLiteral("removeGoalButton"));
  // Removing the goal changes the task at once, without Save, so the button asks for the edit
  // right itself.
  remove->setEnabled(app_.canEditShare(task_->shareId));
  connect(remove, &QToolButton::clicked, this, [this] { app_.clearTaskGoal(task_); });
  line->addWidget(remove);
}

// Visibility follows the draft estimate, not the saved one. A microtask without subtasks shows the
// note; one that already has some keeps their rows but shows neither the note nor the input for
// new ones.
void TaskEditDialog::rebuildSubtasks() {
  clearBox(subtaskRows_);
  const auto subtasks = app_.subtasksOf(*task_);
  microNote_->setVisible(isMicro() && subtasks.empty());
  newSubtaskRow_->setVisible(!isMicro());
  const QColor muted = palette().color(QPalette::PlaceholderText);
  const Theme& t = ThemeScope::of(this);
  const QColor accent = t.color(t.colors.primary);
  for (const std::shared_ptr<Task>& subtask : subtasks) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("subtaskRow-") + subtask->id);
    QHBoxLayout* layout = bareRow(line, tokens::kSpaceXs);

    auto* grip = new SubtaskGrip;
    grip->setObjectName(QStringLiteral("subtaskGrip-") + subtask->id);
    grip->setPixmap(glyphIcon(Glyph::dragIndicator, muted, tokens::kIconMd)
                        .pixmap(tokens::kIconMd, tokens::kIconMd));
    grip->setFixedSize(tokens::kIconMd, tokens::kIconMd);
    grip->setCursor(Qt::OpenHandCursor);
    grip->setToolTip(QStringLiteral("Drag out to move this to the backlog"));
    // Shows the tip set just above after kHoverTipDelay, in place of Qt's own delay.
    new HoverToolTip(grip);
    const QString parentId = task_->id;
    const QString subtaskId = subtask->id;
    // The drag carries ids and no task pointers, so whoever receives it looks both tasks up in the
    // model as it is at the drop.
    new DragSource(
        grip, [parentId, subtaskId] { return DragPayload::of(SubtaskDrag{parentId, subtaskId}); },
        [this, subtaskId] {
          // Looked up when the drag starts; if the subtask is gone by then, the feedback has an
          // empty name.
          const std::shared_ptr<Task> sub = app_.taskById(subtaskId);
          return subtaskDragFeedback(ThemeScope::of(this), sub ? sub->name : QString());
        });
    layout->addWidget(grip);

    const bool done = subtask->isCompleted;
    auto* tick = new QToolButton;
    tick->setObjectName(QStringLiteral("subtaskTick-") + subtask->id);
    tick->setAutoRaise(true);
    tick->setCursor(Qt::PointingHandCursor);
    tick->setIcon(glyphIcon(done ? Glyph::checkBoxChecked : Glyph::checkBoxOutline,
                            done ? accent : muted, tokens::kIconMd));
    tick->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    // Ticking takes effect in the model straight away; the new state of the icon comes with the
    // rebuild that follows the change.
    connect(tick, &QToolButton::clicked, this, [this, subtaskId] { app_.toggleSubtask(subtaskId); });
    layout->addWidget(tick);
    auto* name = new ElidedLabel(line);
    name->setFullText(subtask->name);
    if (done) name->setInk(muted);
    layout->addWidget(name, 1);

    QToolButton* promote =
        compactIconButton(Glyph::moveToInboxOutlined, muted, QStringLiteral("Move to backlog"));
    // The row may be older than the model, so the subtask is looked up again on the click, and
    // nothing happens if it has gone. The delete button below does the same.
    connect(promote, &QToolButton::clicked, this, [this, subtaskId] {
      if (const std::shared_ptr<Task> sub = app_.taskById(subtaskId))
        app_.promoteSubtask(task_, sub);
    });
    layout->addWidget(promote);
    QToolButton* remove =
        compactIconButton(Glyph::deleteOutlined, muted, QStringLiteral("Delete subtask"));
    connect(remove, &QToolButton::clicked, this, [this, subtaskId] {
      if (const std::shared_ptr<Task> sub = app_.taskById(subtaskId)) app_.removeSubtask(sub);
    });
    layout->addWidget(remove);
    subtaskRows_->layout()->addWidget(line);
  }
}

// Ids that no longer lead to a task are skipped: with three ids of which one is unknown, two chips
// appear. If none can be resolved, the section is hidden, header included.
void TaskEditDialog::rebuildPrerequisites() {
  clearBox(prereqBox_);
  std::vector<std::shared_ptr<Task>> prerequisites;
  for (const QString& id : task_->dependencyIds) {
    if (std::shared_ptr<Task> prerequisite = app_.taskById(id))
      prerequisites.push_back(prerequisite);
  }
  prereqBox_->setVisible(!prerequisites.empty());
  if (prerequisites.empty()) return;
  prereqBox_->layout()->addWidget(sectionHeader(QStringLiteral("Depends on")));
  auto* chips = new QWidget;
  auto* flow = new FlowLayout(chips, 6);
  for (const std::shared_ptr<Task>& prerequisite : prerequisites) {
    auto* chip = new Chip({.label = prerequisite->name, .deleteGlyph = Glyph::close});
    chip->setObjectName(QStringLiteral("prerequisite-") + prerequisite->id);
    connect(chip, &Chip::deletePressed, this,
            [this, id = prerequisite->id] { app_.removeDependency(task_, id); });
    flow->addWidget(chip);
  }
  prereqBox_->layout()->addWidget(chips);
}

void TaskEditDialog::rebuildBatch() {
  clearBox(batchBox_);
  const std::vector<std::shared_ptr<Task>> members =
      task_->batchId ? app_.batchOf(task_) : std::vector<std::shared_ptr<Task>>{};
  // A batch of one isn't worth a section, so it is hidden until there are at least two members.
  batchBox_->setVisible(members.size() >= 2);
  if (members.size() < 2) return;

  auto* head = new QWidget;
  QHBoxLayout* headLine = bareRow(head, tokens::kSpaceXs);
  headLine->addWidget(sectionHeader(QStringLiteral("Batch")));
  headLine->addStretch(1);
  QPushButton* unbatch = textButton(QStringLiteral("Unbatch all"));
  unbatch->setObjectName(QStringLiteral("unbatchAllButton"));
  connect(unbatch, &QPushButton::clicked, this, [this] {
    // Checked again on the click, because the task may have left its batch since the button was
    // made.
    if (task_->batchId) app_.dissolveTaskBatch(*task_->batchId);
  });
  headLine->addWidget(unbatch);
  batchBox_->layout()->addWidget(head);

  const QColor muted = palette().color(QPalette::PlaceholderText);
  for (const std::shared_ptr<Task>& member : members) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("batchRow-") + member->id);
    QHBoxLayout* layout = bareRow(line, tokens::kSpaceXs);
    layout->addWidget(iconLabel(Glyph::link, muted));
    auto* name = new ElidedLabel(line);
    QFont font = name->font();
    // The edited task stands out among its batch; the comparison is by pointer, so it needs the
    // model to hand out the same object.
    if (member == task_) font.setWeight(QFont::DemiBold);
    font.setStrikeOut(member->isCompleted);
    name->setFont(font);
    name->setFullText(member->name);
    layout->addWidget(name, 1);
    // The gap lies before a member, so the one with order 0 has none to show. From order 1 on, a
    // gap of 0 reads "no gap" and one of 15 reads "15m gap".
    if (member->batchOrder >= 1) {
      const QString gap = member->batchGapBefore < 1
                              ? QStringLiteral("no gap")
                              : QString::number(member->batchGapBefore) + QStringLiteral("m gap");
      auto* chip = new Chip({.label = gap});
      chip->setObjectName(QStringLiteral("gapChip-") + member->id);
      connect(chip, &Chip::pressed, this,
              [this, member] { [[maybe_unused]] auto run = editGap(member); });
      layout->addWidget(chip);
    }
    QToolButton* remove = compactIconButton(Glyph::close, muted, QStringLiteral("Remove from batch"));
    connect(remove, &QToolButton::clicked, this,
            [this, member] { app_.removeTaskFromBatch(member); });
    layout->addWidget(remove);
    batchBox_->layout()->addWidget(line);
  }
}

void TaskEditDialog::rebuildEvents() {
  clearBox(eventsBox_);
  const QList<std::shared_ptr<Event>> events = app_.eventsForTask(*task_);
  eventsBox_->setVisible(!events.isEmpty());
  if (events.isEmpty()) return;
  eventsBox_->layout()->addWidget(sectionHeader(QStringLiteral("Scheduled at")));
  for (const std::shared_ptr<Event>& event : events) {
    QPushButton* open = textButton(event->name + QStringLiteral(" · ") +
                                   eventStartText(event->start, locale()));
    open->setObjectName(QStringLiteral("scheduledAt-") + event->id);
    open->setIcon(glyphIcon(Glyph::openInNew, open->palette().color(QPalette::ButtonText), 16));
    open->setStyleSheet(QStringLiteral("text-align: left;"));
    // Opening the event closes this editor without saving; see openEvent().
    connect(open, &QPushButton::clicked, this, [this, id = event->id] { openEvent(id); });
    eventsBox_->layout()->addWidget(open);
  }
}

void TaskEditDialog::rebuildShare() {
  clearBox(shareBox_);
  // Sharing needs the cloud services, so without them in scope the whole section is absent.
  shareBox_->setVisible(cloud_ != nullptr);
  if (!cloud_) return;
  shareBox_->layout()->addWidget(shareSectionRow(
      this, AppState::shareableTask(*task_), QStringLiteral("Shared — manage members"),
      [this] { [[maybe_unused]] auto run = shareTask(); }, shares(), task_->shareId,
      QStringLiteral("Share task")));
}

// A share wins over a series, and a series over the editable field: a shared instance shows the
// share note.
void TaskEditDialog::rebuildRepeat() {
  const int kind = task_->shareId ? sharedNote : (isInstance() ? instanceNote : repeatField);
  // Called on every model change, so it keeps the section when nothing relevant differs; otherwise
  // the recurrence field would be replaced while in use. The day matters only to the field: moving
  // the task from Monday to Tuesday rebuilds the field but leaves either note alone.
  if (kind == repeatKind_ && (kind != repeatField || repeatAnchor_ == assignedDate_)) return;
  repeatKind_ = kind;
  repeatAnchor_ = assignedDate_;
  clearBox(repeatBox_);
  if (kind == sharedNote) {
    repeatBox_->layout()->addWidget(mutedLine(QStringLiteral("Shared tasks can't repeat.")));
  } else if (kind == instanceNote) {
    repeatBox_->layout()->addWidget(mutedLine(QStringLiteral("Part of a repeating series.")));
  } else {
    // Starts from the draft rule, so a rule chosen but not saved survives the rebuild that a new
    // day causes.
    auto* field = new RecurrenceField(recurrence_, assignedDate_);
    field->setObjectName(QStringLiteral("repeatField"));
    connect(field, &RecurrenceField::changed, this, &TaskEditDialog::setRecurrence);
    repeatBox_->layout()->addWidget(field);
  }
}

// Makes a new button each time, so delete_ must not be kept elsewhere across a rebuild. Leaving is
// possible without the edit right; deleting isn't.
void TaskEditDialog::rebuildActions() {
  clearBox(leadingBox_);
  const bool leaves = leavesInsteadOfDeleting();
  delete_ = destructiveTextButton(leaves ? QStringLiteral("Leave") : QStringLiteral("Delete"));
  delete_->setObjectName(QStringLiteral("deleteButton"));
  delete_->setEnabled(leaves || app_.canEditShare(task_->shareId));
  connect(delete_, &QPushButton::clicked, this,
          [this] { [[maybe_unused]] auto run = deleteTask(); });
  leadingBox_->layout()->addWidget(delete_);
}

// Compares before and after the new value is stored, and refreshes the subtasks only when the task
// becomes or stops being a microtask. Going from 30 to 45 minutes touches no row.
void TaskEditDialog::setEstimate(int minutes) {
  const bool wasMicro = isMicro();
  estMinutes_ = minutes;
  if (wasMicro == isMicro()) return;
  rebuildSubtasks();
}

// Adds to the model at once, not to the draft. The text is trimmed, so "  Buy milk " becomes "Buy
// milk" and blanks alone add nothing. Focus returns to the input so that several can be typed in a
// row.
void TaskEditDialog::addSubtask() {
  if (isMicro()) return;
  const QString text = newSubtask_->text().trimmed();
  if (text.isEmpty()) return;
  app_.addSubtask(task_, text);
  newSubtask_->clear();
  newSubtask_->setFocus();
}

// Starting to repeat switches the next-day flag off, in the draft and in the field that shows it.
// Only the step from not repeating to repeating does so; changing one repeating rule for another
// leaves the flag as it is. The old rule is needed for that test, so the new one is stored last.
void TaskEditDialog::setRecurrence(const Recurrence& rule) {
  if (rule.repeats() && !recurrence_.repeats() && toNextDay_) {
    toNextDay_ = false;
    endOfDay_->setFlags({disposable_, toBacklog_, toNextDay_});
  }
  recurrence_ = rule;
}

void TaskEditDialog::setSubtaskDragging(bool dragging) {
  if (subtaskDragging_ == dragging) return;
  subtaskDragging_ = dragging;
  dropZone_->setVisible(dragging);
}

// Hides the zone without waiting for the drag to end, then looks both tasks up by id; if either
// has gone, nothing is promoted.
void TaskEditDialog::dropSubtask(const SubtaskDrag& drag) {
  setSubtaskDragging(false);
  const std::shared_ptr<Task> parent = app_.taskById(drag.parentId);
  const std::shared_ptr<Task> subtask = app_.taskById(drag.subtaskId);
  if (parent && subtask) app_.promoteSubtask(parent, subtask);
}

// Router and event are fetched before the dialog closes, so that they don't depend on it
// afterwards. Closing as rejected drops the draft.
void TaskEditDialog::openEvent(const QString& eventId) {
  AppRouter* router = Scope<AppRouter>::maybeOf(this);
  const std::shared_ptr<Event> event = app_.eventById(eventId);
  done(QDialog::Rejected);
  if (router && event) router->showEventEditor(event);
}

// Fills the given date slot of the draft and calls the method that shows it. A cancelled picker
// returns no day and leaves the slot untouched; a chosen one is stored as local midnight.
QCoro::Task<> TaskEditDialog::pickDayInto(std::optional<DateTime> TaskEditDialog::*slot,
                                          void (TaskEditDialog::*show)()) {
  // The dialog may be destroyed while the picker is open. The guard turns null then, and it is
  // tested before any member is used.
  QPointer<TaskEditDialog> self(this);
  QCoro::Task<std::optional<CalendarDay>> picking = pickPlanningDate(this, this->*slot);
  const std::optional<CalendarDay> day = co_await picking;
  if (!self || !day) co_return;
  this->*slot = day->toLocalMidnight();
  (this->*show)();
}

// The repeat field is anchored to the assigned day, so a new day has to reach it as well as the
// buttons.
void TaskEditDialog::showDay() {
  rebuildDayButtons();
  rebuildRepeat();
}

QCoro::Task<> TaskEditDialog::pickDueTime() {
  QPointer<TaskEditDialog> self(this);
  QCoro::Task<std::optional<int>> picking = pickDueMinutes(this, dueMinutes_);
  const std::optional<int> minutes = co_await picking;
  // Tests whether a time was chosen, not its value, so 0 minutes is a valid choice.
  if (!self || !minutes) co_return;
  dueMinutes_ = minutes;
  rebuildDueButtons();
}

// The member is taken by value: the coroutine's own pointer keeps it alive even if a rebuild
// deletes the chip that started it.
QCoro::Task<> TaskEditDialog::editGap(std::shared_ptr<Task> member) {
  QPointer<TaskEditDialog> self(this);
  QCoro::Task<> editing = showBatchGapDialog(this, member);
  co_await editing;
  if (self) rebuildLater_.request();
}

QCoro::Task<> TaskEditDialog::shareTask() {
  QPointer<TaskEditDialog> self(this);
  if (!cloud_) co_return;
  TaskSharing* sharing = cloud_->taskSharing();
  const std::optional<QString> owner = shares() ? shares()->uid() : std::nullopt;
  // The creating callback below holds copies of what it needs and not the dialog, so it doesn't
  // depend on the editor still being open when it runs.
  const std::shared_ptr<Task> task = task_;
  QCoro::Task<> flow = shareRecordFlow(
      this, kExplanation,
      [self] {
        if (self) self->rebuildLater_.request();
      },
      shares(),
      [sharing, owner, task] {
        return createRecordShare(sharing, &TaskSharing::shareTask, task, owner, QStringLiteral("task"));
      },
      QStringLiteral("Share “") + task_->name + QStringLiteral("”?"));
  co_await flow;
}

// The steps go from refusal to question to change: nothing is written until the edit right is
// confirmed and, for a series, a scope is chosen. Giving no scope cancels the save and leaves the
// editor open with its draft.
QCoro::Task<> TaskEditDialog::save() {
  QPointer<TaskEditDialog> self(this);
  if (refuseViewOnly(this, app_, task_->shareId)) co_return;
  std::optional<SeriesScope> scope;
  if (app_.taskInSeries(*task_)) {
    QCoro::Task<std::optional<SeriesScope>> asking = showSeriesScopeDialog(this, false, true);
    scope = co_await asking;
    if (!self || !scope) co_return;
  }
  if (!stillOnScreen(QPointer<QWidget>(self.data()))) co_return;

  // One command carries all the draft fields. Outside a series the scope stays empty.
  runCommand(app_, cmd::editTask, {.tasks = {task_}, .scope = scope, .taskDraft = draft()});
  // The command changes the model, which may have brought the dialog down, so the guard is tested
  // once more before its widgets are used.
  if (!self) co_return;
  // The draft has already carried this text along, so it is emptied to keep it from being added a
  // second time.
  newSubtask_->clear();
  done(QDialog::Accepted);
}

// Takes the texts as they stand in the inputs, untrimmed. A subtask typed but not yet added comes
// along as newSubtask, so Save doesn't lose it.
TaskDraft TaskEditDialog::draft() const {
  return TaskDraft{.name = name_->text(),
                   .description = desc_->toPlainText(),
                   .location = location_->text(),
                   .estimatedMinutes = estMinutes_,
                   .assignedDate = assignedDate_,
                   .dueDate = dueDate_,
                   .dueMinutes = dueMinutes_,
                   .isDisposable = disposable_,
                   .toBacklog = toBacklog_,
                   .toNextDay = toNextDay_,
                   .recurrence = recurrence_,
                   .newSubtask = newSubtask_->text()};
}

// Takes one of three ways: a shared task goes through the delete-or-leave flow, a task in a series
// asks for the scope, and any other is deleted without a question here. Backing out of either
// question keeps the editor open.
QCoro::Task<> TaskEditDialog::deleteTask() {
  QPointer<TaskEditDialog> self(this);
  // A copy held in the coroutine, because the flow is handed the share itself and the model may
  // change while it waits.
  const std::optional<ShareHead> share = taskShare();
  if (share && cloud_) {
    QCoro::Task<bool> flow = deleteOrLeaveShareFlow(
        this,
        QStringLiteral("“") + task_->name +
            QStringLiteral("” is shared. Deleting it removes it for every member."),
        shares(), *share);
    const bool gone = co_await flow;
    if (!self || !gone) co_return;
  } else if (app_.taskInSeries(*task_)) {
    QCoro::Task<std::optional<SeriesScope>> asking = showSeriesScopeDialog(this, true, true);
    const std::optional<SeriesScope> scope = co_await asking;
    if (!self || !scope) co_return;
    app_.deleteTaskScoped(task_, *scope);
  } else {
    app_.deleteTask(task_->id);
  }
  // The deletion may already have closed the editor through the model's change, so it is closed
  // only if it still exists.
  if (self) done(QDialog::Accepted);
}

// Does nothing without a context or a task, which the constructor relies on. The dialog's result
// is ignored: saving and deleting have done their work before it closes, so callers only learn
// that it has ended.
QCoro::Task<> showTaskEditDialog(QWidget* context, std::shared_ptr<Task> task) {
  if (!context || !task) co_return;
  DialogHandle<TaskEditDialog> dialog(new TaskEditDialog(std::move(task), context));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

}  // namespace lumenfold
