/*
 * Shows and edits the mode and labels of a record, or of a pending choice when there is no record
 * yet. Presses, Enter and drop-down picks end in applyMode(), bumpLabel() or createLabel(), which
 * write to the store or to the pending options and then ask for a rebuild. The rebuild reads
 * everything back and makes new chips, so the chips hold no state of their own. The drop-down is a
 * child of the window and is filled, placed and hidden from here as the search field gains focus,
 * changes or moves.
 */
#include "widgets/tags/tag_fields.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "models/sync_entity.h"
#include "models/taggable.h"
#include "state/app_state/app_state.h"
#include "state/commands/command.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_dialogs.h"

namespace lumenfold {

namespace {

constexpr int kSectionGap = 10;

// Starts with a space so that it can follow a name, as in "Home ×2"; the drop-down trims it for
// its own column.
QString countSuffix(int count) { return QStringLiteral(" ×") + QString::number(count); }

}  // namespace

// --- TagDropDown

class TagDropDown::List : public QWidget {
 public:
  // Has no rows of its own: painting and hit testing read the owner's. It refuses focus because
  // the drop-down closes once the search field loses it. Mouse tracking brings move events without
  // a button held, which the hover needs.
  explicit List(TagDropDown* owner) : QWidget(nullptr), owner_(owner) {
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
  }

  void setCount(int count) {
    setFixedHeight(count * kRowHeight);
    // The old index may now point at a different row, so the hover is dropped until the mouse
    // moves again.
    hovered_ = -1;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    const QFont body = t.font(t.text.bodyMedium);
    const QFont small = t.font(t.text.labelSmall);
    const QColor ink = t.color(t.colors.onSurface);
    const QColor muted = t.color(t.colors.onSurfaceVariant);
    const QList<TagDropDownRow>& rows = owner_->rows_;
    for (int i = 0; i < rows.size(); ++i) {
      const QRect row(0, i * kRowHeight, width(), kRowHeight);
      const TagDropDownRow& r = rows[i];
      // The hint row takes no press, so it gets no hover either.
      if (i == hovered_ && r.kind != TagDropDownRow::Kind::empty) {
        QColor layer = ink;
        layer.setAlphaF(0.08);
        p.fillRect(row, layer);
      }
      int x = tokens::kSpaceLg;
      if (r.kind == TagDropDownRow::Kind::create) {
        p.drawPixmap(QPoint(x, row.center().y() - tokens::kIconMd / 2 + 1),
                     glyphIcon(Glyph::plus, t.color(t.colors.primary), tokens::kIconMd)
                         .pixmap(tokens::kIconMd));
        x += tokens::kIconMd + 8;
      }
      int right = row.right() - tokens::kSpaceLg;
      // The count is drawn before the name because its width decides how much room the name has: a
      // count 20 wide moves the right edge in by 28, and a longer name is elided there.
      if (!r.trailing.isEmpty()) {
        p.setFont(small);
        p.setPen(muted);
        const int w = p.fontMetrics().horizontalAdvance(r.trailing);
        p.drawText(QRect(right - w, row.top(), w, row.height()), Qt::AlignVCenter, r.trailing);
        right -= w + 8;
      }
      p.setFont(body);
      p.setPen(r.kind == TagDropDownRow::Kind::empty ? muted : ink);
      const QRect text(x, row.top(), right - x, row.height());
      p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                 p.fontMetrics().elidedText(r.text, Qt::ElideRight, text.width()));
    }
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    const int row = int(e->position().y()) / kRowHeight;
    if (row != hovered_) {
      hovered_ = row;
      update();
    }
  }
  void leaveEvent(QEvent*) override {
    hovered_ = -1;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The widget pressed also gets the release when the mouse has left it. The rectangle test
    // matters above the top edge, where the division rounds towards zero and would turn y = -5
    // into row 0.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    const int row = int(e->position().y()) / kRowHeight;
    if (row >= 0 && row < owner_->rows_.size() &&
        owner_->rows_[row].kind != TagDropDownRow::Kind::empty)
      emit owner_->picked(row);
  }

 private:
  TagDropDown* owner_;
  int hovered_ = -1;
};

TagDropDown::TagDropDown(QWidget* parent) : ThemedView(parent) {
  setObjectName(QStringLiteral("tagDropDown"));
  setFocusPolicy(Qt::NoFocus);
  auto* column = new QVBoxLayout(this);
  // Room for the one-pixel border painted by this widget; setRows() adds the same 2 to the height.
  column->setContentsMargins(1, 1, 1, 1);
  scroll_ = new QScrollArea(this);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  scroll_->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
  list_ = new List(this);
  scroll_->setWidget(list_);
  column->addWidget(scroll_);
}

