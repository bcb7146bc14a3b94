/*
 * Builds the parts of an event editor that show and change one event's tasks, reminders, batch
 * link and ghost state. The widgets find their theme through their ancestors when they are
 * polished or reparented, and the task and batch parts find their AppState the same way, so
 * colours and model content arrive after construction. Task and batch edits go straight to
 * AppState, and its items bus then asks for a rebuild or refresh; reminder edits stay in the
 * section's own list and are announced by a signal. Handlers that can run late hold guarded
 * pointers or ids and look the model up again when they run.
 */
#include "widgets/events/event_editor_sections.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "models/goal.h"
#include "models/task.h"
#include "models/template.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "widgets/events/menu_rows.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Handed to the snack bar with the ghost and restore messages as their display time, two seconds.
constexpr std::chrono::milliseconds kGhostNotice{2000};

// Restyles the widget now and whenever the theme above it changes.
void followTheme(QWidget* widget, QPointer<ThemeScope>& held, const std::function<void()>& restyle) {
  // Past this line `held` is set, which is why the restyle methods read themes_->theme() without a
  // check of their own. With no ThemeScope above, the widget stays unpainted until a later event
  // finds one.
  if (!rebind(held, ThemeScope::maybeOf(widget), widget) || !held) return;
  // The widget is the context object, so Qt drops the connection when the widget dies and the
  // `this` captured in `restyle` can't be called afterwards.
  QObject::connect(held, &ThemeScope::changed, widget, restyle);
  restyle();
}

// Polish comes before the first show, when the ancestors are normally in place; ParentChange
// covers a widget that is moved under another parent.
bool themeMayChange(const QEvent* event) {
  return event->type() == QEvent::Polish || event->type() == QEvent::ParentChange;
}

// Works on a copy of the label's palette, so the other roles stay as they are. WindowText is the
// role a QLabel draws its text in.
void paintText(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QColor muted(const Theme& theme) { return theme.color(theme.colors.onSurfaceVariant); }

// A small close button in the muted ink.
QToolButton* closeButton(const QString& tip) {
  // No theme is known at construction, so the glyph starts with an invalid colour. The owner has
  // to call tintClose once it has a theme.
  QToolButton* button = compactIconButton(Glyph::close, QColor(), tip);
  button->setIconSize(QSize(tokens::kIconSm, tokens::kIconSm));
  return button;
}

void tintClose(QToolButton* button, const QColor& ink) {
  button->setIcon(glyphIcon(Glyph::close, ink, tokens::kIconSm));
}

// Swaps a rebuilt part in where the old one stood; the old one may still
// be inside the click that led here.
void replaceIn(QVBoxLayout* column, QWidget*& slot, QWidget* fresh) {
  // The index is read before the old part is retired, while the layout still holds it. A lookup
  // that missed would give -1, and insertWidget appends on a negative index: in the tasks section,
  // whose rows sit at 1 between the caption at 0 and the field at 2, the new rows would land below
  // the field.
  const int index = column->indexOf(slot);
  retireWidget(slot);
  // `slot` is a reference to the caller's member, so rows_ points at the new widget from here on
  // and not at the retired one.
  slot = fresh;
  column->insertWidget(index, fresh);
}

}  // namespace

// --- EventTaskRow

