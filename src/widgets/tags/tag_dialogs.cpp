/*
 * Runs the modal dialogs that create, edit, delete and colour tags, and draws the wrapping colour
 * circles that two of them share. Each dialog is a coroutine: it builds its widgets, waits in
 * runModal() and then goes on with locals kept in its frame, which the press handlers have filled
 * meanwhile. The manager opens the editor and a confirmation over itself. It draws its sections
 * again from the store after those dialogs, and also when the tags bus reports a change.
 */
#include "widgets/tags/tag_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"

namespace lumenfold {

namespace {

constexpr int kEditorWidth = 320;
constexpr int kManagerWidth = 360;

// The enum value is the index, so kTagKindNames must keep the order of TagKind. The word also ends
// up in the object names of the manager's widgets.
QString kindWord(TagKind kind) { return QString::fromUtf8(kTagKindNames[std::size_t(kind)]); }

// Gates both the circles in the editor and the colour handed on: a label passes none, although the
// editor holds a default colour for it.
bool coloured(TagKind kind) { return kind != TagKind::Label; }



}  // namespace

// --- ColorSwatches

ColorSwatches::ColorSwatches(QList<qint64> colors, std::optional<qint64> chosen,
                             std::function<void(qint64)> onPick, QWidget* parent)
    : QWidget(parent), colors_(std::move(colors)), chosen_(chosen), onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("colorSwatches"));
  setCursor(Qt::PointingHandCursor);
  // The circles wrap, so the right height depends on the width a layout gives; the flag goes with
  // the hasHeightForWidth() override.
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void ColorSwatches::setChosen(std::optional<qint64> color) {
  chosen_ = color;
  update();
}

int ColorSwatches::perLine(int width) const {
  // A line of n circles has one gap fewer than circles, so a gap is added before dividing: width
  // 310 gives 320 / 40 = 8, width 309 gives 7. The floor of 1 keeps the divisions by this result
  // valid on a very narrow widget.
  return std::max(1, (width + kGap) / (kSide + kGap));
}

QRect ColorSwatches::swatchRect(int index) const {
  // Worked out from the current width on each call, so painting and hit testing agree after a
  // resize. With 8 per line, index 9 sits at (40, 40).
  const int n = perLine(width());
  return QRect(index % n * (kSide + kGap), index / n * (kSide + kGap), kSide, kSide);
}

int ColorSwatches::heightForWidth(int width) const {
  if (colors_.isEmpty()) return 0;
  // Rounds up to whole lines: 16 colours at width 310 give 23 / 8 = 2 lines, 70 high; at 300 only
  // 7 fit, giving 3 lines and 110. Without the early return an empty list would come out as -10.
  const int lines = (int(colors_.size()) + perLine(width) - 1) / perLine(width);
  return lines * kSide + (lines - 1) * kGap;
}

QSize ColorSwatches::sizeHint() const {
  const int w = 8 * kSide + 7 * kGap;
  return {w, heightForWidth(w)};
}

void ColorSwatches::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < colors_.size(); ++i) {
    const QRectF box(swatchRect(i));
    p.setPen(Qt::NoPen);
    // The low 32 bits are read as ARGB, alpha included, so a value whose top byte is zero would
    // paint nothing visible.
    p.setBrush(QColor::fromRgba(static_cast<QRgb>(colors_[i])));
    p.drawEllipse(box);
    // An empty choice equals no colour, so no circle is ringed. The ring is drawn half its width
    // (1.5) further in, which keeps the stroke inside the circle.
    if (chosen_ == colors_[i]) {
      p.setPen(QPen(t.color(t.colors.onSurface), kRing));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(box.adjusted(kRing / 2.0, kRing / 2.0, -kRing / 2.0, -kRing / 2.0));
    }
  }
}

void ColorSwatches::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The whole square around a circle takes the press, corners included; a press in a gap picks
  // nothing. No member is touched after the callback, which may close the dialog.
  for (int i = 0; i < colors_.size(); ++i)
    if (swatchRect(i).contains(event->position().toPoint())) {
      const qint64 color = colors_[i];
      if (onPick_) onPick_(color);
      return;
    }
}

// --- Tag editor

