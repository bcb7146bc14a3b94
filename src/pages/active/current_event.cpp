/*
 * Builds the detail view of one event, from its title, time and labels down to its progress, end
 * button, note and tasks. CurrentEventView lays out one scrolling column in which the header, the
 * progress, the note field and the add-task field stay for the view's life, while three slots
 * between them are torn down and built anew by rebuild(). A rebuild follows a model change, a
 * theme change or an event whose look differs from the one shown. The model and the theme are
 * looked up through the widget tree, so the widgets stay bare until a Polish or ParentChange event
 * lets them attach. Edits go to the record the model stores under the event's id, because the
 * event handed in may be a passing copy.
 */
#include "pages/active/current_event.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>

#include "models/event.h"
#include "models/task.h"
#include "pages/active/event_progress.h"
#include "pages/active/view_parts.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "state/controllers/settings_controller.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/events/map_pin_button.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_name_autocomplete.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/markdown/linkable_text.h"
#include "widgets/markdown/markdown_editing_controller.h"
#include "widgets/markdown/markdown_editor_shell.h"
#include "widgets/markdown/markdown_read_text.h"
#include "widgets/markdown/note_editor.h"

namespace lumenfold {

namespace {

constexpr int kPinSize = 22;
// Pixels added between the letters of the NOW label; restyle() sets it as absolute spacing, so it
// does not grow with the font.
constexpr double kNowSpacing = 3;
constexpr int kTitleRadius = 6;
// Sets a subtask's box just right of its parent's name: the parent's box is 20 + 8 = 28 wide and 6
// of spacing follows, so the name starts at 34 and the subtask's box at 36.
constexpr int kSubtaskIndent = 36;
constexpr double kLabelFontSize = 12;

// Takes the style by value, so changing the size leaves the theme's own style as it was.
QFont sized(const Theme& theme, TextStyle style, double size) {
  style.size = size;
  return theme.font(style);
}

// Installs the layout on the host, which then owns it; call it once per widget, as a Qt widget
// holds a single layout.
QVBoxLayout* tightColumn(QWidget* host) {
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

// Plain text with its line breaks kept, one linkable line under another.
QWidget* linkableLines(const QString& text, const MarkdownTextStyle& style) {
  // Has no parent yet; the layout the caller adds it to takes it over.
  auto* host = new QWidget;
  auto* column = tightColumn(host);
  for (const QString& line : text.split(u'\n')) {
    // A blank line becomes a gap of one line's height instead of an empty widget: "a", a blank
    // line and "b" give two texts with a gap between them.
    if (line.trimmed().isEmpty()) {
      column->addSpacing(QFontMetrics(style.font).lineSpacing());
      continue;
    }
    column->addWidget(new LinkableText(line, style));
  }
  return host;
}

QToolButton* iconButton(const QString& name, Glyph glyph, const QColor& color,
                        const QString& tip) {
  QToolButton* button = compactIconButton(glyph, color, tip);
  button->setObjectName(name);
  return button;
}

// A patch that answers a tap, with an ink layer under the pointer unless
// it is to read as plain text; without an action it takes no clicks.
class InkArea : public ThemedView {
 public:
  // An empty onTap makes the patch inert: no hand cursor, no ink and no press handling, so callers
  // pass an empty function where nothing may be edited.
  InkArea(std::function<void()> onTap, double radius, bool ink = true)
      : onTap_(std::move(onTap)), radius_(radius), ink_(ink) {
    if (onTap_ && ink_) setCursor(Qt::PointingHandCursor);
  }

  bool tappable() const { return bool(onTap_); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!onTap_ || !ink_ || !(hovered() || pressed_)) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(theme().color(theme().colors.onSurface), pressed_ ? kPressedLayer : kHoverLayer));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
  }
  void mousePressEvent(QMouseEvent* event) override {
    // The base handler ignores the press, which lets it travel on to the parent widget.
    if (!onTap_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A release counts only after a press that was taken here.
    if (!pressed_) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    update();
    // Releasing outside the patch calls the tap off. The action runs last and nothing of this
    // object is read after it, since a tap may retire this very widget, as startEditing() does
    // with the note's reading area.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      onTap_();
  }

 private:
  std::function<void()> onTap_;
  double radius_;
  bool ink_;
  bool pressed_ = false;
};

// The event's labels as painted chips, wrapped to the width.
class LabelChipsView : public ThemedView {
 public:
  // Keeps just the ids; the chips are laid out afresh for each measure and paint, so they follow
  // the model's labels and the theme of that moment.
  explicit LabelChipsView(QStringList labelIds) : labelIds_(std::move(labelIds)) {
    setObjectName(QStringLiteral("eventLabels"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  }

  bool hasHeightForWidth() const override { return true; }
  // Rounded up so that a fractional height does not cut the last row: 41.2 asks for 42.
  int heightForWidth(int width) const override {
    return static_cast<int>(std::ceil(chips(width).size().height()));
  }
  // Asks for no width of its own; the layout's stretch decides it and the height follows from the
  // current width.
  QSize sizeHint() const override { return {0, heightForWidth(width())}; }
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    chips(width()).paint(p, QPointF(0, 0));
  }
  void resizeEvent(QResizeEvent* event) override {
    ThemedView::resizeEvent(event);
    // The size hint depends on the current width, so the layout has to ask again once that
    // changes.
    updateGeometry();
  }

 private:
  LabelChips chips(int width) const {
    AppState* app = AppScope::maybeOf(this);
    ThemeScope* themes = ThemeScope::maybeOf(this);
    // Measuring can happen before the view hangs under the scopes or has a width; the result is
    // then an empty set of chips.
    if (!app || !themes || width <= 0) return {};
    return labelChips(*app, themes->theme(), labelIds_,
                      {.fontSize = kLabelFontSize, .maxWidth = double(width)});
  }

  QStringList labelIds_;
};

class Divider : public ThemedView {
 public:
  Divider() { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), theme().color(theme().colors.outlineVariant));
  }
};

// What checkRow() needs to draw one row. An empty onTap leaves the row inert, an empty
// onAddSubtask leaves the button out and an empty description takes no space; small is the subtask
// size.
struct CheckRowContent {
  QString id;
  bool completed = false;
  QString description;
  QString title;
  std::function<void()> onTap;
  std::function<void()> onToggle;
  std::function<void()> onAddSubtask;
  bool small = false;
};

// One task of the list: its box, its name (struck through once done) with
// the description under it, and the add-subtask button.
QWidget* checkRow(const Theme& theme, const CheckRowContent& content) {
  auto* row = new InkArea(content.onTap, 0);
  row->setObjectName(QStringLiteral("checkRow-") + content.id);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 4, 0, 4);
  line->setSpacing(0);