EventTaskRow::EventTaskRow(const QString& title, bool done, const QString& removeTooltip,
                           std::function<void()> onToggle, std::function<void()> onRemove,
                           QWidget* parent)
    : QWidget(parent),
      check_(new QCheckBox),
      title_(new QLabel(title)),
      remove_(closeButton(removeTooltip)),
      done_(done) {
  QHBoxLayout* row = bareRow(this, tokens::kSpaceSm);
  // The box and the strike-out below come from the `done` passed in and aren't updated later; a
  // task whose state changes gets a new row.
  check_->setChecked(done);
  check_->setCursor(Qt::PointingHandCursor);
  check_->setAccessibleName(title);
  // Plain text keeps a task named "<b>x</b>" from being taken for markup, which a QLabel would
  // otherwise detect by itself.
  title_->setTextFormat(Qt::PlainText);
  title_->setWordWrap(true);
  title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  row->addWidget(check_, 0, Qt::AlignVCenter);
  row->addWidget(title_, 1, Qt::AlignVCenter);
  row->addWidget(remove_, 0, Qt::AlignVCenter);
  // Listens to clicked and not to toggled, because setChecked in the handler would emit toggled
  // again. The box is put back before the callback runs, since the callback changes the model and
  // so can lead to this row being replaced.
  connect(check_, &QCheckBox::clicked, this, [this, onToggle = std::move(onToggle)] {
    // The box shows the stored state: the model's change rebuilds the row,
    // and a refused toggle leaves it as it was.
    check_->setChecked(done_);
    if (onToggle) onToggle();
  });
  connect(remove_, &QToolButton::clicked, this, [onRemove = std::move(onRemove)] {
    if (onRemove) onRemove();
  });
  QFont font = title_->font();
  font.setStrikeOut(done_);
  title_->setFont(font);
}

bool EventTaskRow::event(QEvent* event) {
  if (themeMayChange(event)) followTheme(this, themes_, [this] { restyle(); });
  return QWidget::event(event);
}

void EventTaskRow::restyle() {
  const Theme& theme = themes_->theme();
  // A finished task is muted as well as struck through; the close button is muted either way.
  paintText(title_, done_ ? muted(theme) : theme.color(theme.colors.onSurface));
  tintClose(remove_, muted(theme));
}

// --- EventTasksSection

EventTasksSection::EventTasksSection(std::shared_ptr<Event> event,
                                     std::function<DateTime()> workingDay, QWidget* parent)
    : QWidget(parent),
      event_(std::move(event)),
      workingDay_(std::move(workingDay)),
      build_(this, [this] { rebuild(); }) {
  setObjectName(QStringLiteral("eventTasks"));
  column_ = bareColumn(this);
  column_->setSpacing(4);
  caption_ = mutedLine(QStringLiteral("Tasks"));
  column_->addWidget(caption_);
  rows_ = new QWidget;
  column_->addWidget(rows_);
  field_ = new QLineEdit;
  field_->setObjectName(QStringLiteral("addTaskField"));
  field_->setPlaceholderText(QStringLiteral("Add task…"));
  field_->setStyleSheet(QStringLiteral("QLineEdit { padding: 4px 6px; }"));
  // Added without an icon because its colour depends on the theme. restyle finds it as the field's
  // first action, so another action added ahead of it would receive the plus sign instead.
  field_->addAction(QIcon(), QLineEdit::LeadingPosition);
  column_->addWidget(field_);
  // Enter makes a new task from the typed text, while picking a suggestion goes through the
  // callbacks below to an existing task or a template.
  connect(field_, &QLineEdit::returnPressed, this, [this] { createAndAttach(field_->text()); });
  // The pools are functions and not lists, so each call works them out from the state and working
  // day of that moment.
  suggestions_ = new TaskNameAutocomplete(
      field_, {.onPickTask = [this](std::shared_ptr<Task> task) { attachExisting(task); },
               .onPickTemplate = [this](std::shared_ptr<Template> tmpl) { attachTemplate(tmpl); },
               .taskPool = [this](AppState& state) { return attachableTasks(state); },
               .templatePool = [this](AppState& state) {
                 return std::optional(attachableTemplates(state));
               }});
}

bool EventTasksSection::event(QEvent* e) {
  // While the widget tree is still being put together there may be no AppScope above, so a parent
  // change passes false and a miss is let go. At Polish the lookup is marked as required.
  if (e->type() == QEvent::ParentChange) attachScopes(false);
  if (e->type() == QEvent::Polish) attachScopes(true);
  if (themeMayChange(e)) followTheme(this, themes_, [this] { restyle(); });
  return QWidget::event(e);
}

// Covers only the caption and the field's icon; each EventTaskRow follows the theme by itself.
void EventTasksSection::restyle() {
  const Theme& theme = themes_->theme();
  paintText(caption_, muted(theme));
  field_->actions().first()->setIcon(glyphIcon(Glyph::plus, muted(theme), tokens::kIconSm));
}