QCoro::Task<std::shared_ptr<Tag>> showTagEditorDialog(QWidget* context, TagKind kind,
                                                      std::shared_ptr<Tag> existing) {
  AppState& app = AppScope::of(context);
  const QString title = (existing ? QStringLiteral("Edit ") : QStringLiteral("New ")) + kindWord(kind);
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("tagEditor"));
  dialog->setWindowTitle(title);
  dialog->setFixedWidth(kEditorWidth);
  auto* outer = dialogColumn(dialog.get(), title);
  QVBoxLayout* column = scrollingColumn(dialog.get(), outer);

  auto* name = new QLineEdit(existing ? existing->name : QString());
  name->setObjectName(QStringLiteral("tagName"));
  column->addWidget(captioned(QStringLiteral("Name"), name));

  // A mode stored without a colour starts on the default, and Save then writes that default even
  // if no circle was pressed.
  std::optional<qint64> chosen =
      existing && existing->colorValue ? existing->colorValue : std::optional(kNewTagColor);
  ColorSwatches* swatches = nullptr;
  if (coloured(kind)) {
    column->addSpacing(8);
    // Both locals are captured by reference: `swatches` is still null while the constructor runs
    // and is assigned only afterwards. They live in the coroutine frame, so they stay valid while
    // the dialog is awaited.
    swatches = new ColorSwatches(QList<qint64>(tagPalette.begin(), tagPalette.end()), chosen,
                                 [&chosen, &swatches](qint64 color) {
                                   chosen = color;
                                   swatches->setChosen(color);
                                 });
    column->addWidget(captioned(QStringLiteral("Color"), swatches));
  }
  column->addStretch(1);

  QPushButton* save = filledButton(existing ? QStringLiteral("Save") : QStringLiteral("Create"));
  save->setObjectName(QStringLiteral("confirmButton"));
  const auto trySave = [d = dialog.get(), name] {
    // A blank name keeps the dialog open without a word.
    if (!name->text().trimmed().isEmpty()) d->accept();
  };
  addCancelConfirmRow(dialog.get(), outer, QStringLiteral("Cancel"), save, trySave);
  QObject::connect(name, &QLineEdit::returnPressed, dialog.get(), trySave);
  name->setFocus();

  const std::optional<int> result = co_await runModal(dialog.get());
  // A missing result also differs from Accepted, so a dismissed dialog ends here just like a
  // cancelled one, before anything is written to the store.
  if (result != QDialog::Accepted) co_return std::shared_ptr<Tag>();
  const QString trimmed = name->text().trimmed();
  if (!existing) {
    co_return app.createTag(kind, trimmed,
                            coloured(kind) ? chosen : std::optional<qint64>());
  }
  runCommand(app, cmd::editTag,
             {.tag = existing,
              .text = trimmed,
              .color = coloured(kind) ? chosen : std::optional<qint64>()});
  co_return existing;
}

// --- Tag manager

namespace {

// The manager's sections, read afresh on every build.
class TagManagerContent : public QWidget {
 public:
  TagManagerContent(AppState& app, QWidget* parent) : QWidget(parent), app_(&app) {
    setObjectName(QStringLiteral("tagManagerContent"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(4);
    connect(&app.tagsBus(), &ChangeBus::changed, this, [this] { rebuildLater_.request(); });
    rebuild();
  }

  void rebuild() {
    if (!app_) return;
    // Deleting a layout item leaves its widget alive, so the widget is retired on its own. The
    // closing stretch is an item without a widget, hence the test.
    while (QLayoutItem* item = column_->takeAt(0)) {
      if (QWidget* w = item->widget()) retireWidget(w);
      delete item;
    }
    const Theme& t = ThemeScope::of(parentWidget());
    section(t, QStringLiteral("Paths"), TagKind::Path);
    section(t, QStringLiteral("Modes"), TagKind::Mode);
    section(t, QStringLiteral("Labels"), TagKind::Label);
    column_->addStretch(1);
  }

 private:
  void section(const Theme& t, const QString& caption, TagKind kind) {
    const QColor muted = t.color(t.colors.onSurfaceVariant);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 8, 0, 0);
    QLabel* label = mutedLine(caption);
    headerRow->addWidget(label);
    headerRow->addStretch(1);
    // Paths get neither a plus button nor an edit button here, only delete.
    if (kind != TagKind::Path) {
      QToolButton* add = compactIconButton(Glyph::plus, muted, QStringLiteral("New ") + caption.toLower());
      add->setObjectName(QStringLiteral("newTag-") + kindWord(kind));
      connect(add, &QToolButton::clicked, this, [this, kind] { runLater(create(kind)); });
      headerRow->addWidget(add);
    }
    column_->addWidget(header);

    const std::vector<std::shared_ptr<Tag>> tags = app_->tagsOfKind(kind);
    if (tags.empty()) {
      QLabel* none = dialogBody(QStringLiteral("None yet."));
      none->setObjectName(QStringLiteral("noneYet-") + kindWord(kind));
      column_->addWidget(none);
      return;
    }
    for (const std::shared_ptr<Tag>& tag : tags) {
      auto* row = new QWidget;
      row->setObjectName(QStringLiteral("tagRow-") + tag->id);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(10);
      line->addWidget(new TagColorDot(tag->colorValue, 14));
      auto* name = new QLabel(tag->name);
      name->setTextFormat(Qt::PlainText);
      line->addWidget(name, 1);
      if (kind != TagKind::Path) {
        QToolButton* edit = compactIconButton(Glyph::rename, muted, QStringLiteral("Edit"));
        edit->setObjectName(QStringLiteral("editTag"));
        // The handler holds its own reference to the tag. `this->` is needed because the local
        // button named `edit` hides the method.
        connect(edit, &QToolButton::clicked, this,
                [this, tag] { runLater(this->edit(tag)); });
        line->addWidget(edit);
      }
      QToolButton* remove = compactIconButton(Glyph::deleteOutlined, muted, QStringLiteral("Delete"));
      remove->setObjectName(QStringLiteral("deleteTag"));
      connect(remove, &QToolButton::clicked, this, [this, tag] { runLater(confirmDelete(tag)); });
      line->addWidget(remove);
      column_->addWidget(row);
    }
  }

  // The coroutine has already run up to its first suspension when it arrives here, since a QCoro
  // task starts at the call. Dropping the task object does not cancel it; it carries on when its
  // dialog ends.
  static void runLater(QCoro::Task<> task) { [[maybe_unused]] auto run = std::move(task); }

  QCoro::Task<> create(TagKind kind) {
    // The manager may be gone by the time the editor closes, so the guarded pointer is asked
    // before any member is used. The rebuild happens after a cancel too.
    QPointer<QWidget> self(this);
    co_await showTagEditorDialog(window(), kind);
    if (stillOnScreen(self)) rebuild();
  }
  // Taken by value so that the frame owns the tag: a rebuild while the dialog is open can retire
  // the row whose handler held it.
  QCoro::Task<> edit(std::shared_ptr<Tag> tag) {
    QPointer<QWidget> self(this);
    co_await showTagEditorDialog(window(), tag->kind, tag);
    if (stillOnScreen(self)) rebuild();
  }
  QCoro::Task<> confirmDelete(std::shared_ptr<Tag> tag) {
    QPointer<QWidget> self(this);
    const bool yes = co_await confirmDialog(
        window(), QStringLiteral("Delete \"") + tag->name + QStringLiteral("\"?"),
        ConfirmOptions{
            .message = QStringLiteral(
                "This removes the tag from every task, event, and habit that uses it."),
            .confirmLabel = QStringLiteral("Delete"),
            .destructive = true});
    if (!yes || !app_) co_return;
    app_->deleteTag(tag);
    if (stillOnScreen(self)) rebuild();
  }

  QPointer<AppState> app_;
  QVBoxLayout* column_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};
};

}  // namespace