  const int boxSize = content.small ? 17 : 20;
  auto* box = new QToolButton;
  box->setObjectName(QStringLiteral("check-") + content.id);
  box->setAutoRaise(true);
  box->setCursor(Qt::PointingHandCursor);
  // The box does not flip itself on a click: its icon shows the completed flag it was built with,
  // and a new row shows the new state.
  box->setCheckable(false);
  box->setIconSize(QSize(boxSize, boxSize));
  // Eight pixels more than the icon, with half the total as radius, make the box round: an icon of
  // 20 gives 28 with radius 14, one of 17 gives 25 with radius 12.
  box->setFixedSize(boxSize + 8, boxSize + 8);
  box->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; }")
                         .arg((boxSize + 8) / 2));
  box->setIcon(content.completed
                   ? glyphIcon(Glyph::checkBoxChecked, theme.color(theme.colors.primary), boxSize)
                   : glyphIcon(Glyph::checkBoxOutline,
                               theme.color(theme.colors.onSurfaceVariant), boxSize));
  box->setAccessibleName(content.completed ? QStringLiteral("checked") : QStringLiteral("unchecked"));
  // The button takes the click itself, so ticking the box does not also run the row's onTap. With
  // the row as context the connection ends when the row does.
  QObject::connect(box, &QToolButton::clicked, row, content.onToggle);
  line->addWidget(box, 0, Qt::AlignTop);
  line->addSpacing(6);

  auto* texts = new QWidget;
  auto* column = tightColumn(texts);
  auto* title = new QLabel(content.title);
  title->setObjectName(QStringLiteral("rowTitle"));
  title->setWordWrap(true);
  QFont titleFont = sized(theme, theme.text.bodyLarge, content.small ? 13.5 : 16);
  // The font carries the strike-out, so a completed task has to be built as a new row rather than
  // recoloured.
  titleFont.setStrikeOut(content.completed);
  styleLabel(title, titleFont,
             theme.color(content.completed ? theme.colors.onSurfaceVariant : theme.colors.onSurface));
  // The box is a little taller than the text; the name sits at its middle.
  title->setMinimumHeight(boxSize + 8);
  column->addWidget(title);
  if (!content.description.isEmpty()) {
    QWidget* description = linkableLines(
        content.description,
        {sized(theme, theme.text.bodyMedium, content.small ? 11.5 : 13),
         TextColorRole::onSurfaceVariant});
    description->setObjectName(QStringLiteral("rowDescription"));
    column->addWidget(description);
  }
  line->addWidget(texts, 1);

  if (content.onAddSubtask) {
    QToolButton* add = iconButton(QStringLiteral("addSubtask-") + content.id, Glyph::plus,
                                  theme.color(theme.colors.onSurfaceVariant),
                                  QStringLiteral("Add subtask"));
    QObject::connect(add, &QToolButton::clicked, row, content.onAddSubtask);
    line->addWidget(add, 0, Qt::AlignTop);
  }
  return row;
}

// Asks for a name and adds the subtask once the dialog answers. The parameters are held by value
// because the coroutine outlives the call that starts it: the task is kept alive by its shared
// pointer and the context may vanish meanwhile.
QCoro::Task<> promptSubtask(QPointer<QWidget> context, std::shared_ptr<Task> task) {
  PromptTextOptions options;
  options.hintText = QStringLiteral("Name");
  options.confirmLabel = QStringLiteral("Add");
  AppState& app = AppScope::of(context);
  // The model can go away while the dialog is open, so it is watched here and checked again after
  // the wait.
  QPointer<AppState> model(&app);
  const std::optional<QString> name =
      co_await promptTextDialog(context, QStringLiteral("Add subtask"), options);
  // No answer and an empty name both end here without touching the task.
  if (!model || !name || name->isEmpty()) co_return;
  model->addSubtask(task, *name);
}