void TagDropDown::setRows(QList<TagDropDownRow> rows) {
  // The rows must be in place before setCount(), since the list paints from them.
  rows_ = std::move(rows);
  list_->setCount(int(rows_.size()));
  // Grows with the rows up to kMaxHeight and scrolls beyond that.
  setFixedHeight(std::min(int(rows_.size()) * kRowHeight, kMaxHeight) + 2);
}

QRect TagDropDown::rowRect(int index) const {
  return QRect(0, index * kRowHeight, list_->width(), kRowHeight);
}

QRect TagDropDown::visibleRowRect(int index) {
  // Scrolls first, because the mapping below depends on the scroll position. Aiming at the row's
  // middle with half a row as margin brings the whole row into view.
  scroll_->ensureVisible(0, index * kRowHeight + kRowHeight / 2, 0, kRowHeight / 2);
  const QRect row = rowRect(index);
  return QRect(list_->mapTo(this, row.topLeft()), row.size());
}

void TagDropDown::paintEvent(QPaintEvent*) {
  const Theme& t = theme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(t.colors.outlineVariant), 1));
  p.setBrush(t.color(t.colors.surfaceContainerHigh));
  // Moved in by half a pixel so that the one-pixel line falls on whole pixels.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

// --- TagFields

TagFields::TagFields(TagFieldsOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // Only the fixed parts are built here. The chips need the app, which is found through the
  // parents, so they wait for attachScopes().
  setObjectName(QStringLiteral("tagFields"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  if (options_.showLabels) {
    auto* header = new QHBoxLayout;
    header->addWidget(mutedLine(QStringLiteral("Tags")));
    header->addStretch(1);
    manage_ = textButton(QStringLiteral("Manage"));
    manage_->setObjectName(QStringLiteral("manageTags"));
    connect(manage_, &QPushButton::clicked, this,
            [this] { [[maybe_unused]] auto run = openManager(); });
    header->addWidget(manage_);
    column->addLayout(header);
  }
  if (options_.showMode) {
    column->addWidget(mutedLine(QStringLiteral("Mode")));
    modeBox_ = new QWidget;
    modeBox_->setObjectName(QStringLiteral("modeChips"));
    modeFlow_ = new FlowLayout(modeBox_, tokens::kSpaceMd);
    modeFlow_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(modeBox_);
  }
  if (options_.showMode && options_.showLabels) column->addSpacing(kSectionGap);
  if (options_.showLabels) {
    column->addWidget(mutedLine(QStringLiteral("Labels")));
    labelBox_ = new QWidget;
    labelBox_->setObjectName(QStringLiteral("labelChips"));
    labelFlow_ = new FlowLayout(labelBox_, tokens::kSpaceMd);
    labelFlow_->setContentsMargins(0, 0, 0, 4);
    column->addWidget(labelBox_);
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("labelSearch"));
    search_->setPlaceholderText(QStringLiteral("Add label…"));
    search_->addAction(glyphIcon(Glyph::search, search_->palette().color(QPalette::PlaceholderText)),
                       QLineEdit::LeadingPosition);
    search_->installEventFilter(this);
    connect(search_, &QLineEdit::textChanged, this, [this] { syncDropDown(); });
    column->addWidget(search_);
  }
}

TagFields::~TagFields() {
  // The drop-down hangs in the window, not under the block.
  if (dropDown_) dropDown_->deleteLater();
}

bool TagFields::event(QEvent* event) {
  // A new parent may not yet be linked to the scope, so this lookup may fail quietly; by the time
  // of polishing, just before the widget is first shown, the app is required.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  // The drop-down is not a child of this widget, so hiding the block would otherwise leave it
  // standing in the window.
  if (event->type() == QEvent::Hide && dropDown_) dropDown_->hide();
  return QWidget::event(event);
}

void TagFields::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  // The lookup runs on several events, so finding the same app again does nothing. A different app
  // first loses the old bus connection, or both would trigger rebuilds.
  if (!app || app == app_) return;
  if (app_) disconnect(&app_->tagsBus(), nullptr, this, nullptr);
  app_ = app;
  connect(&app->tagsBus(), &ChangeBus::changed, this, [this] { rebuildLater_.request(); });
  rebuild();
}

