/*
 * Shows the text of one record in place, as a rendered reading view that opens on a tap or as an
 * editor. Nothing is built until attachScopes() has found the app and theme; from then on
 * rebuild() chooses the view from the markdown setting, editing_ and the right to edit. Typed text
 * goes to write(), which finds the record through the subclass's live() and stamps it with
 * markQuiet(); losing focus then saves and closes a markdown editor. The subclasses at the end tie
 * this to an event, a chapter or a goal.
 */
#include "pages/reflection/journal_note_fields.h"

#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "pages/reflection/journal_parts.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/markdown/markdown_editing_controller.h"
#include "widgets/markdown/markdown_editor_shell.h"
#include "widgets/markdown/markdown_read_text.h"
#include "widgets/markdown/note_editor.h"

namespace lumenfold {

JournalTextField::JournalTextField(QString recordId, QString hint, QWidget* parent)
    : QWidget(parent),
      recordId_(std::move(recordId)),
      hint_(std::move(hint)),
      column_(new QVBoxLayout(this)) {
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

JournalTextField::~JournalTextField() = default;

QString JournalTextField::storedText() const {
  if (!app_) return {};
  const std::optional<Live> record = live(*app_);
  return record ? *record->text : QString();
}

// The default stamp serves both the chapter and the goal field, as neither overrides it;
// JournalNoteField goes through markEventQuiet() instead.
void JournalTextField::markQuiet(AppState& app, SyncEntity& record) const {
  app.markChapterQuiet(record);
}

bool JournalTextField::event(QEvent* e) {
  // A panel polished before it hung under the root (a stack shows its page
  // early) finds its scopes when it is shown.
  if (e->type() == QEvent::Polish || e->type() == QEvent::ParentChange || e->type() == QEvent::Show)
    attachScopes();
  return QWidget::event(e);
}

void JournalTextField::attachScopes() {
  AppState* app = AppScope::maybeOf(this);
  ThemeScope* themes = ThemeScope::maybeOf(this);
  SettingsController* settings = SettingsScope::maybeOf(this);
  if (!app || !themes) return;
  // Polish, ParentChange and Show can all arrive with the same scopes. Returning here keeps the
  // connections from doubling and the field from being rebuilt for nothing.
  if (app == app_ && themes == themes_ && settings == settings_) return;
  if (themes_) disconnect(themes_, nullptr, this, nullptr);
  if (settings_) disconnect(settings_, nullptr, this, nullptr);
  app_ = app;
  themes_ = themes;
  settings_ = settings;
  connect(themes, &ThemeScope::changed, this, &JournalTextField::rebuild);
  if (settings) connect(settings, &SettingsController::changed, this, &JournalTextField::rebuild);
  rebuild();
}

bool JournalTextField::editable() const {
  if (!app_) return false;
  const std::optional<Live> record = live(*app_);
  return record && app_->canEditShare(record->record->shareId);
}

void JournalTextField::rebuild() {
  // This cannot loop: attachScopes() calls back only after it has set both pointers.
  if (!app_ || !themes_) return attachScopes();
  // A field its list has let go of waits for its deletion.
  if (!ThemeScope::maybeOf(this)) return;
  const bool markdown = settings_ && settings_->markdownNotesEnabled();
  // While the field has focus the typed text stays, whatever reached the
  // record meanwhile; only its look follows.
  if (editor_ && editor_->hasFocus()) return restyleField(markdown);
  clear();
  const bool canEdit = editable();
  if (!markdown) {
    buildField(false, canEdit);
  } else if (editing_ && canEdit) {
    buildField(true, true);
  } else {
    // Reached with editing_ still set when the right to edit has gone. Clearing it keeps the
    // editor from reopening by itself if the right comes back.
    editing_ = false;
    buildReadView(canEdit);
  }
}

void JournalTextField::clear() {
  // The callbacks are cut before the widget is retired, since an editor on its way out can still
  // lose focus or report a change, and that would call back into this field in mid-rebuild. The
  // cast holds because buildField() is the one place that sets editor_, and it makes a NoteEditor.
  if (editor_) {
    static_cast<NoteEditor*>(editor_)->onFocusLost = nullptr;
    disconnect(editor_, nullptr, this, nullptr);
  }
  if (controller_) controller_->onChanged = nullptr;
  editor_ = nullptr;
  controller_ = nullptr;
  retireWidget(std::exchange(shown_, nullptr));
}

void JournalTextField::buildField(bool markdown, bool editable) {
  const Theme& theme = themes_->theme();
  const QFont body = theme.font(theme.text.bodyLarge);
  auto* editor = new NoteEditor;
  editor->setFont(body);
  // Filled before textChanged is connected below, so loading the stored text is not taken for an
  // edit that stamps the record.
  editor->setPlainText(storedText());
  editor->setReadOnly(!editable);
  if (editable) editor->setPlaceholderText(hint_);
  auto* controller = new MarkdownEditingController(editor, theme.colors);
  editor_ = editor;
  controller_ = controller;
  // Also done before the callbacks are set, because Qt can report applied formatting as a change
  // of content.
  restyleField(markdown);
  const auto onChanged = [this](const QString& text) { write(text); };
  controller->onChanged = onChanged;
  editor->onFocusLost = [this] { onFocusLost(); };
  connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
    if (!editor->isReadOnly()) write(editor->toPlainText());
  });
  shown_ = editor;
  if (markdown) {
    editor->measureBlocks();
    shown_ = new MarkdownEditorShell(controller, onChanged, editor);
  }
  column_->addWidget(shown_);
}