// Keeps the order of the event's ids and skips those the model has no task for, so the result can
// be shorter than taskIds.
std::vector<std::shared_ptr<Task>> eventTasks(AppState& app, const Event& event) {
  std::vector<std::shared_ptr<Task>> tasks;
  for (const QString& id : event.taskIds)
    if (std::shared_ptr<Task> task = app.taskById(id)) tasks.push_back(task);
  return tasks;
}

}  // namespace

// --- EventNoteField

struct EventNoteField::Parts {
  // The three scopes are weak pointers: one that is destroyed reads as null. attachScopes()
  // compares against them to tell whether anything changed.
  QPointer<AppState> app;
  QPointer<ThemeScope> themes;
  QPointer<SettingsController> settings;
  QVBoxLayout* column = nullptr;
  // Null while the note is being edited, and also when an empty note may not be edited.
  QWidget* reading = nullptr;
  // The editor, or the shell around it in markdown mode.
  QWidget* editing = nullptr;
  // Set from startEditing() to stopEditing(), in step with editor_; refresh() uses it without a
  // check whenever editor_ is set.
  MarkdownEditingController* controller = nullptr;
};

// Sets up an empty column; the content first appears when attachScopes() finds the model and the
// theme.
EventNoteField::EventNoteField(std::shared_ptr<Event> event, QWidget* parent)
    : QWidget(parent), parts_(std::make_unique<Parts>()), event_(std::move(event)) {
  setObjectName(QStringLiteral("note-") + event_->id);
  parts_->column = tightColumn(this);
}

// Defined here because Parts is complete only in this file, and the owning pointer needs the full
// type to delete it.
EventNoteField::~EventNoteField() = default;

bool EventNoteField::event(QEvent* e) {
  if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) attachScopes();
  return QWidget::event(e);
}

// Finds the scopes above the field and shows the note. The settings may be missing, which counts
// as markdown turned off; without the model or the theme nothing is attached and a later Polish or
// ParentChange tries again.
void EventNoteField::attachScopes() {
  AppState* app = AppScope::maybeOf(this);
  ThemeScope* themes = ThemeScope::maybeOf(this);
  SettingsController* settings = SettingsScope::maybeOf(this);
  if (!app || !themes) return;
  // Polish can arrive repeatedly under the same scopes; returning here avoids rebuilding the
  // content each time.
  if (app == parts_->app && themes == parts_->themes && settings == parts_->settings) return;
  // The old scopes are let go first, or a change there would still refresh a field that has moved
  // elsewhere.
  if (parts_->themes) disconnect(parts_->themes, nullptr, this, nullptr);
  if (parts_->settings) disconnect(parts_->settings, nullptr, this, nullptr);
  parts_->app = app;
  parts_->themes = themes;
  parts_->settings = settings;
  connect(themes, &ThemeScope::changed, this, &EventNoteField::refresh);
  if (settings) connect(settings, &SettingsController::changed, this, &EventNoteField::refresh);
  refresh();
}

AppState* EventNoteField::model() const { return parts_->app; }

// An open editor survives this: refresh() then updates its look and leaves the text alone.
void EventNoteField::setEvent(std::shared_ptr<Event> event) {
  event_ = std::move(event);
  refresh();
}

// Without a model the note counts as locked. Otherwise editing needs the right to edit the event's
// share and an event that is not synced.
bool EventNoteField::readOnly() const {
  AppState* app = model();
  if (!app) return true;
  return !app->canEditShare(event_->shareId) || app->eventIsSynced(*event_);
}

QString EventNoteField::shownText() const {
  AppState* app = model();
  if (!app) return {};
  // The stored record: a drag preview's copy may hold older notes.
  const std::shared_ptr<Event> stored = app->eventById(event_->id);
  return app->displayNotesFor(stored ? *stored : *event_);
}

// Finds the task whose description a ticked checkbox belongs to. It exists when the event's own
// notes are blank and exactly one task is attached: blank notes with one id give that task, with
// two ids nothing. A task in a share that may not be edited gives nothing either.
std::shared_ptr<Task> EventNoteField::fakeNoteTask(AppState& state) const {
  const std::shared_ptr<Event> stored = state.eventById(event_->id);
  const Event& event = stored ? *stored : *event_;
  if (!event.notes.trimmed().isEmpty() || event.taskIds.size() != 1) return nullptr;
  std::shared_ptr<Task> task = state.taskById(event.taskIds.first());
  if (!task || (task->shareId && !state.canEditShare(task->shareId))) return nullptr;
  return task;
}