void EventTasksSection::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  // Both events can fire several times under the same AppState, and this return keeps the bus from
  // being connected twice.
  if (!app || app == app_) return;
  // Without this, a section moved to another AppState would still rebuild on changes in the old
  // one.
  if (app_) disconnect(&app_->itemsBus(), nullptr, this, nullptr);
  app_ = app;
  // Bus changes go through build_, while the first fill after attaching calls rebuild directly.
  connect(&app->itemsBus(), &ChangeBus::changed, this, [this] { build_.request(); });
  rebuild();
}

// Looks the event up by id each time, because the store may by now hold another object than the
// event_ given at construction. A non-null result also proves that app_ is set, and attachMade and
// attachExisting rely on that when they dereference it.
std::shared_ptr<Event> EventTasksSection::liveEvent() const {
  return app_ ? app_->eventById(event_->id) : nullptr;
}

QList<EventTaskRow*> EventTasksSection::rows() const {
  // Qt lists children in the order they were added, so this gives each task followed by its
  // subtasks, as rebuild put them in.
  return rows_->findChildren<EventTaskRow*>();
}

// Fills a new container apart from the layout and swaps it in at the end. With no AppState or no
// live event the container stays empty, so the rows of a deleted event disappear.
void EventTasksSection::rebuild() {
  auto* fresh = new QWidget;
  QVBoxLayout* column = bareColumn(fresh);
  const std::shared_ptr<Event> event = liveEvent();
  if (app_ && event) {
    // The row callbacks capture guarded pointers, as a click may come when the state or the
    // section is already gone.
    QPointer<AppState> app = app_;
    const QPointer<QWidget> self(this);
    const QString eventId = event->id;
    const auto toggle = [app, self](const QString& id) {
      if (app) toggleTaskDone(self, *app, id);
    };
    for (const std::shared_ptr<Task>& task : liveEventTasks(*app_, *event)) {
      auto* row = new EventTaskRow(
          task->name, task->isCompleted, QStringLiteral("Remove from event"),
          [toggle, id = task->id] { toggle(id); },
          [app, eventId, task] {
            if (!app) return;
            // The event is looked up again at the click and the removal skipped if it no longer
            // exists; the task is kept alive by the captured pointer.
            if (std::shared_ptr<Event> live = app->eventById(eventId))
              app->removeTaskFromEvent(live, task);
          });
      row->setObjectName(QStringLiteral("eventTask-") + task->id);
      column->addWidget(row);
      for (const std::shared_ptr<Task>& subtask : app_->subtasksOf(*task)) {
        auto* subRow = new EventTaskRow(
            subtask->name, subtask->isCompleted, QStringLiteral("Remove subtask"),
            [toggle, id = subtask->id] { toggle(id); },
            [app, subtask] {
              if (app) app->removeSubtask(subtask);
            });
        subRow->setObjectName(QStringLiteral("eventSubtask-") + subtask->id);
        // Only the left margin is set, which moves the whole row, check box included, in by 32
        // pixels under its task.
        subRow->layout()->setContentsMargins(kSubtaskIndent, 0, 0, 0);
        column->addWidget(subRow);
      }
    }
  }
  replaceIn(column_, rows_, fresh);
}

std::vector<std::shared_ptr<Task>> EventTasksSection::attachableTasks(AppState& state) const {
  // The stored event's task list wins over the one held here, so a task attached a moment ago is
  // no longer offered. The held copy serves only if the store has no such event.
  const std::shared_ptr<Event> stored = state.eventById(event_->id);
  const QStringList& attached = (stored ? *stored : *event_).taskIds;
  std::vector<std::shared_ptr<Task>> pool;
  QSet<QString> seen;
  // Passes over tasks already on the event and those taken before. With a on the event, a backlog
  // of a and b, today's b and c, and the working day's c and d, the pool becomes b, c, d.
  const auto take = [&](const std::vector<std::shared_ptr<Task>>& tasks) {
    for (const std::shared_ptr<Task>& task : tasks) {
      if (attached.contains(task->id) || seen.contains(task->id)) continue;
      seen.insert(task->id);
      pool.push_back(task);
    }
  };
  // The order of these calls is the order of the pool. When the working day is today, the last
  // call finds only tasks already seen and adds nothing.
  take(state.backlog());
  take(state.tasksOn(logicalToday(state.dayStartMinutes())));
  take(state.tasksOn(dateOnly(workingDay_())));
  return pool;
}