// Changes the look of the existing editor without replacing it, so caret, selection and focus
// survive a theme or settings change made while the user types.
void JournalTextField::restyleField(bool markdown) {
  const Theme& theme = themes_->theme();
  const QFont body = theme.font(theme.text.bodyLarge);
  editor_->setFont(body);
  QPalette palette = editor_->palette();
  palette.setColor(QPalette::PlaceholderText, theme.color(theme.colors.onSurfaceVariant));
  editor_->setPalette(palette);
  controller_->setColors(theme.colors);
  controller_->setLiveStyling(markdown);
  controller_->setFormatters(markdown);
  controller_->setStrut(markdown ? std::optional(markdownStrut(body)) : std::nullopt);
  // The cast gives null for a plain field and while buildField() is still at work. A shell whose
  // markdown was switched off under a focused editor stays in place but loses its controller.
  if (auto* shell = qobject_cast<MarkdownEditorShell*>(shown_))
    shell->setController(markdown ? controller_ : nullptr);
}

void JournalTextField::buildReadView(bool editable) {
  const Theme& theme = themes_->theme();
  const QFont body = theme.font(theme.text.bodyLarge);
  const QString text = storedText();
  const std::function<void()> edit = [this] { startEditing(); };
  // Text of nothing but spaces or line breaks counts as empty and shows the hint. Without the
  // right to edit there is nothing to invite, so shown_ stays null and the field is blank.
  if (text.trimmed().isEmpty()) {
    if (!editable) return;
    auto* area = new TapArea(edit);
    area->setObjectName(QStringLiteral("notePlaceholder"));
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(0, tokens::kSpace2xs, 0, tokens::kSpace2xs);
    inner->addWidget(journalLabel(hint_, body, theme.color(theme.colors.onSurfaceVariant)));
    shown_ = area;
  } else {
    auto* area = new TapArea(editable ? edit : std::function<void()>());
    area->setObjectName(QStringLiteral("noteReading"));
    auto* inner = new QVBoxLayout(area);
    inner->setContentsMargins(0, 0, 0, 0);
    MarkdownReadText::ChangeHandler onChanged;
    if (editable) onChanged = [this](const QString& changed) { onCheckboxChanged(changed); };
    auto* read = new MarkdownReadText(text, body, std::move(onChanged));
    read->setObjectName(QStringLiteral("noteText"));
    inner->addWidget(read);
    shown_ = area;
  }
  column_->addWidget(shown_);
}

void JournalTextField::startEditing() {
  if (!app_ || !themes_ || !editable()) return;
  // Set before rebuild(), which reads it to choose the editor over the reading view.
  editing_ = true;
  rebuild();
  if (!editor_) return;
  editor_->moveCursor(QTextCursor::End);
  editor_->setFocus(Qt::OtherFocusReason);
  // Focus lands once the editor is shown; a field shown later asks again.
  QTimer::singleShot(0, editor_, [editor = editor_] {
    // The editor is the timer's context object, so this is dropped if the editor is destroyed
    // first. The pointer is captured because a rebuild may have replaced editor_ by then.
    if (!editor->hasFocus()) editor->setFocus(Qt::OtherFocusReason);
  });
}

void JournalTextField::write(const QString& text) {
  if (!app_) return;
  const std::optional<Live> record = live(*app_);
  if (!record) return;
  *record->text = text;
  markQuiet(*app_, *record->record);
}

void JournalTextField::onFocusLost() {
  // The flag is cleared before rebuild() runs, so the reading view is chosen. For a plain field,
  // which normally has no flag set, the widget stays and the text is just saved.
  if (std::exchange(editing_, false)) rebuild();
  if (app_) [[maybe_unused]]
    auto saving = app_->save();
}

// The reading view has no editor whose loss of focus would save, so the tick is saved here at
// once. The rebuild then renders the text again from the record.
void JournalTextField::onCheckboxChanged(const QString& text) {
  write(text);
  if (app_) [[maybe_unused]]
    auto saving = app_->save();
  rebuild();
}

// --- The three bindings

JournalNoteField::JournalNoteField(QString eventId, QWidget* parent)
    : JournalTextField(std::move(eventId), QStringLiteral("Add a note…"), parent) {}

std::optional<JournalTextField::Live> JournalNoteField::live(AppState& app) const {
  const std::shared_ptr<Event> event = app.eventById(recordId());
  if (!event) return std::nullopt;
  // These raw pointers do not keep the event alive once the local shared pointer is gone, so
  // callers use them at once and look the record up again next time.
  return Live{event.get(), &event->notes};
}

void JournalNoteField::markQuiet(AppState& app, SyncEntity& record) const {
  // The cast holds because write() passes on the record that live() above returned, which is an
  // Event.
  app.markEventQuiet(static_cast<Event&>(record));
}

ChapterNoteField::ChapterNoteField(QString chapterId, QWidget* parent)
    : JournalTextField(std::move(chapterId), QStringLiteral("Add a chapter note…"), parent) {}

std::optional<JournalTextField::Live> ChapterNoteField::live(AppState& app) const {
  const std::shared_ptr<Chapter> chapter = app.chapterById(recordId());
  if (!chapter) return std::nullopt;
  return Live{chapter.get(), &chapter->note};
}

GoalDescriptionField::GoalDescriptionField(QString goalId, QWidget* parent)
    : JournalTextField(std::move(goalId), QStringLiteral("Add goal notes…"), parent) {}

std::optional<JournalTextField::Live> GoalDescriptionField::live(AppState& app) const {
  const std::shared_ptr<Goal> goal = app.goalById(recordId());
  if (!goal) return std::nullopt;
  return Live{goal.get(), &goal->description};
}

}  // namespace lumenfold
