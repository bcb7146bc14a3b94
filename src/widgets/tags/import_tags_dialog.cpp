/*
 * Asks which of an imported project's modes and labels to keep. The dialog builds one ticked row
 * per definition and remembers only the ids the user unticks; the answer is worked out from these
 * after it closes. Showing it is a coroutine that gives nothing on cancel, which callers must tell
 * apart from an answer that keeps no tags.
 */
#include "widgets/tags/import_tags_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "state/app_state/app_state.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

// The app and theme are looked up from context, and the definitions are read from definitions_
// because the parameter has been moved from.
ImportTagsDialog::ImportTagsDialog(std::vector<exchange::TagDef> definitions, QWidget* context)
    : ModalDialog(context), definitions_(std::move(definitions)) {
  setObjectName(QStringLiteral("importTagsDialog"));
  const QString title = QStringLiteral("Tags in this file");
  setWindowTitle(title);
  setFixedWidth(kWidth);
  AppState& app = AppScope::of(context);
  const Theme& theme = ThemeScope::of(context);

  auto* column = dialogColumn(this, title);
  column->addWidget(dialogBody(QStringLiteral(
      "The project uses these modes and labels. Uncheck any you don't want — they won't be "
      "added to your tags or applied to the imported goals and tasks.")));

  // Under the dialog from the start, so that its rows find their scopes.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("importTagsList"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  scroll->setWidget(list);
  // Must follow setWidget, which turns the background fill on; set earlier, it would be undone.
  list->setAutoFillBackground(false);

  QFont small = theme.font(theme.text.labelSmall);
  for (const exchange::TagDef& def : definitions_) {
    // A definition matches an existing tag of the same kind whose name differs at most in case. An
    // imported label "Work" matches the label "work", but not a mode of that name. Those without a
    // match go into fresh_ and get the "new" marker.
    bool matched = false;
    for (const auto& tag : app.tagsOfKind(def.kind))
      matched = matched || tag->name.compare(def.name, Qt::CaseInsensitive) == 0;
    if (!matched) fresh_.insert(def.id);

    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("importTag-") + def.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto* box = new QCheckBox;
    box->setObjectName(QStringLiteral("keep-") + def.id);
    // Ticked before the handler is connected, in line with unticked_ starting empty.
    box->setChecked(true);
    // The id is copied into the handler, which runs long after this loop is over.
    connect(box, &QCheckBox::toggled, this, [this, id = def.id](bool on) {
      if (on)
        unticked_.remove(id);
      else
        unticked_.insert(id);
    });
    line->addWidget(box);
    line->addWidget(new TagColorDot(def.colorValue, 14));
    auto* name = new ElidedLabel(row);
    name->setFullText(def.name);
    line->addWidget(name, 1);
    auto* kind = new QLabel(def.kind == TagKind::Mode ? QStringLiteral("mode")
                                                      : QStringLiteral("label"));
    kind->setFont(small);
    QPalette muted = kind->palette();
    muted.setColor(QPalette::WindowText, theme.color(theme.colors.onSurfaceVariant));
    kind->setPalette(muted);
    line->addWidget(kind);
    if (!matched) {
      auto* marker = new QLabel(QStringLiteral("new"));
      marker->setObjectName(QStringLiteral("newMarker"));
      marker->setFont(small);
      QPalette primary = marker->palette();
      primary.setColor(QPalette::WindowText, theme.color(theme.colors.primary));
      marker->setPalette(primary);
      line->addWidget(marker);
    }
    rows->addWidget(row);
  }
  rows->addStretch(1);
  // Measured after all rows are in: a short list gets just the height it needs, a long one stops
  // at kListHeight and scrolls.
  scroll->setFixedHeight(std::min(kListHeight, list->sizeHint().height()));
  column->addWidget(scroll);

  QPushButton* import = filledButton(QStringLiteral("Import"));
  addCancelConfirmRow(this, column, QStringLiteral("Cancel"), import);
}

// Null for an id that has no row.
QCheckBox* ImportTagsDialog::checkBox(const QString& id) const {
  return findChild<QCheckBox*>(QStringLiteral("keep-") + id);
}

bool ImportTagsDialog::isNew(const QString& id) const { return fresh_.contains(id); }

// With nothing unticked it returns the default answer without listing ids. Otherwise, for
// definitions a, b and c with b unticked, keptIds holds a and c; with all three unticked it is
// empty.
ImportTagsAnswer ImportTagsDialog::answer() const {
  if (unticked_.isEmpty()) return {};
  QSet<QString> kept;
  for (const exchange::TagDef& def : definitions_)
    if (!unticked_.contains(def.id)) kept.insert(def.id);
  return {.keptIds = kept};
}

QCoro::Task<std::optional<ImportTagsAnswer>> showImportTagsDialog(
    QWidget* context, std::vector<exchange::TagDef> definitions) {
  DialogHandle<ImportTagsDialog> dialog(new ImportTagsDialog(std::move(definitions), context));
  const std::optional<int> result = co_await runModal(dialog.get());
  // A missing result counts as a cancel too, since an empty optional differs from Accepted. The
  // dialog is also tested because it may have been destroyed while it ran.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  co_return dialog->answer();
}

}  // namespace lumenfold