QCoro::Task<> showTagManagerDialog(QWidget* context) {
  AppState& app = AppScope::of(context);
  const QString title = QStringLiteral("Manage tags");
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("tagManager"));
  dialog->setWindowTitle(title);
  dialog->setFixedWidth(kManagerWidth);
  // Only the width is fixed; 520 is just the starting height.
  dialog->resize(kManagerWidth, 520);
  auto* outer = dialogColumn(dialog.get(), title);
  QVBoxLayout* column = scrollingColumn(dialog.get(), outer);
  column->addWidget(new TagManagerContent(app, dialog.get()));
  QPushButton* close = textButton(QStringLiteral("Close"));
  close->setObjectName(QStringLiteral("closeButton"));
  QObject::connect(close, &QPushButton::clicked, dialog.get(), &QDialog::accept);
  outer->addLayout(dialogButtonRow({close}));
  co_await runModal(dialog.get());
}

// --- Path colour picker

QCoro::Task<std::optional<qint64>> showPathColorPicker(QWidget* context,
                                                       std::optional<qint64> current,
                                                       QSet<qint64> used) {
  const QString title = QStringLiteral("Path color");
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("pathColorPicker"));
  dialog->setWindowTitle(title);
  dialog->setFixedWidth(kEditorWidth);
  auto* column = dialogColumn(dialog.get(), title);

  QList<qint64> offered;
  // Keeps palette order and leaves the current colour in even when it is in `used`. With the third
  // colour current and the first and third used, 15 are offered, all but the first. A current
  // colour outside the palette is not offered, so nothing is ringed.
  for (const qint64 color : tagPalette)
    if (color == current || !used.contains(color)) offered.append(color);
  std::optional<qint64> picked;
  if (offered.isEmpty()) {
    column->addWidget(dialogBody(QStringLiteral(
        "All path colors are in use. Free one by removing or deleting another Path first.")));
  } else {
    column->addWidget(new ColorSwatches(offered, current, [&picked, d = dialog.get()](qint64 c) {
      // Stored before accept(), so the value is in place when the coroutine resumes and returns
      // it.
      picked = c;
      d->accept();
    }));
  }
  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(), &QDialog::reject);
  column->addLayout(dialogButtonRow({cancel}));

  const std::optional<int> result = co_await runModal(dialog.get());
  if (result != QDialog::Accepted) co_return std::nullopt;
  co_return picked;
}

}  // namespace lumenfold