bool TagFields::editable() const {
  // A pending choice has no share to check and is open to edits. So is a record that is not a
  // SyncEntity.
  if (!options_.record || !app_) return true;
  const auto* entity = dynamic_cast<const SyncEntity*>(options_.record.get());
  return !entity || app_->canEditShare(entity->shareId);
}

std::optional<QString> TagFields::modeId() const {
  if (options_.record) {
    const auto* tags = dynamic_cast<const Taggable*>(options_.record.get());
    return tags ? tags->modeId : std::nullopt;
  }
  return options_.pendingModeId;
}

QStringList TagFields::labelIds() const {
  if (options_.record) {
    const auto* tags = dynamic_cast<const Taggable*>(options_.record.get());
    return tags ? tags->labelIds : QStringList();
  }
  return options_.pendingLabelIds;
}

// Replaces both pending values without calling the change callbacks, so an owner can call it from
// such a callback without a loop. While a record is set, the values are kept but not shown.
void TagFields::setPending(std::optional<QString> modeId, QStringList labelIds) {
  options_.pendingModeId = std::move(modeId);
  options_.pendingLabelIds = std::move(labelIds);
  rebuild();
}

void TagFields::rebuild() {
  if (!app_) return;
  // A record the user may not tag shows as it is, but nothing takes a press.
  const bool open = editable();
  if (manage_) manage_->setEnabled(open);
  if (search_) search_->setEnabled(open);
  rebuildModes();
  rebuildLabels();
  // Comes last so that the counts in an open list match the labels just read.
  syncDropDown();
}

void TagFields::rebuildModes() {
  if (!modeFlow_) return;
  while (QLayoutItem* item = modeFlow_->takeAt(0)) {
    // Every item in this flow is a chip, so there is no test for a missing widget as the manager's
    // layout needs. The "New mode" chip sits in the flow too and is made again each time.
    retireWidget(item->widget());
    delete item;
  }
  modeChips_.clear();
  const std::vector<std::shared_ptr<Tag>> modes = app_->tagsOfKind(TagKind::Mode);
  // Stays empty when the stored id belongs to no existing mode, so no chip appears selected after
  // its mode was deleted.
  std::optional<QString> selected;
  for (const auto& tag : modes)
    if (tag->id == modeId()) selected = tag->id;
  for (const auto& tag : modes) {
    const bool isSelected = selected == tag->id;
    auto* chip = new Chip(
        {.label = tag->name, .dot = true, .dotColor = tag->colorValue, .selected = isSelected},
        modeBox_);
    chip->setObjectName(QStringLiteral("modeChip-") + tag->id);
    if (isSelected) chip->setToolTip(QStringLiteral("Tap again to clear"));
    // The handler remembers the selection from this build: pressing the selected chip clears the
    // mode, pressing another sets it.
    connect(chip, &Chip::pressed, this, [this, id = tag->id, isSelected] {
      applyMode(isSelected ? std::nullopt : std::optional(id));
    });
    modeFlow_->addWidget(chip);
    modeChips_.append(chip);
  }
  newMode_ = new Chip({.label = QStringLiteral("New mode"), .leading = Glyph::plus}, modeBox_);
  newMode_->setObjectName(QStringLiteral("newModeChip"));
  connect(newMode_, &Chip::pressed, this, [this] { [[maybe_unused]] auto run = newMode(); });
  modeFlow_->addWidget(newMode_);
  modeBox_->setEnabled(editable());
}

void TagFields::rebuildLabels() {
  if (!labelFlow_) return;
  while (QLayoutItem* item = labelFlow_->takeAt(0)) {
    retireWidget(item->widget());
    delete item;
  }
  labelChips_.clear();
  QHash<QString, std::shared_ptr<Tag>> byId;
  for (const auto& tag : app_->tagsOfKind(TagKind::Label)) byId.insert(tag->id, tag);
  const QStringList ids = labelIds();
  // An id may occur several times, and each occurrence counts. The ids a, b, a give two chips in
  // order of first appearance, "a ×2" and "b". An id without a label in the store gets no chip.
  QStringList seen;
  for (const QString& id : ids) {
    if (seen.contains(id)) continue;
    seen.append(id);
    const std::shared_ptr<Tag> tag = byId.value(id);
    if (!tag) continue;
    const int count = int(ids.count(id));
    auto* chip = new Chip({.label = count == 1 ? tag->name : tag->name + countSuffix(count),
                           .selected = true,
                           .deleteGlyph = Glyph::minus,
                           .deleteTip = count == 1 ? QStringLiteral("Remove")
                                                   : QStringLiteral("Remove one")},
                          labelBox_);
    chip->setObjectName(QStringLiteral("labelChip-") + id);
    connect(chip, &Chip::pressed, this, [this, id] { bumpLabel(id, +1); });
    connect(chip, &Chip::deletePressed, this, [this, id] { bumpLabel(id, -1); });
    labelFlow_->addWidget(chip);
    labelChips_.append(chip);
  }
  // Without chips the box is hidden, so it leaves no gap above the search field.
  labelBox_->setVisible(!labelChips_.isEmpty());
  labelBox_->setEnabled(editable());
}