std::vector<std::shared_ptr<Template>> EventTasksSection::attachableTemplates(
    AppState& state) const {
  std::vector<std::shared_ptr<Template>> single;
  for (const std::shared_ptr<Template>& tmpl : state.activeTemplates()) {
    // Companions would make more than one task, so templates that have them are left out of the
    // suggestions.
    if (tmpl->companions.isEmpty()) single.push_back(tmpl);
  }
  return single;
}

void EventTasksSection::createAndAttach(const QString& text) {
  // "  Call home " becomes "Call home", while a field holding only spaces ends here with no
  // command run and its text kept.
  const QString name = text.trimmed();
  if (name.isEmpty()) return;
  attachMade({.text = name});
}

void EventTasksSection::attachTemplate(const std::shared_ptr<Template>& tmpl) {
  if (!tmpl) return;
  attachMade({.taskTemplate = tmpl});
}

void EventTasksSection::attachMade(CommandInput input) {
  const std::shared_ptr<Event> event = liveEvent();
  // If the event has gone the field isn't cleared, so the typed name stays. The same holds for the
  // early return in attachExisting.
  if (!event) return;
  // The caller has set either the name or the template; the event and the editor's day are added
  // here, so both ways run the same command.
  input.events = {event};
  input.when = dateOnly(workingDay_());
  runCommand(*app_, cmd::addNewTaskToEvent, input);
  added();
}

void EventTasksSection::attachExisting(const std::shared_ptr<Task>& task) {
  const std::shared_ptr<Event> event = liveEvent();
  if (!task || !event) return;
  AppState& app = *app_;
  const SettingsController* settings = SettingsScope::maybeOf(this);
  // Without a SettingsScope above, the setting counts as off.
  const bool assignsDay = settings && settings->dropSchedulingAssignsDay();
  // The optional day travels in `until`: the working day when the setting is on, nullopt when it
  // is off. A new task, by contrast, always gets the working day, through attachMade.
  runCommand(app, cmd::addTasksToEvent,
             {.tasks = {task},
              .events = {event},
              .until = assignsDay ? std::optional(dateOnly(workingDay_())) : std::nullopt});
  added();
}

void EventTasksSection::added() { field_->clear(); }

// --- Reminders

QString reminderLabel(int minutesBefore) {
  // Only the exact values 60, 120 and 1440 are put in hours or days; everything else but 0 falls
  // to the default, so 90 reads "90 min before" and 180 reads "180 min before".
  switch (minutesBefore) {
    case 0:
      return QStringLiteral("At start time");
    case 60:
      return QStringLiteral("1 hr before");
    case 120:
      return QStringLiteral("2 hrs before");
    case 1440:
      return QStringLiteral("1 day before");
    default:
      return QString::number(minutesBefore) + QStringLiteral(" min before");
  }
}

RemindersSection::RemindersSection(QList<Reminder> reminders, QWidget* parent)
    : QWidget(parent), reminders_(std::move(reminders)) {
  setObjectName(QStringLiteral("eventReminders"));
  // The list may come in any order, and the rows are built straight from it. The stable sort
  // leaves reminders with equal offsets in the order they were given.
  std::stable_sort(reminders_.begin(), reminders_.end(),
                   [](const Reminder& a, const Reminder& b) {
                     return a.minutesBefore < b.minutesBefore;
                   });
  column_ = bareColumn(this);
  auto* header = new QWidget;
  QHBoxLayout* row = bareRow(header, tokens::kSpaceSm);
  row->setSpacing(8);
  bell_ = new QLabel;
  header_ = new QLabel;
  add_ = compactIconButton(Glyph::plus, QColor(), QStringLiteral("Add reminder"));
  add_->setObjectName(QStringLiteral("addReminder"));
  row->addWidget(bell_);
  row->addWidget(header_, 1);
  row->addWidget(add_);
  column_->addWidget(header);
  connect(add_, &QToolButton::clicked, this, &RemindersSection::showAddMenu);
  // Runs before any theme is known, so these first rows have no tint; restyle builds them again in
  // colour.
  rebuild();
}