void EventNoteField::refresh() {
  // A restyle of the whole application can polish the field before it
  // hangs under the root; the view's next rebuild lands here.
  if (!parts_->app) return attachScopes();
  // The last check covers a field that still remembers its scopes but no longer hangs under them.
  AppState* app = model();
  ThemeScope* themes = parts_->themes;
  if (!app || !themes || !ThemeScope::maybeOf(this)) return;
  const Theme& theme = themes->theme();
  const bool markdown = parts_->settings && parts_->settings->markdownNotesEnabled();
  // The text being written stays as it is; only its look follows.
  if (editor_) {
    // While an editor is open the method ends inside this branch, so neither the text nor the
    // cursor is replaced by a refresh.
    const QFont body = theme.font(theme.text.bodyLarge);
    editor_->setFont(body);
    MarkdownEditingController* controller = parts_->controller;
    controller->setColors(theme.colors);
    // The preference turned mid-edit: the text stays, its look and the
    // markdown keys follow. A shell made for markdown goes inert.
    controller->setLiveStyling(markdown);
    controller->setFormatters(markdown);
    controller->setStrut(markdown ? std::optional(markdownStrut(body)) : std::nullopt);
    // The shell exists if markdown was on when the editing began. If it was turned on later, the
    // widget is the bare editor, the cast gives null and the editor goes on without a shell.
    if (auto* shell = qobject_cast<MarkdownEditorShell*>(parts_->editing))
      shell->setController(markdown ? controller : nullptr);
    return;
  }
  // The reading view is never updated in place; each refresh retires it and builds another from
  // the current text and settings.
  retireWidget(parts_->reading);
  parts_->reading = nullptr;
  const QString text = shownText();
  const bool locked = readOnly();
  const QFont body = theme.font(theme.text.bodyLarge);
  const std::function<void()> edit = [this] { startEditing(); };
  if (text.trimmed().isEmpty()) {
    // A locked empty note shows nothing at all, and the reading pointer stays null.
    if (locked) return;
    auto* area = new InkArea(edit, 4);
    area->setObjectName(QStringLiteral("notePlaceholder"));
    auto* inner = tightColumn(area);
    inner->setContentsMargins(0, 2, 0, 2);
    auto* label = new QLabel(QStringLiteral("Click to add note"));
    styleLabel(label, body, theme.color(theme.colors.onSurfaceVariant));
    inner->addWidget(label);
    parts_->reading = area;
  } else {
    // Reading looks like text, not like a button.
    auto* area = new InkArea(locked ? std::function<void()>() : edit, 0, false);
    area->setObjectName(QStringLiteral("noteReading"));
    auto* inner = tightColumn(area);
    QWidget* shown = nullptr;
    if (markdown) {
      // Stays empty for a locked note, so a checkbox there has no way to onCheckboxChanged().
      MarkdownReadText::ChangeHandler onChanged;
      if (!locked) onChanged = [this](const QString& changed) { onCheckboxChanged(changed); };
      shown = new MarkdownReadText(text, body, std::move(onChanged));
    } else {
      shown = linkableLines(text, {body, TextColorRole::onSurface});
    }
    shown->setObjectName(QStringLiteral("noteText"));
    inner->addWidget(shown);
    parts_->reading = area;
  }
  parts_->column->addWidget(parts_->reading);
  parts_->reading->ensurePolished();
}

// Swaps the reading view for an editor holding the shown text. A second call while one is open
// does nothing, and neither does a call on a locked note.
void EventNoteField::startEditing() {
  AppState* app = model();
  ThemeScope* themes = parts_->themes;
  if (!app || !themes || editor_ || readOnly()) return;
  const Theme& theme = themes->theme();
  const bool markdown = parts_->settings && parts_->settings->markdownNotesEnabled();
  const QFont body = theme.font(theme.text.bodyLarge);
  auto* editor = new NoteEditor;
  editor->setFont(body);
  auto* controller = new MarkdownEditingController(editor, theme.colors);
  controller->setLiveStyling(markdown);
  const auto onChanged = [this](const QString& text) { write(text); };
  controller->onChanged = onChanged;
  editor->setPlainText(shownText());
  editor->moveCursor(QTextCursor::End);
  // Leaving the editor is what ends the editing; there is no separate confirm step.
  editor->onFocusLost = [this] { stopEditing(); };
  // Connected after setPlainText(), so filling the editor does not come back through this signal
  // as an edit.
  connect(editor, &QPlainTextEdit::textChanged, this,
          [this, editor] { write(editor->toPlainText()); });
  retireWidget(parts_->reading);
  parts_->reading = nullptr;
  editor_ = editor;
  parts_->controller = controller;
  parts_->editing = editor;
  if (markdown) {
    controller->setStrut(markdownStrut(body));
    controller->setFormatters(true);
    editor->measureBlocks();
    // The shell wraps the editor and takes its place as the widget to lay out and later retire;
    // editor_ still points to the editor inside.
    parts_->editing = new MarkdownEditorShell(controller, onChanged, editor);
  }
  parts_->column->addWidget(parts_->editing);
  editor->setFocus(Qt::OtherFocusReason);
  // Focus lands once the editor is shown; a field shown later asks again.
  QTimer::singleShot(0, editor, [editor] {
    // The timer has the editor as its context, so it does not fire for an editor already
    // destroyed.
    if (!editor->hasFocus()) editor->setFocus(Qt::OtherFocusReason);
  });
}

// Closes the editor, shows the reading view again and saves. The text needs no copying here, since
// write() has put each change into the stored record.
void EventNoteField::stopEditing() {
  if (!editor_) return;
  // Cleared before anything else: retiring the editor can cost it the focus, and a second call
  // then stops at the check above. refresh() also needs it null to build the reading view.
  QPlainTextEdit* editor = std::exchange(editor_, nullptr);
  // The callbacks and signals are cut before the editor is retired, so nothing it still sends can
  // reach write() or this method.
  static_cast<NoteEditor*>(editor)->onFocusLost = nullptr;
  disconnect(editor, nullptr, this, nullptr);
  parts_->controller->onChanged = nullptr;
  parts_->controller = nullptr;
  retireWidget(std::exchange(parts_->editing, nullptr));
  refresh();
  if (AppState* app = model()) [[maybe_unused]] auto saving = app->save();
}