void TagFields::applyMode(const std::optional<QString>& id) {
  if (!app_ || !editable()) return;
  if (options_.record) {
    if (id)
      app_->setMode(options_.record, *id);
    else
      app_->clearMode(options_.record);
  } else {
    options_.pendingModeId = id;
    if (options_.onModeChanged) options_.onModeChanged(id);
  }
  // Requested rather than run here, because this is usually called from a chip's own press and a
  // rebuild retires that chip.
  rebuildLater_.request();
}

void TagFields::bumpLabel(const QString& id, int delta) {
  if (!app_ || !editable()) return;
  if (options_.record) {
    if (delta > 0)
      app_->addLabel(options_.record, id);
    else
      app_->removeLabel(options_.record, id);
  } else {
    QStringList next = options_.pendingLabelIds;
    if (delta > 0)
      next.append(id);
    else
      next.removeOne(id);
    options_.pendingLabelIds = next;
    if (options_.onLabelsChanged) options_.onLabelsChanged(next);
  }
  rebuildLater_.request();
}

void TagFields::createLabel(const QString& name) {
  if (!app_ || name.isEmpty() || !editable()) return;
  if (options_.record) {
    // With a record, a single command gets both the record and the name. Without one, the label is
    // created in the store at once and its id joins the pending list through bumpLabel().
    runCommand(*app_, cmd::newLabel, {.record = options_.record, .text = name});
    rebuildLater_.request();
  } else if (const auto tag = app_->createTag(TagKind::Label, name)) {
    bumpLabel(tag->id, +1);
  }
}

namespace {

// The matches of what is typed, in store order, then a row that creates
// it when no name matches exactly.
QList<TagDropDownRow> tagDropDownRows(AppState& app, const QString& typed,
                                      const QStringList& current) {
  const QString query = typed.trimmed();
  const QString key = query.toLower();
  QList<TagDropDownRow> rows;
  bool exact = false;
  for (const auto& tag : app.tagsOfKind(TagKind::Label)) {
    const QString name = tag->name.toLower();
    // A blank query lets every label through; otherwise the name must contain the typed text,
    // ignoring case. Typing "work" with labels Homework and Work lists both and offers no create
    // row, since Work is exact; with Homework alone the create row follows it.
    if (!key.isEmpty() && !name.contains(key)) continue;
    exact = exact || name == key;
    const int count = int(current.count(tag->id));
    rows.append({.kind = TagDropDownRow::Kind::match,
                 .text = tag->name,
                 .trailing = count > 0 ? countSuffix(count).trimmed() : QString(),
                 .tagId = tag->id});
  }
  if (!query.isEmpty() && !exact)
    rows.append({.kind = TagDropDownRow::Kind::create,
                 .text = QStringLiteral("Create \"") + query + u'"'});
  // Reached only when there are no labels at all. With text typed, either a match or the create
  // row is present, so the result has at least one row.
  if (rows.isEmpty() && query.isEmpty())
    rows.append({.kind = TagDropDownRow::Kind::empty,
                 .text = QStringLiteral("No labels yet — type a name to create one")});
  return rows;
}

}  // namespace

