/*
 * Shows undo and redo buttons that mirror the history of the AppState above them. attach() finds
 * that state and the theme when the widget is polished, and connects both change signals to
 * rebuild(), which decides visibility, icons and tooltips. Clicks go through run(), and the
 * history's own change signal then brings the buttons up to date.
 */
#include "pages/shell/undo_redo_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

#include "widgets/kit/app_scope.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/kit/undo_shortcuts.h"

namespace lumenfold {
namespace {

QToolButton* iconButton(const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setAutoRaise(true);
  button->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
  // Clicking leaves the keyboard focus where it was, for example in a text field.
  button->setFocusPolicy(Qt::NoFocus);
  // Stays hidden until rebuild() finds a step to offer.
  button->hide();
  return button;
}

}  // namespace

UndoRedoButtons::UndoRedoButtons(QWidget* parent)
    : QWidget(parent),
      undo_(iconButton(QStringLiteral("undoButton"), this)),
      redo_(iconButton(QStringLiteral("redoButton"), this)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(undo_);
  row->addWidget(redo_);
  connect(undo_, &QToolButton::clicked, this, [this] { run(true); });
  connect(redo_, &QToolButton::clicked, this, [this] { run(false); });
}

bool UndoRedoButtons::event(QEvent* event) {
  // The scopes are looked up here and not in the constructor, since by now the widget should be in
  // its tree.
  if (event->type() == QEvent::Polish) attach();
  return QWidget::event(event);
}

void UndoRedoButtons::attach() {
  AppState* found = &AppScope::of(this);
  ThemeScope& themes = Scope<ThemeScope>::of(this);
  if (found != state_) {
    if (state_) disconnect(&state_->undo(), nullptr, this, nullptr);
    state_ = found;
    connect(&found->undo(), &UndoService::changed, this, &UndoRedoButtons::rebuild);
    // Unlike the undo connection, this one is not dropped when the state changes; UniqueConnection
    // keeps a repeated attach from adding a duplicate.
    connect(&themes, &ThemeScope::changed, this, &UndoRedoButtons::rebuild, Qt::UniqueConnection);
  }
  rebuild();
}

void UndoRedoButtons::rebuild() {
  if (!state_) return;
  const UndoService& history = state_->undo();
  const QColor ink = toQColor(Scope<ThemeScope>::of(this).theme().colors.onSurfaceVariant);
  const auto show = [&](QToolButton* button, Glyph glyph, bool can, const QString& prefix,
                        const std::optional<QString>& label) {
    button->setVisible(can);
    // A hidden button keeps its old icon and tooltip, which are replaced before it is next shown.
    if (!can) return;
    button->setIcon(glyphIcon(glyph, ink, tokens::kIconLg));
    button->setToolTip(prefix + label.value_or(QString()));
  };
  show(undo_, Glyph::undo, history.canUndo(), QStringLiteral("Undo: "), history.undoLabel());
  show(redo_, Glyph::redo, history.canRedo(), QStringLiteral("Redo: "), history.redoLabel());
}

void UndoRedoButtons::run(bool undo) {
  if (!state_) return;
  UndoService& history = state_->undo();
  // True means the step was done and nothing is said. On false the reason is shown if the service
  // left one.
  if (undo ? history.undo() : history.redo()) return;
  if (const std::optional<QString>& refusal = history.lastMessage()) {
    showFreshSnackBar(appMessengerKey(), *refusal, kUndoRefusalSnackDuration);
  }
}

}  // namespace lumenfold