// Puts the text into the stored record and marks it, without saving; stopEditing() and
// onCheckboxChanged() save afterwards. Text for an event the model no longer holds is dropped.
void EventNoteField::write(const QString& text) {
  AppState* app = model();
  if (!app) return;
  const std::shared_ptr<Event> stored = app->eventById(event_->id);
  if (!stored) return;
  stored->notes = text;
  app->markEventQuiet(*stored);
}

// Receives the whole changed text, not just the ticked line. It replaces the lone task's
// description when that stands in for the note, and the event's notes otherwise; writing to the
// notes in the first case would give the event a second copy.
void EventNoteField::onCheckboxChanged(const QString& text) {
  AppState* app = model();
  if (!app) return;
  if (std::shared_ptr<Task> task = fakeNoteTask(*app)) {
    task->description = text;
    app->markTask(task);
  } else {
    write(text);
  }
  [[maybe_unused]] auto saving = app->save();
  refresh();
}

// --- AddEventTaskField

AddEventTaskField::AddEventTaskField(std::shared_ptr<Event> event, QWidget* parent)
    : QWidget(parent),
      event_(std::move(event)),
      openButton_(new QPushButton(QStringLiteral("Add task"))),
      field_(new QLineEdit) {
  setObjectName(QStringLiteral("add-task-") + event_->id);
  auto* column = tightColumn(this);
  openButton_->setObjectName(QStringLiteral("addEventTask"));
  openButton_->setFlat(true);
  openButton_->setCursor(Qt::PointingHandCursor);
  openButton_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  // Compact: the text button's padding, less of it.
  openButton_->setStyleSheet(QStringLiteral("QPushButton { padding: 6px 8px; }"));
  column->addWidget(openButton_, 0, Qt::AlignLeft);
  field_->setObjectName(QStringLiteral("addEventTaskField"));
  field_->setPlaceholderText(QStringLiteral("Add task…"));
  field_->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; padding: 4px 6px; }"));
  // Reserves the leading icon while no theme is known; restyle() fills it through the field's
  // first action, so it must be added before any other.
  field_->addAction(QIcon(), QLineEdit::LeadingPosition);
  // Lets eventFilter() see the field lose its focus.
  field_->installEventFilter(this);
  field_->hide();
  column->addWidget(field_);
  connect(openButton_, &QPushButton::clicked, this, [this] {
    setOpen(true);
    field_->setFocus(Qt::OtherFocusReason);
  });
  connect(field_, &QLineEdit::returnPressed, this, &AddEventTaskField::createAndAttach);
  // Offers the day's and the backlog's tasks that resemble the name, so an
  // existing one is attached rather than a duplicate made; no templates.
  new TaskNameAutocomplete(
      field_, {.onPickTask = [this](std::shared_ptr<Task> task) { attachExisting(task); },
               .taskPool = [this](AppState& state) { return pool(state); }});
}

AddEventTaskField::~AddEventTaskField() = default;

bool AddEventTaskField::event(QEvent* e) {
  if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange) attachTheme();
  return QWidget::event(e);
}

// Once a theme is held further calls do nothing, so Polish, ParentChange and setEvent() may each
// call this without connecting twice.
void AddEventTaskField::attachTheme() {
  if (themes_) return;
  if (ThemeScope* themes = ThemeScope::maybeOf(this)) {
    themes_ = themes;
    connect(themes, &ThemeScope::changed, this, &AddEventTaskField::restyle);
    restyle();
  }
}

bool AddEventTaskField::eventFilter(QObject* watched, QEvent* e) {
  // Leaving a blank field, or one with just spaces, folds it back into the button; a typed name
  // keeps it open. The event itself goes on to the field.
  if (watched == field_ && losesFocus(e) && open_ && field_->text().trimmed().isEmpty())
    setOpen(false);
  return QWidget::eventFilter(watched, e);
}

void AddEventTaskField::restyle() {
  if (!themes_) return;
  const Theme& theme = themes_->theme();
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  openButton_->setIcon(glyphIcon(Glyph::plus, muted, tokens::kIconMd));
  QPalette palette = openButton_->palette();
  palette.setColor(QPalette::ButtonText, muted);
  openButton_->setPalette(palette);
  // Replaces the constructor's whole style sheet, so the padding has to be given again next to the
  // colour.
  openButton_->setStyleSheet(
      QStringLiteral("QPushButton { padding: 6px 8px; color: %1; }").arg(muted.name(QColor::HexArgb)));
  field_->actions().first()->setIcon(glyphIcon(Glyph::plus, muted, tokens::kIconMd));
}

void AddEventTaskField::setEvent(std::shared_ptr<Event> event) {
  event_ = std::move(event);
  attachTheme();
}

bool AddEventTaskField::isOpen() const { return open_; }

// Shows either the button or the field. open_ changes first because hiding a focused field can
// send a focus loss, and eventFilter() must then find the field closed already.
void AddEventTaskField::setOpen(bool open) {
  open_ = open;
  openButton_->setVisible(!open);
  field_->setVisible(open);
}

AppState* AddEventTaskField::model() const { return AppScope::maybeOf(this); }