bool RemindersSection::event(QEvent* event) {
  if (themeMayChange(event)) followTheme(this, themes_, [this] { restyle(); });
  return QWidget::event(event);
}

void RemindersSection::restyle() {
  const Theme& theme = themes_->theme();
  bell_->setPixmap(glyphIcon(Glyph::notificationsOutlined, muted(theme), tokens::kIconMd)
                       .pixmap(QSize(tokens::kIconMd, tokens::kIconMd), devicePixelRatio()));
  add_->setIcon(glyphIcon(Glyph::plus, muted(theme), tokens::kIconMd));
  paintText(header_, theme.color(theme.colors.onSurface));
  // The labels and close buttons in the rows don't follow the theme themselves, so a theme change
  // has to rebuild them.
  rebuild();
}

QList<QWidget*> RemindersSection::rows() const {
  QList<QWidget*> rows;
  if (!rows_) return rows;
  // Reads the layout and not the child list, so the result follows the order on screen.
  for (int i = 0; i < rows_->layout()->count(); ++i) rows << rows_->layout()->itemAt(i)->widget();
  return rows;
}

void RemindersSection::rebuild() {
  header_->setText(reminders_.isEmpty() ? QStringLiteral("No reminders")
                                        : QStringLiteral("Reminders"));
  auto* fresh = new QWidget;
  QVBoxLayout* column = bareColumn(fresh);
  for (const Reminder& reminder : reminders_) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("reminder-") + QString::number(reminder.minutesBefore));
    QHBoxLayout* row = bareRow(line, tokens::kSpaceSm);
    row->setContentsMargins(kRowIndent, 0, 0, 0);
    auto* label = new QLabel(reminderLabel(reminder.minutesBefore));
    row->addWidget(label, 1);
    QToolButton* remove = closeButton(QStringLiteral("Remove reminder"));
    if (themes_) {
      const Theme& theme = themes_->theme();
      paintText(label, theme.color(theme.colors.onSurface));
      tintClose(remove, muted(theme));
    }
    // Captures the offset and not the position, which would be out of date after another reminder
    // is added or removed. The rebuild this sets off retires the very button being clicked, so
    // replaceIn must not delete it on the spot.
    connect(remove, &QToolButton::clicked, this,
            [this, minutes = reminder.minutesBefore] { removeReminder(minutes); });
    row->addWidget(remove);
    column->addWidget(line);
  }
  // Only the constructor's call finds rows_ null; it appends the container below the header, and
  // later calls replace it in place.
  if (rows_) {
    replaceIn(column_, rows_, fresh);
  } else {
    rows_ = fresh;
    column_->addWidget(fresh);
  }
}

void RemindersSection::addReminder(int minutesBefore) {
  // Adding 10 to 5 and 30 gives 5, 30, 10 and after the sort 5, 10, 30. Duplicates aren't looked
  // for here; the add menu leaves out offsets the list already holds.
  reminders_.append(Reminder{.minutesBefore = minutesBefore});
  std::stable_sort(reminders_.begin(), reminders_.end(),
                   [](const Reminder& a, const Reminder& b) {
                     return a.minutesBefore < b.minutesBefore;
                   });
  // The rows are renewed before the signal, so a listener that reads reminders() or rows() finds
  // both up to date.
  rebuild();
  emit changed();
}

void RemindersSection::removeReminder(int minutesBefore) {
  // Takes out the first match only, so of two reminders with the same offset one remains. An
  // offset that isn't in the list changes nothing and emits nothing.
  const auto at = std::find_if(reminders_.begin(), reminders_.end(), [&](const Reminder& r) {
    return r.minutesBefore == minutesBefore;
  });
  if (at == reminders_.end()) return;
  reminders_.erase(at);
  rebuild();
  emit changed();
}

