/*
 * Edits an existing chapter or creates a new one in a modal dialog; a null chapter_ marks the new
 * one throughout. Name, dates, note and repeat rule stay in the dialog until save() sends them off
 * as one command, while goals, tasks, sharing and an existing chapter's tags are written at once.
 * Changes in the app state come back through two deferred requests that rebuild the sections. The
 * coroutines here outlive a click, so each one that touches the dialog after a wait first checks
 * that it still exists.
 */
#include "widgets/dialogs/chapter_edit_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "models/chapter.h"
#include "models/goal.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/goals/goal_picker_dialog.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/cloud_services_scope.h"
#include "widgets/kit/dialog_actions_row.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/recurrence_field.h"
#include "widgets/kit/task_sharing.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_fields.h"

namespace lumenfold {

namespace {

constexpr int kNoteMinLines = 2;
constexpr int kNoteMaxLines = 5;
constexpr int kAddBoxHeight = 36;
constexpr double kDoneOpacity = 0.45;

const QString kShareExplanation = QStringLiteral(
    "Moves this chapter into a shared space you own. People you invite see and can edit the "
    "chapter itself (name, note, dates); the tasks and goals each person puts in it stay their "
    "own.");

// What the repeat box shows. rebuildRepeat compares the wanted kind with the one last built to
// decide whether to rebuild.
enum RepeatKind { noRepeat, occurrenceNote, ruleField };

// Result codes of the series question past Accepted; Rejected is Cancel.
constexpr int kDeleteOne = 10;
constexpr int kDeleteSeries = 11;

QLabel* sectionCaption(const QString& text) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

DateTime todayMidnight() { return dateOnly(Clock::now().toLocal()); }

// "This chapter repeats…": Cancel (none), this one or the whole series.
QCoro::Task<std::optional<int>> askDeleteRepeating(QWidget* context) {
  const QString title = QStringLiteral("Delete repeating chapter");
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("deleteRepeatingChapterDialog"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);
  column->addWidget(
      dialogBody(QStringLiteral("This chapter repeats. Delete just this one, or the whole series?")));
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QPushButton* one = textButton(QStringLiteral("This chapter"));
  QPushButton* all = filledButton(QStringLiteral("Whole series"));
  column->addLayout(dialogButtonRow({cancel, one, all}));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  QObject::connect(one, &QPushButton::clicked, dialog.get(),
                   [d = dialog.get()] { d->done(kDeleteOne); });
  QObject::connect(all, &QPushButton::clicked, dialog.get(),
                   [d = dialog.get()] { d->done(kDeleteSeries); });
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // Closing in the usual ways gives Rejected (0) or Accepted (1), both below 10, and counts as no
  // answer; only 10 and 11 get through.
  if (!result || *result < kDeleteOne) co_return std::nullopt;
  co_return result;
}

// One task of the chapter: its tick, its name, and the × that takes it out
// of the chapter. A tap elsewhere on the row opens the task.
class ChapterTaskRow : public QWidget {
 public:
  // Reads the task once, here. The row does not follow later changes: the dialog's rebuildTasks
  // replaces the rows when the items bus reports one.
  ChapterTaskRow(AppState& app, std::shared_ptr<Task> task, QWidget* parent = nullptr)
      : QWidget(parent), task_(std::move(task)) {
    setObjectName(QStringLiteral("chapterTask-") + task_->id);
    setCursor(Qt::PointingHandCursor);
    // The theme is looked up through the parent when there is one.
    const Theme& t = ThemeScope::of(parent ? parent : this);
    const QColor muted = t.color(t.colors.onSurfaceVariant);
    const bool done = task_->isCompleted;
    QHBoxLayout* row = bareRow(this, tokens::kSpaceXs);
    auto* tick = new QToolButton(this);
    tick->setObjectName(QStringLiteral("chapterTaskTick"));
    tick->setAutoRaise(true);
    tick->setCursor(Qt::PointingHandCursor);
    tick->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    tick->setIcon(glyphIcon(done ? Glyph::checkBoxChecked : Glyph::checkBoxOutline,
                            done ? t.color(t.colors.primary) : muted, tokens::kIconMd));
    const QString id = task_->id;
    // The lambda holds the id and a guarded pointer, so a click after the app state has gone does
    // nothing.
    QObject::connect(tick, &QToolButton::clicked, this,
                     [this, app = QPointer<AppState>(&app), id] {
                       if (app) toggleTaskDone(this, *app, id);
                     });
    row->addWidget(tick);
    auto* name = new ElidedLabel(this);
    name->setObjectName(QStringLiteral("chapterTaskName"));
    QFont font = name->font();
    font.setStrikeOut(done);
    name->setFont(font);
    name->setFullText(task_->name);
    if (done) name->setInk(withAlpha(t.color(t.colors.onSurface), kDoneOpacity));
    row->addWidget(name, 1);
    QToolButton* remove = compactIconButton(Glyph::close, muted, QStringLiteral("Remove from chapter"));
    remove->setObjectName(QStringLiteral("removeFromChapter"));
    QObject::connect(remove, &QToolButton::clicked, this,
                     [app = QPointer<AppState>(&app), task = task_] {
                       if (app) app->clearTaskChapter(task);
                     });
    row->addWidget(remove);
  }