// Collects the tasks the autocomplete may offer: open, top-level and not yet attached, with
// today's before the backlog's. If today holds A and B, the backlog B and C, and A is attached,
// the offer is B and C.
std::vector<std::shared_ptr<Task>> AddEventTaskField::pool(AppState& state) const {
  const std::shared_ptr<Event> stored = state.eventById(event_->id);
  // Refers into the chosen record without copying the list; stored and event_ keep that record
  // alive for the whole call.
  const QStringList& attached = (stored ? *stored : *event_).taskIds;
  std::vector<std::shared_ptr<Task>> out;
  QSet<QString> seen;
  const auto take = [&](const std::vector<std::shared_ptr<Task>>& tasks) {
    for (const std::shared_ptr<Task>& task : tasks) {
      if (task->parentId || task->isCompleted || attached.contains(task->id)) continue;
      if (seen.contains(task->id)) continue;
      seen.insert(task->id);
      out.push_back(task);
    }
  };
  take(state.tasksOn(logicalToday(state.dayStartMinutes())));
  take(state.backlog());
  return out;
}

// Attaches a picked task through the command layer. Whether it sits in the backlog is looked up
// now, by id, because only a backlog task is sent along with today's logical day; for another task
// that argument stays empty.
void AddEventTaskField::attachExisting(const std::shared_ptr<Task>& task) {
  AppState* app = model();
  if (!app || !task) return;
  const std::shared_ptr<Event> stored = app->eventById(event_->id);
  if (!stored) return;
  const std::vector<std::shared_ptr<Task>> backlog = app->backlog();
  const bool inBacklog = std::any_of(backlog.begin(), backlog.end(),
                                     [&](const auto& t) { return t->id == task->id; });
  runCommand(*app, cmd::addTasksToEvent,
             {.tasks = {task},
              .events = {stored},
              .until = inBacklog ? std::optional(logicalToday(app->dayStartMinutes()))
                                 : std::nullopt});
  ready();
}

// Runs on Return. A blank name, or an event no longer stored, does nothing and leaves the field as
// it is; a created task empties it through ready().
void AddEventTaskField::createAndAttach() {
  AppState* app = model();
  const QString name = field_->text().trimmed();
  if (!app || name.isEmpty()) return;
  const std::shared_ptr<Event> stored = app->eventById(event_->id);
  if (!stored) return;
  runCommand(*app, cmd::addNewTaskToEvent,
             {.events = {stored}, .when = logicalToday(app->dayStartMinutes()), .text = name});
  ready();
}

// Leaves the field open, empty and focused, so several tasks can be added in a row. It is shown
// before it is focused, as a hidden widget cannot hold the focus.
void AddEventTaskField::ready() {
  field_->clear();
  setOpen(true);
  field_->setFocus(Qt::OtherFocusReason);
}

// --- CurrentEventView

CurrentEventView::CurrentEventView(std::shared_ptr<Event> event, DateTime now, bool showHeader,
                                   QWidget* headerTrailing, QWidget* parent)
    : QWidget(parent),
      event_(std::move(event)),
      now_(now),
      showHeader_(showHeader),
      headerTrailing_(headerTrailing),
      build_(this, [this] { rebuild(); }) {
  // The order of the addWidget() calls below is the order on screen. rebuild() keeps it by putting
  // each new part at the index of the one it replaces.
  setObjectName(QStringLiteral("currentEvent-") + event_->id);
  auto* outer = tightColumn(this);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  column_ = tightColumn(body);
  // Empty yet: the scroll area measures it at once, before any scope is
  // above the children.
  scroll->setWidget(body);
  outer->addWidget(scroll);

  headerBox_ = new QWidget;
  headerBox_->setObjectName(QStringLiteral("eventHeader"));
  auto* header = new QHBoxLayout(headerBox_);
  header->setContentsMargins(0, 0, 0, 8);
  nowLabel_ = new QLabel(QStringLiteral("NOW"));
  nowLabel_->setObjectName(QStringLiteral("eventNowHeader"));
  header->addWidget(nowLabel_);
  // The stretch pushes the given widget to the right edge; adding it to this layout makes the
  // header box its parent.
  if (headerTrailing) {
    header->addStretch(1);
    header->addWidget(headerTrailing);
  }
  column_->addWidget(headerBox_);
  if (!showHeader_) headerBox_->hide();

  top_ = new QWidget;
  column_->addWidget(top_);
  progress_ = new DraggableProgress(event_, now_);
  column_->addWidget(progress_);
  end_ = new QWidget;
  column_->addWidget(end_);
  column_->addSpacing(16);
  note_ = new EventNoteField(event_);
  column_->addWidget(note_);
  tasks_ = new QWidget;
  column_->addWidget(tasks_);
  column_->addSpacing(4);
  addTask_ = new AddEventTaskField(event_);
  column_->addWidget(addTask_);
  column_->addStretch(1);
  // Taken from the first event so that setEvent() has something to compare with before any build.
  shownLook_ = lookOf(*event_);
}

CurrentEventView::~CurrentEventView() = default;

void CurrentEventView::setShowHeader(bool show) {
  if (show == showHeader_) return;
  showHeader_ = show;
  headerBox_->setVisible(show);
}

// Picks the fields whose change needs new widgets. Times are left out, because setEvent() updates
// the time label and the progress directly: dragging the end from 10:00 to 10:30 rebuilds nothing.
// A further event field drawn by the build methods belongs here too.
CurrentEventView::Look CurrentEventView::lookOf(const Event& event) {
  return {.name = event.name,
          .location = event.location,
          .labelIds = event.labelIds,
          .taskIds = event.taskIds,
          .isHard = event.isHard};
}