void RemindersSection::showAddMenu() {
  ContextMenuSlots entries;
  for (const int offset : kReminderOffsets) {
    const bool present = std::any_of(reminders_.begin(), reminders_.end(),
                                     [&](const Reminder& r) { return r.minutesBefore == offset; });
    // With 5 and 60 in the list, the menu offers 0, 10, 15, 30, 120 and 1440.
    if (present) continue;
    QPointer<RemindersSection> self(this);
    entries.push_back(ContextMenuEntry{reminderLabel(offset), [self, offset] {
                                         if (self) self->addReminder(offset);
                                       }});
  }
  // Once all eight offsets are in use there is nothing to offer, and no empty menu opens.
  if (entries.empty()) return;
  auto* menu = new QMenu(add_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QList<QAction*> rows = contextMenuItems(menu, entries, kDefaultMenuRowHeight);
  // popup returns at once, so the handler holds its own copies of both lists. They are matched by
  // position: the chosen action's index in `rows` picks the entry at that index, and an unknown
  // action gives -1 and is ignored.
  connect(menu, &QMenu::triggered, this, [rows, entries](QAction* chosen) {
    const qsizetype index = rows.indexOf(chosen);
    if (index >= 0 && entries[size_t(index)]) entries[size_t(index)]->action();
  });
  menu->popup(add_->mapToGlobal(QPoint(0, add_->height())));
}

// --- BatchLinkRow

BatchLinkRow::BatchLinkRow(std::shared_ptr<Event> event, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), build_(this, [this] { refresh(); }) {
  setObjectName(QStringLiteral("batchLink"));
  QHBoxLayout* row = bareRow(this, tokens::kSpaceSm);
  icon_ = new QLabel;
  text_ = mutedLine(QStringLiteral("Part of a scheduled batch"));
  row->addWidget(icon_);
  row->addWidget(text_, 1);
}

bool BatchLinkRow::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) attachScopes(false);
  if (e->type() == QEvent::Polish) attachScopes(true);
  if (themeMayChange(e)) followTheme(this, themes_, [this] { restyle(); });
  return QWidget::event(e);
}

void BatchLinkRow::restyle() {
  const Theme& theme = themes_->theme();
  icon_->setPixmap(glyphIcon(Glyph::link, muted(theme), tokens::kIconSm)
                       .pixmap(QSize(tokens::kIconSm, tokens::kIconSm), devicePixelRatio()));
  paintText(text_, muted(theme));
  // The button exists only while the event follows another in its batch, so a theme change may
  // find none.
  if (button_) {
    QPalette palette = button_->palette();
    palette.setColor(QPalette::ButtonText, theme.color(theme.colors.primary));
    button_->setPalette(palette);
  }
}

void BatchLinkRow::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  if (!app || app == app_) return;
  if (app_) disconnect(&app_->itemsBus(), nullptr, this, nullptr);
  app_ = app;
  connect(&app->itemsBus(), &ChangeBus::changed, this, [this] { build_.request(); });
  refresh();
}

void BatchLinkRow::refresh() {
  if (!app_) return;
  const std::shared_ptr<Event> event = app_->eventById(event_->id);
  // An event that is gone counts as not following, so its button goes too.
  const bool follows = event && followsInBatch(*app_, *event);
  if (!follows) {
    if (button_) retireWidget(button_);
    button_ = nullptr;
    return;
  }
  const QString label = event->batchBound ? QStringLiteral("Unlink from the one above")
                                          : QStringLiteral("Relink to the one above");
  // An existing button is kept and only its text changes below, so it isn't replaced under the
  // click that switched the link.
  if (!button_) {
    button_ = textButton(label);
    button_->setObjectName(QStringLiteral("batchLinkButton"));
    button_->setStyleSheet(QStringLiteral("QPushButton { padding: 2px 8px; }"));
    // The text wraps before the button gives up any of its width.
    button_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(button_, &QPushButton::clicked, this, [this] {
      // Changes only the model; the items bus then brings refresh back, which reads the new
      // batchBound and swaps the label.
      if (app_) app_->toggleEventBatchBound(event_->id);
    });
    layout()->addWidget(button_);
    // A button made after the theme was applied missed that restyle, so its colour is set now.
    // Without a theme yet, the first restyle does it.
    if (themes_) restyle();
  }
  button_->setText(buttonText(label));
}