  const std::shared_ptr<Task>& task() const { return task_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    // Only a left press arms the tap. The release disarms it whatever happens, and opens the task
    // just when the pointer is still inside, so dragging off the row cancels the click.
    tap_ = event->button() == Qt::LeftButton;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (std::exchange(tap_, false) && rect().contains(event->position().toPoint()))
      openTaskEditor(window(), task_);
  }

 private:
  std::shared_ptr<Task> task_;
  bool tap_ = false;
};

}  // namespace

// Counts both ends: the 3rd to the 5th is 2 days apart plus 1, so 3, and a single day gives 1. It
// goes by calendar days, so a day shortened or lengthened by a clock change still counts as one.
int chapterLengthDays(DateTime start, DateTime end) {
  return CalendarDay::of(start).daysUntil(CalendarDay::of(end)) + 1;
}

// The outlined full-width box under the tasks that adds one to the chapter.
class ChapterEditDialog::AddTaskBox : public ThemedView {
 public:
  explicit AddTaskBox(QString chapterId, QWidget* parent = nullptr)
      : ThemedView(parent), chapterId_(std::move(chapterId)) {
    setObjectName(QStringLiteral("addChapterTask"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kAddBoxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
    p.setBrush(Qt::NoBrush);
    // Moved in by half a pixel so that the one pixel wide line falls on whole pixels and is not
    // cut at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    glyphIcon(Glyph::plus, t.color(t.colors.onSurfaceVariant), tokens::kIconMd)
        .paint(&p, QRect((width() - tokens::kIconMd) / 2, (height() - tokens::kIconMd) / 2,
                         tokens::kIconMd, tokens::kIconMd));
  }
  void mousePressEvent(QMouseEvent* event) override {
    tap_ = event->button() == Qt::LeftButton;
    event->accept();
  }
  // Follows the same press and release rule as ChapterTaskRow. The new task dialog starts with
  // this chapter filled in.
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (std::exchange(tap_, false) && rect().contains(event->position().toPoint()))
      openNewTaskDialog(window(), NewTaskPresets{.chapterId = chapterId_});
  }

 private:
  QString chapterId_;
  bool tap_ = false;
};

// `chapter` must not be null, as the initialisers read it. A chapter with a series id but no rule
// of its own is an occurrence; one that carries the repeating rule is not, and keeps its rule
// field. app_ and chapter_ feed later initialisers, so they must stay declared ahead of those
// members.
ChapterEditDialog::ChapterEditDialog(std::shared_ptr<Chapter> chapter, QWidget* context)
    : ModalDialog(context),
      app_(AppScope::of(context)),
      cloud_(CloudServicesScope::maybeOf(context)),
      chapter_(std::move(chapter)),
      mayEdit_(app_.canEditShare(chapter_->shareId)),
      isOccurrence_(chapter_->seriesId.has_value() && !chapter_->recurrence.repeats()),
      start_(dateOnly(chapter_->startDate)),
      end_(dateOnly(chapter_->endDate)),
      recurrence_(chapter_->recurrence) {
  // While the editor is open, sync leaves the chapter alone.
  hold_ = SyncHold(app_, chapter_->id);
  build(QStringLiteral("Edit chapter"));
}

// Takes the two days in either order and puts today in place of a missing one. Given the 9th and
// the 4th, the chapter runs from the 4th to the 9th; given just one day, it spans from that day to
// today.
ChapterEditDialog::ChapterEditDialog(std::optional<DateTime> oneDay,
                                     std::optional<DateTime> otherDay, QWidget* context)
    : ModalDialog(context),
      app_(AppScope::of(context)),
      cloud_(CloudServicesScope::maybeOf(context)),
      mayEdit_(true),
      isOccurrence_(false) {
  const DateTime a = oneDay ? dateOnly(*oneDay) : todayMidnight();
  const DateTime b = otherDay ? dateOnly(*otherDay) : todayMidnight();
  start_ = std::min(a, b);
  end_ = std::max(a, b);
  build(QStringLiteral("New chapter"));
}

ChapterEditDialog::~ChapterEditDialog() = default;

// Creates the widgets from top to bottom. The rebuild methods fill boxes made here, so each box
// must exist before its first rebuild, and start_ and end_ must be set before build is called.
void ChapterEditDialog::build(const QString& title) {
  setObjectName(QStringLiteral("chapterEditDialog"));
  setWindowTitle(title);
  QVBoxLayout* outer = dialogColumn(this, title);
  fitContentWidth(this, outer, kContentWidth);
  QVBoxLayout* body = scrollingColumn(this, outer, tokens::kDialogMaxHeight);
  body->setSpacing(tokens::kSpaceLg);
  body->parentWidget()->setObjectName(QStringLiteral("chapterEditContent"));

  name_ = new QLineEdit(chapter_ ? chapter_->name : QString());
  name_->setObjectName(QStringLiteral("chapterName"));
  name_->setEnabled(mayEdit_);
  // Return in the name field moves the focus on to the next one.
  connect(name_, &QLineEdit::returnPressed, this, [this] { focusNextChild(); });
  body->addWidget(captioned(QStringLiteral("Name"), name_));

  body->addWidget(dateRow());

  note_ = new QPlainTextEdit(chapter_ ? chapter_->note : QString());
  note_->setObjectName(QStringLiteral("chapterNote"));
  note_->setTabChangesFocus(true);
  note_->setEnabled(mayEdit_);
  setLineRange(note_, kNoteMinLines, kNoteMaxLines);
  body->addWidget(captioned(QStringLiteral("Note"), note_));

  repeatBox_ = new QWidget;
  bareColumn(repeatBox_);
  body->addWidget(repeatBox_);
  rebuildRepeat();

  // An existing chapter is handed to the tag fields as their record. A new one has nothing to
  // write to yet, so its choices wait in the pending members until save() reads them.
  if (chapter_) {
    tags_ = new TagFields({.record = chapter_, .showMode = true, .showLabels = true});
  } else {
    tags_ = new TagFields({.pendingModeId = pendingModeId_,
                           .pendingLabelIds = pendingLabelIds_,
                           .onModeChanged =
                               [this](const std::optional<QString>& id) { pendingModeId_ = id; },
                           .onLabelsChanged =
                               [this](const QStringList& ids) { pendingLabelIds_ = ids; }});
  }
  tags_->setObjectName(QStringLiteral("chapterTags"));
  body->addWidget(tags_);

  // Sharing, goals and tasks refer to a stored chapter by its id, so a new one gets a hint in
  // their place.
  if (!chapter_) {
    QLabel* hint = mutedLine(QStringLiteral("Save the chapter to add goals, tasks, and collaborators."));
    hint->setObjectName(QStringLiteral("newChapterHint"));
    body->addWidget(hint);
  } else {
    shareBox_ = new QWidget;
    shareBox_->setObjectName(QStringLiteral("chapterShareBox"));
    bareColumn(shareBox_);
    body->addWidget(shareBox_);
    goalsBox_ = new QWidget;
    goalsBox_->setObjectName(QStringLiteral("chapterGoals"));
    bareColumn(goalsBox_, tokens::kSpaceXs);
    body->addWidget(goalsBox_);
    tasksBox_ = new QWidget;
    tasksBox_->setObjectName(QStringLiteral("chapterTasks"));
    bareColumn(tasksBox_, tokens::kSpaceXs);
    body->addWidget(tasksBox_);
    // Filled once directly; after that the signals below bring them up to date. The app state's
    // signal leads to the sharing and goals part, the items bus to the task rows.
    rebuildSections();
    rebuildTasks();
    connect(&app_, &AppState::changed, this, [this] { sectionsLater_.request(); });
    connect(&app_.itemsBus(), &ChangeBus::changed, this, [this] { tasksLater_.request(); });
  }

  save_ = filledButton(chapter_ ? QStringLiteral("Save") : QStringLiteral("Create"));
  save_->setObjectName(QStringLiteral("confirmButton"));
  save_->setEnabled(mayEdit_);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("cancelButton"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  if (chapter_) {
    // A member's delete leaves the share; the others keep the chapter.
    const bool leaves = sharedDeleteLeaves(shares(), chapterShare());
    delete_ = destructiveTextButton(leaves ? QStringLiteral("Leave") : QStringLiteral("Delete"));
    delete_->setObjectName(QStringLiteral("deleteButton"));
    // Leaving a share needs no right to edit, so a member who can only read still gets this
    // button.
    delete_->setEnabled(leaves || mayEdit_);
    // The task object is dropped on purpose: the coroutine carries on without it.
    connect(delete_, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = remove(); });
  }
  outer->addWidget(new DialogActionsRow(delete_, {cancel, save_}));
  // Just a new chapter puts the cursor in the name at once.
  if (!chapter_) name_->setFocus();
}

QWidget* ChapterEditDialog::dateRow() {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("chapterDates"));
  QHBoxLayout* line = bareRow(row, tokens::kSpaceXs);
  const QColor ink = palette().color(QPalette::ButtonText);
  // Both day buttons differ only in name, icon and the end they set; the flag travels through the
  // click into pickDay.
  const auto dayButton = [&](const QString& name, Glyph glyph, bool start) {
    QPushButton* button = textButton(QString());
    button->setObjectName(name);
    button->setIcon(glyphIcon(glyph, ink, tokens::kIconMd));
    button->setEnabled(mayEdit_);
    connect(button, &QPushButton::clicked, this,
            [this, start] { [[maybe_unused]] auto run = pickDay(start); });
    return button;
  };
  startButton_ = dayButton(QStringLiteral("chapterStart"), Glyph::today, true);
  endButton_ = dayButton(QStringLiteral("chapterEnd"), Glyph::event, false);
  length_ = mutedLine(QString());
  length_->setObjectName(QStringLiteral("chapterLength"));
  line->addWidget(startButton_);
  line->addWidget(new QLabel(QStringLiteral("–")));
  line->addWidget(endButton_);
  line->addSpacing(tokens::kSpaceXs);
  line->addWidget(length_);
  line->addStretch(1);
  // Fills in the texts, so both buttons and the length label have to be there by now.
  showDates();
  return row;
}

void ChapterEditDialog::showDates() {
  startButton_->setText(fmtDate(start_));
  endButton_->setText(fmtDate(end_));
  length_->setText(QString::number(chapterLengthDays(start_, end_)) + QStringLiteral("d"));
}

// The other end follows when the span would turn inside out.
void ChapterEditDialog::chooseDay(bool forStart, CalendarDay day) {
  // With the 10th to the 12th shown, choosing the 15th as start moves the end to the 15th too, and
  // choosing the 8th as end moves the start to the 8th. Either way start_ stays at or before end_,
  // which the length shown relies on.
  const DateTime chosen = day.toLocalMidnight();
  if (forStart) {
    start_ = chosen;
    end_ = std::max(end_, start_);
  } else {
    end_ = chosen;
    start_ = std::min(start_, end_);
  }
  showDates();
  // The repeat field is built around start_. When just the end moved, rebuildRepeat sees the same
  // anchor and leaves the field alone.
  rebuildRepeat();
}

QCoro::Task<> ChapterEditDialog::pickDay(bool forStart) {
  QPointer<ChapterEditDialog> self(this);
  QCoro::Task<std::optional<CalendarDay>> picking = pickJournalDay(this, forStart ? start_ : end_);
  const std::optional<CalendarDay> day = co_await picking;
  // `self` comes first, since isVisible() reads the dialog and it may have been destroyed while
  // the picker was open. A dialog that is already closed takes no day either.
  if (!self || !day || !isVisible()) co_return;
  chooseDay(forStart, *day);
}

// An occurrence says so; a shared chapter shows nothing; otherwise the
// field, rebuilt only when the first day of the series moved.
void ChapterEditDialog::rebuildRepeat() {
  const bool shared = chapter_ && chapter_->shareId;
  // Being an occurrence wins over being shared, so a shared occurrence still shows the note.
  const int kind = isOccurrence_ ? occurrenceNote : (shared ? noRepeat : ruleField);
  // For the note and the empty box the start day does not matter; the rule field is kept only
  // while its anchor equals start_.
  if (kind == repeatKind_ && (kind != ruleField || repeatAnchor_ == start_)) return;
  repeatKind_ = kind;
  repeatAnchor_ = start_;
  clearLayout(repeatBox_->layout());
  // clearLayout takes the old widgets away, so these pointers must not keep pointing at them.
  repeatField_ = nullptr;
  repeatNote_ = nullptr;
  repeatBox_->setVisible(kind != noRepeat);
  if (kind == occurrenceNote) {
    repeatNote_ = mutedLine(QStringLiteral("Part of a repeating series."));
    repeatNote_->setObjectName(QStringLiteral("repeatNote"));
    repeatBox_->layout()->addWidget(repeatNote_);
  } else if (kind == ruleField) {
    // Starts from recurrence_, which follows each edit below, so a rule not yet saved survives a
    // rebuild after the start moved.
    repeatField_ = new RecurrenceField(recurrence_, start_);
    repeatField_->setObjectName(QStringLiteral("repeatField"));
    connect(repeatField_, &RecurrenceField::changed, this,
            [this](const Recurrence& rule) { recurrence_ = rule; });
    repeatBox_->layout()->addWidget(repeatField_);
  }
}

void ChapterEditDialog::rebuildSections() {
  if (!chapter_) return;
  // Applies when the chapter became shared while its rule field was showing. Edits to the rule
  // that were not saved are replaced by the stored one, so that save() does not send them.
  if (chapter_->shareId && repeatKind_ == ruleField) {
    // Shared meanwhile: the rule stays as stored, and its field goes.
    if (const std::shared_ptr<Chapter> live = app_.chapterById(chapter_->id))
      recurrence_ = live->recurrence;
    rebuildRepeat();
  }
  // The share row is built on the first call and again when the share id changes; the goals are
  // rebuilt each time.
  if (!shareBox_->layout()->count() || chapter_->shareId != shownShareId_) rebuildShare();
  rebuildGoals();
}

void ChapterEditDialog::rebuildShare() {
  shownShareId_ = chapter_->shareId;
  clearLayout(shareBox_->layout());
  // Without cloud services there is nobody to share with, and the whole box is hidden.
  shareBox_->setVisible(cloud_ != nullptr);
  if (!cloud_) return;
  shareBox_->layout()->addWidget(shareSectionRow(
      this, true, QStringLiteral("Shared — manage collaborators"),
      [this] { [[maybe_unused]] auto run = shareChapter(); }, shares(), chapter_->shareId,
      QStringLiteral("Add collaborators")));
}

// Builds one chip for each goal id that still resolves, then the chip that adds another. The chips
// are made anew on each call, so they hold no state worth keeping.
void ChapterEditDialog::rebuildGoals() {
  clearLayout(goalsBox_->layout());
  goalsBox_->layout()->addWidget(sectionCaption(QStringLiteral("Goals")));
  auto* chips = new QWidget;
  auto* flow = new FlowLayout(chips, 6);
  for (const QString& id : chapter_->goalIds) {
    const std::shared_ptr<Goal> goal = app_.goalById(id);
    if (!goal) continue;
    // A linked goal shows its target's name, or its own when the target cannot be resolved. The
    // chip's actions still use the id the chapter holds, not the target's.
    const std::shared_ptr<Goal> shown = goal->linkTargetId ? app_.resolveGoalLink(goal) : goal;
    const bool implied = chapter_->impliedGoalIds.contains(id);
    Chip::Look look{.label = shown ? shown->name : goal->name, .deleteGlyph = Glyph::close};
    if (implied) look.leading = Glyph::turnRight;
    auto* chip = new Chip(look);
    chip->setObjectName(QStringLiteral("chapterGoal-") + id);
    if (implied) chip->setToolTip(QStringLiteral("Included with a goal that depends on it"));
    connect(chip, &Chip::pressed, this, [this, id] { openGoal(id); });
    connect(chip, &Chip::deletePressed, this, [this, id] {
      // Looks the chapter up again at the click, so the change goes to the object the app holds
      // now; if the chapter is gone, nothing happens.
      if (const std::shared_ptr<Chapter> live = app_.chapterById(chapter_->id))
        app_.removeGoalFromChapter(live, id);
    });
    flow->addWidget(chip);
  }
  auto* add = new Chip({.label = QStringLiteral("Add goal"), .leading = Glyph::plus});
  add->setObjectName(QStringLiteral("addChapterGoal"));
  connect(add, &Chip::pressed, this, [this] { [[maybe_unused]] auto run = addGoal(); });
  flow->addWidget(add);
  goalsBox_->layout()->addWidget(chips);
}

// Replaces all the rows, then puts the add box back at the end. It returns early for a new
// chapter, which has no tasks box.
void ChapterEditDialog::rebuildTasks() {
  if (!chapter_) return;
  clearLayout(tasksBox_->layout());
  tasksBox_->layout()->addWidget(sectionCaption(QStringLiteral("Tasks")));
  for (const std::shared_ptr<Task>& task : app_.tasksForChapter(*chapter_))
    tasksBox_->layout()->addWidget(new ChapterTaskRow(app_, task, this));
  tasksBox_->layout()->addWidget(new AddTaskBox(chapter_->id));
}

// Starts the sharing flow with the record and owner id copied up front: the shared pointer keeps
// the chapter alive for the step that creates the share, even if the dialog closes first. The
// refresh callback goes through `self` for the same reason.
QCoro::Task<> ChapterEditDialog::shareChapter() {
  QPointer<ChapterEditDialog> self(this);
  if (!cloud_) co_return;
  ChapterSharing* sharing = cloud_->chapterSharing();
  const std::optional<QString> owner = shares() ? shares()->uid() : std::nullopt;
  const std::shared_ptr<Chapter> chapter = chapter_;
  QCoro::Task<> flow = shareRecordFlow(
      this, kShareExplanation,
      [self] {
        if (self) self->sectionsLater_.request();
      },
      shares(),
      [sharing, owner, chapter] {
        return createRecordShare(sharing, &ChapterSharing::shareChapter, chapter, owner, QStringLiteral("chapter"));
      },
      QStringLiteral("Share “") + chapter_->name + QStringLiteral("”?"));
  co_await flow;
}

QCoro::Task<> ChapterEditDialog::addGoal() {
  QPointer<ChapterEditDialog> self(this);
  QCoro::Task<std::shared_ptr<Goal>> picking =
      showGoalPickerDialog(this, app_, QStringLiteral("Add goal to chapter"));
  const std::shared_ptr<Goal> goal = co_await picking;
  // Nothing is added when the picker returned no goal or the editor closed during the wait.
  if (!self || !goal) co_return;
  if (const std::shared_ptr<Chapter> live = app_.chapterById(chapter_->id))
    app_.addGoalToChapter(live, goal->id);
}

// The goal's page opens once the editor is out of the way; until a goal
// page can open, the chip only shows the goal.
void ChapterEditDialog::openGoal(const QString& goalId) {
  if (!offersEditor(this, EditorIntents::Kind::goalPage)) return;
  // Taken before done(), because closing may end the dialog's life and parentWidget() could not be
  // asked afterwards.
  QPointer<QWidget> context(parentWidget());
  // Closes without save(), so a name, date, note or rule changed here and not saved is dropped.
  done(QDialog::Rejected);
  if (context) openGoalPage(context, goalId);
}

// Closes with Accepted once the command has run. An empty or blank name counts as giving up: the
// dialog closes as Rejected and writes nothing.
void ChapterEditDialog::save() {
  if (!mayEdit_) return;
  const QString name = name_->text().trimmed();
  if (name.isEmpty()) {
    done(QDialog::Rejected);
    return;
  }
  // Adding reads the tags picked here; an existing chapter's tags are
  // written as they are picked.
  CommandInput input{.when = start_,
                     .until = end_,
                     .text = name,
                     .notes = note_->toPlainText().trimmed(),
                     .recurrence = recurrence_};
  // The pending tags travel with the command for a new chapter only.
  if (!chapter_) {
    input.ref = pendingModeId_;
    input.names = pendingLabelIds_;
    runCommand(app_, cmd::addChapter, input);
  } else {
    input.chapter = app_.chapterById(chapter_->id);
    // The chapter may have been deleted while the editor was open; there is then nothing to edit
    // and the dialog closes as if cancelled.
    if (!input.chapter) {
      done(QDialog::Rejected);
      return;
    }
    runCommand(app_, cmd::editChapter, input);
  }
  accept();
}

// Null without cloud services, so callers have to check it before use.
ShareSession* ChapterEditDialog::shares() const { return cloud_ ? cloud_->shares() : nullptr; }

// None for a new or unshared chapter and without a session; otherwise what the session knows under
// the share's id. build() uses it to word the button, remove() to choose its path.
std::optional<ShareHead> ChapterEditDialog::chapterShare() const {
  ShareSession* session = shares();
  if (!session || !chapter_ || !chapter_->shareId) return std::nullopt;
  return session->shareById(*chapter_->shareId);
}

// Takes one of three ways: a shared chapter goes through the delete or leave flow, one in a series
// asks about its extent first, and any other is deleted at once. It needs chapter_, which holds
// because build() makes the button only for an existing chapter.
QCoro::Task<> ChapterEditDialog::remove() {
  QPointer<ChapterEditDialog> self(this);
  const QString id = chapter_->id;
  if (const std::optional<ShareHead> share = chapterShare()) {
    QCoro::Task<bool> flow = deleteOrLeaveShareFlow(
        this,
        QStringLiteral("“") + chapter_->name +
            QStringLiteral("” is shared. Deleting it removes it for every member."),
        shares(), *share);
    const bool gone = co_await flow;
    // A flow that was declined leaves the editor open and the chapter in place.
    if (!self || !gone) co_return;
  } else if (chapter_->seriesId && app_.chapterInSeries(*chapter_)) {
    QCoro::Task<std::optional<int>> asking = askDeleteRepeating(this);
    const std::optional<int> answer = co_await asking;
    // The dialog may have been closed or destroyed while the question was up; the answer then no
    // longer counts and nothing is deleted.
    if (!self || !answer || !stillOnScreen(QPointer<QWidget>(self.data()))) co_return;
    if (*answer == kDeleteSeries)
      app_.deleteChapterSeries(*chapter_->seriesId);
    else
      app_.deleteChapter(id);
  } else {
    app_.deleteChapter(id);
  }
  // Reached once the chapter has been deleted or left, so the editor has nothing more to show.
  done(QDialog::Accepted);
}

// Finishes when the dialog closes, and drops the result because the dialog has written its changes
// by then. A null context or chapter ends it at once, ahead of the constructor that would read
// them.
QCoro::Task<> showChapterEditDialog(QWidget* context, std::shared_ptr<Chapter> chapter) {
  if (!context || !chapter) co_return;
  DialogHandle<ChapterEditDialog> dialog(new ChapterEditDialog(std::move(chapter), context));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

QCoro::Task<> showNewChapterDialog(QWidget* context, std::optional<DateTime> last,
                                   std::optional<DateTime> first) {
  if (!context) co_return;
  // The two days arrive as last and first and are passed on the other way round; the constructor
  // sorts them, so the order does not change the span.
  DialogHandle<ChapterEditDialog> dialog(new ChapterEditDialog(first, last, context));
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  co_await running;
}

}  // namespace lumenfold