void TagFields::syncDropDown() {
  if (!search_ || !app_) return;
  // All three must hold. This runs on focus changes, typing and rebuilds, so each of them can also
  // close the list.
  const bool show = search_->hasFocus() && editable() && isVisible();
  if (!show) {
    if (dropDown_) dropDown_->hide();
    return;
  }
  QWidget* host = search_->window();
  // As a child of the window the list can lie over whatever is below the field without being
  // clipped by a scroll area. If the block has moved to another window, the old list is dropped
  // and a new one made there.
  if (!dropDown_ || dropDown_->parentWidget() != host) {
    if (dropDown_) dropDown_->deleteLater();
    dropDown_ = new TagDropDown(host);
    connect(dropDown_, &TagDropDown::picked, this, &TagFields::pickRow);
    // A scroll or a resize above the field moves it; the list follows.
    for (QWidget* w = search_->parentWidget(); w && !w->isWindow(); w = w->parentWidget())
      w->installEventFilter(this);
  }
  // Sets the height that placeDropDown() then keeps, so it has to come first.
  dropDown_->setRows(tagDropDownRows(*app_, search_->text(), labelIds()));
  placeDropDown();
  dropDown_->show();
  dropDown_->raise();
}

void TagFields::placeDropDown() {
  if (!dropDown_ || !search_) return;
  const QPoint at =
      search_->mapTo(dropDown_->parentWidget(), QPoint(0, search_->height() + tokens::kSpace2xs));
  // Position and width follow the search field; the height stays as the rows set it.
  dropDown_->setGeometry(at.x(), at.y(), search_->width(), dropDown_->height());
}

void TagFields::pickRow(int index) {
  if (!dropDown_ || index < 0 || index >= dropDown_->rows().size()) return;
  // A copy, because adding a label can call the owner back, and a setPending() from there replaces
  // the rows.
  const TagDropDownRow row = dropDown_->rows()[index];
  if (row.kind == TagDropDownRow::Kind::match)
    bumpLabel(row.tagId, +1);
  else if (row.kind == TagDropDownRow::Kind::create)
    createLabel(search_->text().trimmed());
  search_->clear();
}

void TagFields::submit() {
  const QString query = search_->text().trimmed();
  if (!query.isEmpty() && app_) {
    // Built from the text itself, so Enter does not depend on the drop-down being open. It takes
    // the first row: a match adds that label, anything else creates one.
    const QList<TagDropDownRow> rows = tagDropDownRows(*app_, query, labelIds());
    if (!rows.isEmpty() && rows.first().kind == TagDropDownRow::Kind::match)
      bumpLabel(rows.first().tagId, +1);
    else
      createLabel(query);
    search_->clear();
  }
  // Keeps the field ready for the next label, also after Enter on a blank field.
  search_->setFocus();
}

bool TagFields::eventFilter(QObject* watched, QEvent* event) {
  // Anything watched besides the field is one of its ancestors, filtered since syncDropDown() made
  // the list.
  if (watched != search_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    placeDropDown();
  if (watched == search_) {
    switch (event->type()) {
      case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Enter belongs to the field here, not to the dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
          submit();
          return true;
        }
        break;
      }
      case QEvent::FocusIn:
      case QEvent::FocusOut:
        syncDropDown();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        placeDropDown();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QCoro::Task<> TagFields::newMode() {
  QPointer<QWidget> self(this);
  const std::shared_ptr<Tag> tag = co_await showTagEditorDialog(this, TagKind::Mode);
  // Nothing is touched when the editor was cancelled or the block went away while it was open.
  if (tag && stillOnScreen(self)) applyMode(tag->id);
}

QCoro::Task<> TagFields::openManager() {
  QPointer<QWidget> self(this);
  // The manager may have renamed, recoloured or deleted tags shown here, so the block is read
  // afresh when it closes.
  co_await showTagManagerDialog(this);
  if (stillOnScreen(self)) rebuild();
}

// Changes reach the record as they are made, so there is only a Done button and no result to
// return.
QCoro::Task<> showRecordTagsDialog(QWidget* context, ModelObjectPtr record) {
  constexpr int kWidth = 440;
  const QString title = QStringLiteral("Tags");
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("recordTagsDialog"));
  dialog->setWindowTitle(title);
  auto* column = dialogColumn(dialog.get(), title);
  auto* scroll = new QScrollArea(dialog.get());
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* block = new TagFields({.record = std::move(record)});
  scroll->setWidget(block);
  // Must follow setWidget(), which turns the background fill on.
  block->setAutoFillBackground(false);
  scroll->setFixedWidth(kWidth);
  scroll->setMinimumHeight(240);
  column->addWidget(scroll, 1);
  QPushButton* done = textButton(QStringLiteral("Done"));
  done->setObjectName(QStringLiteral("doneButton"));
  QObject::connect(done, &QPushButton::clicked, dialog.get(), &QDialog::accept);
  column->addLayout(dialogButtonRow({done}));
  co_await runModal(dialog.get());
}

}  // namespace lumenfold