// --- Ghost toggle and "More actions"

void toggleEventGhostWithNotice(QWidget* context, AppState& state,
                                const std::shared_ptr<Event>& event) {
  if (!event) return;
  state.toggleEventGhost(event->id);
  // The event is read again after the toggle, since the caller's pointer may show the state from
  // before. It is the fallback if the store has no such event.
  const std::shared_ptr<Event> stored = state.eventById(event->id);
  const bool ghosted = state.isGhosted(stored ? *stored : *event);
  SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(context);
  // The toggle has already happened; without a messenger only the notice is left out.
  if (!messenger) return;
  messenger->clear();
  messenger->showSnackBar(ghosted
                              ? QStringLiteral("Ghosted (nice to know) — outline only, skipped by Do Now")
                              : QStringLiteral("Restored from ghost"),
                          kGhostNotice);
}

void showEventEditorMenu(QWidget* moreButton, AppState& state,
                         const std::shared_ptr<Event>& event,
                         std::function<void()> closeEditor) {
  if (!moreButton || !event) return;
  // The menu hangs from the button's lower left corner; a button without a size yields the point
  // 0, 0.
  const QPoint at = moreButton->size().isEmpty()
                        ? QPoint(0, 0)
                        : moreButton->mapToGlobal(QPoint(0, moreButton->height()));
  const MenuOpeningRef menu = openingAt(moreButton, state, at);
  const std::vector<std::shared_ptr<Task>> tasks = liveEventTasks(state, *event);
  const bool hasTask = !tasks.empty();
  const SettingsController* settings = SettingsScope::maybeOf(moreButton);
  const bool ghosted = state.isGhosted(*event);
  // The next screen opens over the view the editor came from.
  QWidget* window = moreButton->window();
  // Found now, because the editor and its button may be gone by the time a row's action runs. A
  // window with no parent serves as its own opener.
  const QPointer<QWidget> opener(window->parentWidget() ? window->parentWidget() : window);
  const QString id = event->id;
  // Wraps an action so that the editor closes first and the action follows. What is wrapped must
  // not depend on the editor's widgets, which is why these actions use the id, the opener and the
  // state.
  const auto leaving = [closeEditor](std::function<void()> then) {
    return [closeEditor, then = std::move(then)] {
      if (closeEditor) closeEditor();
      then();
    };
  };

  MenuRows rows(moreButton);
  rows.add(settings && settings->ghostToggleEnabled(),
           ghosted ? QStringLiteral("Restore from ghost") : QStringLiteral("Ghost (nice to know)"),
           ghosted ? Glyph::visibilityOutlined : Glyph::visibilityOffOutlined, [menu, event] {
             if (menu->context && menu->state)
               toggleEventGhostWithNotice(menu->context, *menu->state, event);
           });
  rows.add(hasTask, QStringLiteral("Send to backlog"), Glyph::moveToInboxOutlined,
           leaving([menu, id] {
             if (menu->state) menu->state->sendEventToBacklog(id);
           }));
  addEventCalendarRows(rows, menu, event);
  rows.divider(hasTask);
  // A capture is evaluated even when its row's condition is false, so the task id is read only if
  // there is a task; front() on an empty list would be undefined. The goal row below guards its id
  // the same way.
  rows.add(hasTask && offersEditor(moreButton, EditorIntents::Kind::taskEditor), QStringLiteral("Go to task"),
           Glyph::taskAlt,
           leaving([menu, opener, taskId = hasTask ? tasks.front()->id : QString()] {
             if (!menu->state || !opener) return;
             openTaskEditor(opener, menu->state->taskById(taskId));
           }));
  const std::shared_ptr<Goal> goal = firstTaskGoal(state, tasks);
  rows.add(goal && offersEditor(moreButton, EditorIntents::Kind::goalPage),
           QStringLiteral("Go to goal"), Glyph::accountTreeOutlined,
           leaving([opener, goalId = goal ? goal->id : QString()] { openGoalPage(opener, goalId); }));
  rows.show(menu);
}

}  // namespace lumenfold