bool CurrentEventView::event(QEvent* e) {
  // A new parent may itself not hang under the root yet, so missing scopes are accepted here; by
  // the time of Polish they are taken to be there.
  if (e->type() == QEvent::ParentChange) attachScopes(false);
  if (e->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(e);
}

// Attaches to the model and the theme, then styles and builds. The same pair again changes
// nothing; a different one is connected after the old one is let go, so that a former model cannot
// trigger builds.
void CurrentEventView::attachScopes(bool required) {
  AppState* app = required ? &AppScope::of(this) : AppScope::maybeOf(this);
  ThemeScope* themes = required ? &Scope<ThemeScope>::of(this) : ThemeScope::maybeOf(this);
  if (!app || !themes) return;
  if (app == app_ && themes == themes_) return;
  if (app_) disconnect(&app_->itemsBus(), nullptr, this, nullptr);
  if (themes_) disconnect(themes_, nullptr, this, nullptr);
  app_ = app;
  themes_ = themes;
  // Model changes go through build_ instead of rebuilding inside the signal, which may come from a
  // click on a widget the rebuild would retire.
  connect(&app->itemsBus(), &ChangeBus::changed, this, [this] { build_.request(); });
  // Fonts and colours are fixed into the widgets when they are built, so a new theme needs a full
  // rebuild on top of restyle().
  connect(themes, &ThemeScope::changed, this, [this] {
    restyle();
    rebuild();
  });
  restyle();
  rebuild();
}

// Of the parts here only the progress depends on the current time, so a tick rebuilds nothing.
void CurrentEventView::setNow(DateTime now) {
  now_ = now;
  progress_->setNow(now);
}

// Meant to be cheap enough for repeated calls: the lasting children and the time label are updated
// in place, and a build is requested only if the look differs. time_ is null until the first
// build.
void CurrentEventView::setEvent(std::shared_ptr<Event> event) {
  event_ = std::move(event);
  progress_->setEvent(event_);
  note_->setEvent(event_);
  addTask_->setEvent(event_);
  if (time_) time_->setText(timeText());
  if (lookOf(*event_) != shownLook_) build_.request();
}

QString CurrentEventView::timeText() const { return fmtTimeRange(event_->start, event_->end()); }

// Styles the NOW label, which lies outside the slots and is therefore not renewed by rebuild().
void CurrentEventView::restyle() {
  if (!themes_) return;
  const Theme& theme = themes_->theme();
  QFont now = theme.font(theme.text.labelLarge);
  now.setLetterSpacing(QFont::AbsoluteSpacing, kNowSpacing);
  styleLabel(nowLabel_, now, theme.color(theme.colors.primary));
}

void CurrentEventView::rebuild() {
  // A build queued before the panel let go of the view finds no scopes.
  if (!app_ || !themes_ || !ThemeScope::maybeOf(this)) return;
  AppState& app = *app_;
  shownLook_ = lookOf(*event_);
  // Takes the slot by reference so that the member points to the new widget. The index is read
  // before the old one is retired, because afterwards the layout may no longer know it.
  const auto replace = [this](QWidget*& slot, QWidget* fresh) {
    const int index = column_->indexOf(slot);
    retireWidget(slot);
    slot = fresh;
    column_->insertWidget(index, fresh);
    // Polished now, under the scopes: a restyle that reaches the view after
    // the panel has let go of it would polish it where none is found.
    fresh->ensurePolished();
  };
  // The label belongs to the top part about to be retired; buildTop() sets the pointer again.
  time_ = nullptr;
  replace(top_, buildTop(app));
  replace(end_, buildEnd(app));
  replace(tasks_, buildTasks(app));
  // These two are kept rather than replaced, so an open note editor or a half-typed task name
  // survives the rebuild; the call refreshes what they show.
  note_->setEvent(event_);
  addTask_->setEvent(event_);

}

QWidget* CurrentEventView::buildTop(AppState& app) {
  const Theme& theme = themes_->theme();
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  auto* top = new QWidget;
  auto* column = tightColumn(top);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  // Stays empty where no event editor is offered, which makes the title plain text instead of a
  // button.
  std::function<void()> openEditor;
  if (eventEditorsFor(this))
    openEditor = [this] {
      if (!app_) return;
      // Looks the event up again at the time of the tap, so the editor gets the stored record and
      // not the copy shown here; a deleted event opens nothing.
      if (std::shared_ptr<Event> stored = app_->eventById(event_->id)) openEventEditor(this, stored);
    };
  auto* title = new InkArea(openEditor, kTitleRadius);
  title->setObjectName(QStringLiteral("eventTitle"));
  auto* titleInner = tightColumn(title);
  auto* name = new QLabel(event_->name);
  name->setObjectName(QStringLiteral("eventName"));
  name->setWordWrap(true);
  QFont nameFont = theme.font(theme.text.displaySmall);
  nameFont.setBold(true);
  styleLabel(name, nameFont, theme.color(theme.colors.onSurface));
  titleInner->addWidget(name);
  titleRow->addWidget(title, 0);
  if (!event_->location.trimmed().isEmpty())
    titleRow->addWidget(new MapPinButton(event_->location, kPinSize), 0, Qt::AlignVCenter);
  titleRow->addStretch(1);
  column->addLayout(titleRow);
  column->addSpacing(4);

  time_ = new QLabel(timeText());
  time_->setObjectName(QStringLiteral("eventTime"));
  styleLabel(time_, theme.font(theme.text.titleMedium), muted);
  column->addWidget(time_);
  column->addSpacing(4);

  // The row appears if there are labels to show or a way to add some; an event without labels
  // still gets the button when tagging is offered.
  const bool canTag = offersEditor(this, EditorIntents::Kind::eventTags);
  if (canTag || !event_->labelIds.isEmpty()) {
    auto* labels = new QHBoxLayout;
    labels->setSpacing(4);
    labels->addWidget(new LabelChipsView(event_->labelIds), 1, Qt::AlignVCenter);
    if (canTag) {
      QToolButton* add = iconButton(QStringLiteral("addLabel"), Glyph::newLabel, muted,
                                    QStringLiteral("Add label"));
      connect(add, &QToolButton::clicked, this, [this] {
        if (!app_) return;
        if (std::shared_ptr<Event> stored = app_->eventById(event_->id))
          openEventTags(this, stored);
      });
      labels->addWidget(add, 0, Qt::AlignTop);
    }
    column->addLayout(labels);
  }
  column->addSpacing(8);
  return top;
}

// Offers to end the event once nothing is left to do in it. A hard event, an open task or an open
// subtask leaves the part empty: one done task with one open subtask shows no button, while an
// event without tasks does. The widget is returned either way, since the slot needs something to
// hold its place.
QWidget* CurrentEventView::buildEnd(AppState& app) {
  auto* end = new QWidget;
  if (event_->isHard) return end;
  for (const std::shared_ptr<Task>& task : eventTasks(app, *event_)) {
    if (!task->isCompleted) return end;
    for (const std::shared_ptr<Task>& sub : app.subtasksOf(*task))
      if (!sub->isCompleted) return end;
  }
  const Theme& theme = themes_->theme();
  auto* column = tightColumn(end);
  column->addSpacing(16);
  auto* button = new QPushButton(QStringLiteral("End event now"));
  button->setObjectName(QStringLiteral("endEventNow"));
  button->setProperty("tonal", true);
  button->setCursor(Qt::PointingHandCursor);
  button->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  button->setIcon(glyphIcon(Glyph::stopCircleOutlined,
                            theme.color(theme.colors.onSecondaryContainer), tokens::kIconMd));
  // Passes the id and not the event, so the model acts on its own record.
  connect(button, &QPushButton::clicked, this, [this] {
    if (app_) app_->endEventNow(event_->id);
  });
  column->addWidget(button, 0, Qt::AlignLeft);
  return end;
}

// Lists the attached tasks with their direct subtasks indented below; without tasks the part stays
// empty, divider and heading included.
QWidget* CurrentEventView::buildTasks(AppState& app) {
  auto* block = new QWidget;
  const std::vector<std::shared_ptr<Task>> tasks = eventTasks(app, *event_);
  if (tasks.empty()) return block;
  const Theme& theme = themes_->theme();
  // A lone task's description is left out of its row, as it can stand in for the event's note; see
  // fakeNoteTask().
  const bool single = tasks.size() == 1;
  auto* column = tightColumn(block);
  column->addSpacing(16);
  column->addWidget(new Divider);
  column->addSpacing(8);
  auto* heading = new QLabel(QStringLiteral("Tasks"));
  heading->setObjectName(QStringLiteral("tasksHeading"));
  styleLabel(heading, theme.font(theme.text.titleMedium), theme.color(theme.colors.onSurface));
  column->addWidget(heading);
  column->addSpacing(4);

  const bool canEdit = offersEditor(this, EditorIntents::Kind::taskEditor);
  // Gives an empty function where no task editor is offered, so the row shows no ink and takes no
  // clicks. The returned action holds its own reference to the task.
  const auto tapFor = [this, canEdit](const std::shared_ptr<Task>& task) -> std::function<void()> {
    if (!canEdit) return {};
    return [this, task] { openTaskEditor(this, task); };
  };
  for (const std::shared_ptr<Task>& task : tasks) {
    CheckRowContent row{
        .id = task->id,
        .completed = task->isCompleted,
        .description = single ? QString() : task->description,
        .title = task->name,
        .onTap = tapFor(task),
        .onToggle = [this, id = task->id] { if (app_) toggleTaskDone(this, *app_, id); },
    };
    // A task with an estimate of zero gets no add-subtask button.
    if (task->estimatedMinutes != 0)
      row.onAddSubtask = [this, task] {
        // The coroutine runs on by itself after this handler returns; the weak pointer covers a
        // view that is gone by then.
        [[maybe_unused]] auto asking = promptSubtask(QPointer<QWidget>(this), task);
      };
    column->addWidget(checkRow(theme, row));
    // Goes one level deep. These rows toggle through toggleSubtask() instead of toggleTaskDone()
    // and offer no further subtasks.
    for (const std::shared_ptr<Task>& sub : app.subtasksOf(*task)) {
      auto* indented = new QWidget;
      auto* line = tightColumn(indented);
      line->setContentsMargins(kSubtaskIndent, 0, 0, 0);
      line->addWidget(checkRow(
          theme, {.id = sub->id,
                  .completed = sub->isCompleted,
                  .description = sub->description,
                  .title = sub->name,
                  .onTap = tapFor(sub),
                  .onToggle = [this, id = sub->id] { if (app_) app_->toggleSubtask(id); },
                  .small = true}));
      column->addWidget(indented);
    }
  }
  return block;
}

}  // namespace lumenfold
