/*
 * Builds the sidebar's tree of projects, its invitations and its foldable templates section, along
 * with the rows and menus that the mobile sheet reuses. Sidebar::setData copies the lists and
 * callbacks, rebuilds the project rows from scratch and hands the same data to TemplatesSection,
 * which does likewise. Which rows are folded is kept in the Sidebar and TemplatesSection objects,
 * not in the row widgets, and so survives a rebuild. A fold click replaces the very widgets that
 * sent it, so that rebuild is posted through a zero timer. Callbacks may be unset and are tested
 * before they are called.
 */
#include "pages/projects/project_sidebar.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "widgets/kit/browser_guard.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kDenseRowHeight = 40;
constexpr int kTwoLineRowHeight = 52;
constexpr int kIndentStep = 16;
constexpr int kCompactButton = 28;
constexpr double kInactiveOpacity = 0.5;
constexpr int kHeaderButton = 36;

// A flat icon button of the rows and headers.
QToolButton* iconButton(Glyph glyph, const QString& toolTip, int iconSize, const QColor& color,
                        int side, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setToolTip(toolTip);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(glyphIcon(glyph, color, iconSize));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setFixedSize(side, side);
  // Takes focus by Tab but not by mouse, so a click leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

// Made without a parent: the caller has to add the label to a layout, which gives it an owner.
QLabel* styledLabel(const QString& text, const QFont& font, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(font);
  QPalette ink = label->palette();
  ink.setColor(QPalette::WindowText, color);
  label->setPalette(ink);
  return label;
}

// A title that cuts itself with an ellipsis to the width it is given.
class ElidedTitle : public QLabel {
 public:
  using QLabel::QLabel;
  // A plain QLabel asks for at least the width of its text, which would stop the layout from
  // squeezing it and leave nothing to elide. A minimum width of 0 lets it shrink, while the height
  // stays that of the label.
  QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // Elided anew on each paint, so the cut follows the current width, while text() keeps the full
    // string.
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
               fontMetrics().elidedText(text(), Qt::ElideRight, width()));
  }
};

class HorizontalDivider : public QWidget {
 public:
  explicit HorizontalDivider(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter(this).fillRect(rect(), t.color(t.colors.outlineVariant));
  }
};

// The templates header: tapping anywhere on it folds or unfolds the list.
class TapArea : public QWidget {
 public:
  explicit TapArea(std::function<void()> onTap, QWidget* parent = nullptr)
      : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Qt sends the release to the widget that took the press, even when the pointer has moved off
    // it. The position test lets the user cancel a tap by dragging away before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
      onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// Replaces the scroll area's content with an empty widget for the caller to fill. takeWidget hands
// ownership back, so the old content has to be deleted here; the scroll area owns the new one.
QWidget* freshContent(QScrollArea* scroll) {
  // The click that led here may come from a row of the old content.
  if (QWidget* old = scroll->takeWidget()) old->deleteLater();
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  // In the tree before its rows are made: they look their theme up.
  scroll->setWidget(content);
  return content;
}

}  // namespace

// Decides the menu of a canvas from its place in the tree, its sharing and the user's rights. A
// shared root that the user can neither edit nor owns gets the activation entry, Save as template,
// Sharing if onShare is set, a greyed Delegation, and Leave. Rename and Project color are left
// out.
ContextMenuSlots canvasVerbs(const std::shared_ptr<Canvas>& canvas, const ProjectListData& data,
                             const ProjectCommands& commands, bool canEdit, bool isOwner) {
  ContextMenuSlots entries;
  const auto add = [&](QString label, const std::function<void(const Canvas&)>& action,
                       bool enabled = true) {
    // Each entry owns a copy of the callback and a shared pointer to the canvas, so both stay
    // valid for as long as the menu keeps the entry, even if the lists are replaced meanwhile.
    entries.push_back(ContextMenuEntry{std::move(label),
                                       [action, canvas] {
                                         if (action) action(*canvas);
                                       },
                                       QIcon(), enabled});
  };
  // A canvas without a parent goal is the root of its project; colour and delegation are offered
  // there and not on its children.
  const bool root = !canvas->parentGoalId;
  const bool shared = canvas->shareId.has_value();
  if (canEdit) add(QStringLiteral("Rename"), commands.onRename);
  if (canEdit && root) add(QStringLiteral("Project color…"), commands.onColor);
  add(data.isActive && data.isActive(*canvas) ? QStringLiteral("Deactivate")
                                              : QStringLiteral("Activate"),
      data.onToggleActive);
  add(QStringLiteral("Save as template"), commands.onSaveAsTemplate);
  // Left out when there is no callback. The entries without such a test stay in the menu and do
  // nothing if their callback is unset.
  if (commands.onShare)
    add(shared ? QStringLiteral("Sharing…") : QStringLiteral("Share…"), commands.onShare);
  // Stays visible but disabled for a user who can't edit, unlike Rename, which disappears.
  if (shared && root) add(QStringLiteral("Delegation…"), commands.onDelegation, canEdit);
  // A shared canvas keeps this entry even for a user without edit rights, who can still leave it.
  // Both labels lead to onDelete, so that callback has to tell the two cases apart itself.
  if (canEdit || shared)
    add(isOwner ? QStringLiteral("Delete") : QStringLiteral("Leave"), commands.onDelete);
  return entries;
}

// The canvas menu's counterpart for templates. Passing a theme gives the entries icons in its
// colours and sets Delete apart with an empty slot; a null theme gives a plain list without that
// slot.
ContextMenuSlots templateVerbs(const std::shared_ptr<Canvas>& canvas,
                               const ProjectCommands& commands, const Theme* withIcons) {
  ContextMenuSlots entries;
  const auto add = [&](QString label, Glyph glyph,
                       const std::function<void(const Canvas&)>& action) {
    QIcon icon;
    if (withIcons) icon = glyphIcon(glyph, withIcons->color(withIcons->colors.onSurfaceVariant));
    entries.push_back(ContextMenuEntry{std::move(label),
                                       [action, canvas] {
                                         if (action) action(*canvas);
                                       },
                                       icon});
  };
  add(QStringLiteral("New project from template"), Glyph::rocketLaunch,
      commands.onUseTemplate);
  add(QStringLiteral("Export…"), Glyph::fileDownloadOutlined, commands.onExportTemplate);
  if (commands.onPublishTemplate)
    add(QStringLiteral("Publish link…"), Glyph::link, commands.onPublishTemplate);
  add(QStringLiteral("Rename"), Glyph::rename, commands.onRename);
  // An empty slot carries no action, so code that walks the entries has to test for it.
  if (withIcons) entries.push_back(std::nullopt);
  add(QStringLiteral("Delete"), Glyph::deleteOutlined, commands.onDeleteTemplate);
  return entries;
}

// Opens the entries as a menu below the anchor and returns at once, without waiting for a choice.
void showDropDown(QWidget* anchor, ContextMenuSlots entries) {
  auto* menu = new QMenu(anchor);
  // The menu frees itself on closing, so repeated clicks don't pile up menus under the anchor.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QList<QAction*> rows = contextMenuItems(menu, entries);
  // Both lists are copied into the handler, as this function has returned by the time an entry is
  // triggered. The lookup relies on rows and entries matching index by index, with empty slots
  // counted.
  QObject::connect(menu, &QMenu::triggered, menu, [rows, entries](QAction* chosen) {
    const qsizetype index = rows.indexOf(chosen);
    // The index is -1 for an action that is not among the rows, and an empty slot has nothing to
    // run.
    if (index < 0 || !entries[size_t(index)]) return;
    // After the menu has closed, so a dialog it opens is not under it.
    QTimer::singleShot(0, qApp, entries[size_t(index)]->action);
  });
  // The point (0, height) is the anchor's lower left corner, so the menu hangs directly under the
  // button.
  menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
}

// --- ProjectRow

ProjectRow::ProjectRow(Look look, QWidget* parent) : QWidget(parent), look_(std::move(look)) {
  setObjectName(QStringLiteral("projectRow"));
  // Makes Qt repaint the row as the pointer enters and leaves, which the hover fill in paintEvent
  // depends on.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // The height is settled once by the presence of a subtitle: 52 pixels with one, 40 without.
  setFixedHeight(look_.subtitle ? kTwoLineRowHeight : kDenseRowHeight);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(look_.leftInset, 0, look_.rightInset, 0);
  row_->setSpacing(0);
  if (look_.leading) {
    const Theme& t = ThemeScope::of(this);
    leading_ = new QLabel(this);
    leading_->setFixedSize(look_.leadingSize, look_.leadingSize);
    // Lets clicks on the icon fall through to the row, which handles the tap itself.
    leading_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor ink = look_.greyLeading ? toQColor(kSharedProjectGrey)
                                         : t.color(t.colors.onSurfaceVariant);
    leading_->setPixmap(
        glyphIcon(*look_.leading, ink, look_.leadingSize).pixmap(look_.leadingSize, look_.leadingSize));
    row_->addWidget(leading_);
    row_->addSpacing(tokens::kSpaceLg);
  }
  // An empty widget that reserves the space left between the icon and the trailing buttons. The
  // title isn't a child label: paintEvent draws it into this widget's geometry.
  title_ = new QWidget(this);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The stretch of 1 gives the title the leftover width and pushes trailing buttons to the right
  // edge.
  row_->addWidget(title_, 1);
  new WebContextMenuScope(this);
}

// Appends a button at the right end, so several calls place their buttons from left to right. The
// row owns the button, and the caller connects it. A click on it is handled by the button and does
// not count as a tap on the row.
QToolButton* ProjectRow::addTrailing(Glyph glyph, const QString& toolTip, int iconSize,
                                     const QColor& color) {
  QToolButton* button = iconButton(glyph, toolTip, iconSize, color, kCompactButton, this);
  row_->addWidget(button);
  return button;
}

// Overrides the right inset from the look and leaves the left one alone, so that a row ending in a
// button can sit closer to the edge.
void ProjectRow::setTrailingEnd(int inset) { row_->setContentsMargins(look_.leftInset, 0, inset, 0); }

QRect ProjectRow::titleRect() const { return title_->geometry(); }

void ProjectRow::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The selected fill takes precedence, so a selected row doesn't change under the pointer.
  if (look_.selected) {
    p.fillRect(rect(), t.color(t.colors.secondaryContainer));
  } else if (underMouse()) {
    p.fillRect(rect(), withAlpha(t.color(t.colors.onSurface), kHoverLayer));
  }
  // Set after the background is filled, so an inactive row fades its text and leaves the selection
  // or hover colour at full strength.
  if (look_.inactive) p.setOpacity(kInactiveOpacity);
  const QColor ink =
      t.color(look_.selected ? t.colors.onSecondaryContainer : t.colors.onSurface);
  QFont font = t.font(t.text.bodyLarge);
  font.setItalic(look_.inactive);
  p.setFont(font);
  p.setPen(ink);
  const QRect box = title_->geometry();
  const QString title = p.fontMetrics().elidedText(look_.title, Qt::ElideRight, box.width());
  if (!look_.subtitle) {
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, title);
    return;
  }
  const QFont small = t.font(t.text.bodySmall);
  // Measured while the painter still has the title font; the subtitle's height comes from its own
  // font metrics.
  const int titleHeight = p.fontMetrics().height();
  const int subHeight = QFontMetrics(small).height();
  // Centres the two lines as one block. With line heights of 24 and 16 in a row of 52, the title
  // starts at (52 - 24 - 16) / 2 = 6 and the subtitle at 30.
  const int top = (height() - titleHeight - subHeight) / 2;
  p.drawText(QRect(box.left(), top, box.width(), titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
             title);
  p.setFont(small);
  p.setPen(t.color(t.colors.onSurfaceVariant));
  p.drawText(QRect(box.left(), top + titleHeight, box.width(), subHeight),
             Qt::AlignLeft | Qt::AlignVCenter, *look_.subtitle);
}

void ProjectRow::mouseReleaseEvent(QMouseEvent* event) {
  // The release also arrives here when the pointer was dragged off the row, and the position test
  // drops that case. Other buttons are ignored, so a right click doesn't select.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
    onTap();
}

void ProjectRow::contextMenuEvent(QContextMenuEvent* event) {
  // Without a handler the base class ignores the event, which lets Qt offer it to the parent
  // widget.
  if (!onContextMenu) return QWidget::contextMenuEvent(event);
  onContextMenu(event->globalPos());
}

void ProjectRow::enterEvent(QEnterEvent* event) {
  // Repaints because the background depends on underMouse; leaveEvent does the same to clear the
  // hover fill.
  update();
  QWidget::enterEvent(event);
}

void ProjectRow::leaveEvent(QEvent* event) {
  update();
  QWidget::leaveEvent(event);
}

// --- InviteTile

InviteTile::InviteTile(const ProjectInvite& invite, std::function<void()> onOpen,
                       std::function<void()> onAccept, std::function<void()> onDecline,
                       QWidget* parent)
    : ProjectRow(Look{invite.name, QStringLiteral("Invitation"), 16, 8, Glyph::peopleOutlined,
                      tokens::kIconLg},
                 parent) {
  // Replaces the name set by the ProjectRow constructor, so invitations can be told from canvas
  // rows. The subtitle given to the base class makes this a two-line row of 52 pixels.
  setObjectName(QStringLiteral("inviteTile"));
  // The base class calls onTap for a click on the row outside its two buttons, so opening needs no
  // connection of its own.
  onTap = std::move(onOpen);
  const Theme& t = ThemeScope::of(this);
  // Accept is added first and therefore stands to the left of Decline.
  QToolButton* accept = addTrailing(Glyph::check, QStringLiteral("Accept"), tokens::kIconMd,
                                    t.color(t.colors.primary));
  QToolButton* decline = addTrailing(Glyph::close, QStringLiteral("Decline"), tokens::kIconMd,
                                     t.color(t.colors.error));
  connect(accept, &QToolButton::clicked, this, [onAccept = std::move(onAccept)] {
    if (onAccept) onAccept();
  });
  connect(decline, &QToolButton::clicked, this, [onDecline = std::move(onDecline)] {
    if (onDecline) onDecline();
  });
}

// --- TemplatesSection

TemplatesSection::TemplatesSection(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("templatesSection"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
}

void TemplatesSection::setData(const ProjectListData& data, const ProjectCommands& commands) {
  data_ = data;
  commands_ = commands;
  rebuild();
}

void TemplatesSection::toggle() {
  // The flag lives in the section and not in the content, so a later setData keeps the list folded
  // or unfolded as the user left it.
  expanded_ = !expanded_;
  rebuild();
}

// Throws the old content away and builds the list and header again from data_, commands_ and
// expanded_, so any change to those three needs a call to this method to show.
void TemplatesSection::rebuild() {
  if (content_) {
    column_->removeWidget(content_);
    // Hidden at once because deleteLater waits for the event loop, and the old content would
    // otherwise stay on screen next to the new. The delayed deletion also spares a widget whose
    // click is still being handled.
    content_->hide();
    content_->deleteLater();
  }
  const Theme& t = ThemeScope::of(this);
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The list goes into the column before the header, so the section unfolds upwards and its header
  // stays at the bottom.
  if (expanded_) {
    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("templatesList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* list = new QWidget;
    scroll->setWidget(list);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The hint takes the place of the rows; the header below is shown either way.
    if (data_.templates.empty()) {
      QLabel* hint = styledLabel(
          QStringLiteral("Save a project as a template, or import a .lumenproject file."),
          t.font(t.text.bodySmall), t.color(t.colors.onSurfaceVariant));
      hint->setObjectName(QStringLiteral("templatesHint"));
      hint->setWordWrap(true);
      hint->setContentsMargins(16, 8, 16, 8);
      rows->addWidget(hint);
    }
    for (const std::shared_ptr<Canvas>& canvas : data_.templates) {
      ProjectRow::Look look;
      look.title = canvas->name;
      look.leading = Glyph::copyOutlined;
      look.selected = data_.selectedId == canvas->id;
      auto* row = new ProjectRow(look, list);
      row->setObjectName(QStringLiteral("templateRow"));
      row->setTrailingEnd(tokens::kSpaceMd);
      QToolButton* more = row->addTrailing(Glyph::moreVert, QString(), tokens::kIconMd,
                                           t.color(t.colors.onSurfaceVariant));
      more->setObjectName(QStringLiteral("rowMenu"));
      // A copy for the handlers to own, as they must not reach into commands_ after it has been
      // replaced.
      const ProjectCommands commands = commands_;
      // The entries are made on click, not with the row. This menu is the one without icons; the
      // right click below passes a theme and gets them.
      connect(more, &QToolButton::clicked, row, [more, canvas, commands] {
        showDropDown(more, templateVerbs(canvas, commands));
      });
      row->onTap = [select = data_.onSelect, id = canvas->id] {
        if (select) select(id);
      };
      row->onContextMenu = [row, canvas, commands](QPoint at) {
        // The theme is looked up when the menu opens, through the row, which by then is in the
        // widget tree.
        showCardContextMenu(row, at, templateVerbs(canvas, commands, &ThemeScope::of(row)));
      };
      rows->addWidget(row);
    }
    rows->addStretch(1);
    list->adjustSize();
    // The list is as tall as its rows up to a limit, after which it scrolls. Three templates need
    // 3 * 40 = 120 pixels and get just that, unless kMaxListHeight is smaller.
    scroll->setFixedHeight(std::min(kMaxListHeight, list->sizeHint().height()));
    column->addWidget(scroll);
  }

  // Toggling rebuilds the section and discards this header, so it waits until the header's mouse
  // handler has returned. With the section as context, the call is dropped if the section is
  // destroyed first.
  auto* header = new TapArea([this] { QTimer::singleShot(0, this, &TemplatesSection::toggle); },
                             content_);
  header->setObjectName(QStringLiteral("templatesHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 2, 4, 2);
  row->setSpacing(0);
  auto* chevron = new QLabel(header);
  // Clicks on the chevron, and on the title further down, pass through to the header, which does
  // the folding.
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  // The arrow points the way the list will move: down to fold it while open, up to unfold it while
  // closed.
  chevron->setPixmap(glyphIcon(expanded_ ? Glyph::expandMore : Glyph::expandLess,
                               t.color(t.colors.onSurfaceVariant), tokens::kIconMd)
                         .pixmap(tokens::kIconMd, tokens::kIconMd));
  row->addWidget(chevron);
  row->addSpacing(tokens::kSpaceSm);
  const qsizetype n = qsizetype(data_.templates.size());
  // Four templates give "Templates (4)", and an empty list gives the bare word without a zero.
  auto* title = new ElidedTitle(n > 0 ? QStringLiteral("Templates (%1)").arg(n)
                                      : QStringLiteral("Templates"),
                                header);
  title->setObjectName(QStringLiteral("templatesTitle"));
  title->setFont(t.font(t.text.titleSmall));
  QPalette ink = title->palette();
  ink.setColor(QPalette::WindowText, t.color(t.colors.onSurface));
  title->setPalette(ink);
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(title, 1);
  QToolButton* import =
      iconButton(Glyph::fileOpen, QStringLiteral("Import template file"), tokens::kIconMd,
                 t.color(t.colors.onSurfaceVariant), kCompactButton, header);
  QToolButton* add = iconButton(Glyph::plus, QStringLiteral("New template"), tokens::kIconMd,
                                t.color(t.colors.onSurfaceVariant), kCompactButton, header);
  // Holds a copy of the callback. The buttons are made anew at each rebuild, so setData brings in
  // the new one.
  connect(import, &QToolButton::clicked, this, [f = commands_.onImportTemplate] {
    if (f) f();
  });
  connect(add, &QToolButton::clicked, this, [f = commands_.onNewTemplate] {
    if (f) f();
  });
  row->addWidget(import);
  row->addWidget(add);
  column->addWidget(header);
  column_->addWidget(content_);
  // A child created under a widget that is already on screen starts out hidden, so it is shown
  // once it has been filled.
  content_->show();
}

// --- Sidebar

Sidebar::Sidebar(std::function<void()> onHide, QWidget* parent)
    : QWidget(parent), onHide_(std::move(onHide)) {
  // Creates the fixed frame: header, scrolling list, divider and templates section. The rows and
  // the theme's colours come later, so setData has to be called before the sidebar shows content.
  setObjectName(QStringLiteral("projectSidebar"));
  setFixedWidth(kWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(16, 16, 8, 8);
  row->setSpacing(0);
  title_ = new ElidedTitle(QStringLiteral("Projects"), header);
  row->addWidget(title_, 1);
  // The invalid colour is a placeholder. setData draws both header icons again in the theme's
  // colour.
  add_ = iconButton(Glyph::plus, QStringLiteral("New project"), tokens::kIconLg, QColor(),
                    kHeaderButton, header);
  add_->setObjectName(QStringLiteral("sidebarNewProject"));
  hide_ = iconButton(Glyph::keyboardDoubleArrowLeft, QStringLiteral("Hide projects list"),
                     tokens::kIconLg, QColor(), kHeaderButton, header);
  hide_->setObjectName(QStringLiteral("hideProjectsList"));
  row->addWidget(add_);
  row->addWidget(hide_);
  column->addWidget(header);
  // Reads commands_ at the time of the click, so the connection made here keeps working when
  // setData replaces the callbacks.
  connect(add_, &QToolButton::clicked, this, [this] {
    if (commands_.onNewProject) commands_.onNewProject();
  });
  connect(hide_, &QToolButton::clicked, this, [this] {
    if (onHide_) onHide_();
  });

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("sidebarList"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->viewport()->setAutoFillBackground(false);
  // The project list takes the free height, while the divider and the templates section below it
  // keep to their own.
  column->addWidget(scroll_, 1);
  divider_ = new HorizontalDivider(this);
  column->addWidget(divider_);
  templates_ = new TemplatesSection(this);
  column->addWidget(templates_);
}

void Sidebar::setData(const ProjectListData& data, const ProjectCommands& commands) {
  data_ = data;
  commands_ = commands;
  const Theme& t = ThemeScope::of(this);
  // Font, text colour and icons are set on each call, so a changed theme reaches the header with
  // the next setData.
  title_->setFont(t.font(t.text.titleMedium));
  QPalette ink = title_->palette();
  ink.setColor(QPalette::WindowText, t.color(t.colors.onSurface));
  title_->setPalette(ink);
  const QColor iconInk = t.color(t.colors.onSurfaceVariant);
  add_->setIcon(glyphIcon(Glyph::plus, iconInk, tokens::kIconLg));
  hide_->setIcon(glyphIcon(Glyph::keyboardDoubleArrowLeft, iconInk, tokens::kIconLg));
  rebuildList();
  templates_->setData(data_, commands_);
}

// Runs after setData and after a fold click, and reads nothing but stored members, so both routes
// give the same list for the same state.
void Sidebar::rebuildList() {
  const Theme& t = ThemeScope::of(this);
  QWidget* content = freshContent(scroll_);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const CanvasNode& node : data_.personal) addTiles(column, node, 0);
  // The heading appears for pending invitations as well, and those come before the shared
  // canvases.
  if (!data_.shared.empty() || !commands_.invites.empty()) {
    QLabel* shared = styledLabel(QStringLiteral("Shared"), t.font(t.text.titleSmall),
                                 t.color(t.colors.onSurface));
    shared->setObjectName(QStringLiteral("sharedTitle"));
    shared->setContentsMargins(16, 16, 8, 4);
    column->addWidget(shared);
    for (const ProjectInvite& invite : commands_.invites) {
      const ProjectCommands& c = commands_;
      // The handlers copy the callback and the invitation, and so don't refer to the list being
      // looped over, which the next setData replaces.
      column->addWidget(new InviteTile(
          invite, [f = c.onOpenInvite, invite] { if (f) f(invite); },
          [f = c.onAcceptInvite, invite] { if (f) f(invite); },
          [f = c.onDeclineInvite, invite] { if (f) f(invite); }, content));
    }
    for (const CanvasNode& node : data_.shared) addTiles(column, node, 0);
  }
  column->addStretch(1);
  // Made under a list already on screen, so shown by hand.
  for (QWidget* child : content->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->show();
}

// Adds the node's row and then its subtree, depth first, stopping at a folded node. The row is
// added before the fold is checked, so a folded parent stays visible and can be opened again.
void Sidebar::addTiles(QVBoxLayout* column, const CanvasNode& node, int depth) {
  const Theme& t = ThemeScope::of(this);
  const std::shared_ptr<Canvas>& canvas = node.canvas;
  ProjectRow::Look look;
  look.title = canvas->name;
  // The top level starts at 16 pixels, and a canvas two levels down at 16 + 16 * 2 = 48.
  look.leftInset = 16 + kIndentStep * depth;
  if (canvas->shareId) {
    look.leading = Glyph::groupOutlined;
    look.greyLeading = true;
  }
  // Without an isActive callback every row counts as active.
  look.inactive = data_.isActive && !data_.isActive(*canvas);
  look.selected = data_.selectedId == canvas->id;
  // The column's parent is the fresh content widget, already inside the scroll area, so the row
  // can find its theme while it is being constructed.
  auto* row = new ProjectRow(look, column->parentWidget());
  row->setTrailingEnd(tokens::kSpaceMd);
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  const QString id = canvas->id;
  // A node without children gets no fold button.
  if (!node.children.empty()) {
    const bool collapsed = collapsed_.contains(id);
    QToolButton* expand = row->addTrailing(
        collapsed ? Glyph::chevronRight : Glyph::expandMore,
        collapsed ? QStringLiteral("Show sub-canvases") : QStringLiteral("Hide sub-canvases"),
        tokens::kIconMd, ink);
    expand->setObjectName(QStringLiteral("rowExpand"));
    // Applies to the whole row, not just the gap between the two buttons, and is set only for rows
    // that can fold.
    row->layout()->setSpacing(tokens::kSpaceMd - tokens::kSpaceXs);
    connect(expand, &QToolButton::clicked, this, [this, id] {
      // remove reports whether the id was in the set, so one line toggles it: a folded id is taken
      // out, and otherwise it is put in.
      if (!collapsed_.remove(id)) collapsed_.insert(id);
      // The rebuild replaces the button that was clicked, so it waits until the click has been
      // handled.
      QTimer::singleShot(0, this, &Sidebar::rebuildList);
    });
  }
  QToolButton* more = row->addTrailing(Glyph::moreVert, QString(), tokens::kIconMd, ink);
  more->setObjectName(QStringLiteral("rowMenu"));
  const ProjectListData& data = data_;
  // Unset callbacks count as yes, so a list without rights information offers the owner's full
  // menu.
  const bool canEdit = data.canEdit ? data.canEdit(*canvas) : true;
  const bool isOwner = data.isOwner ? data.isOwner(*canvas) : true;
  // One set of entries serves both the menu button and the right click, fixed at the time the row
  // is built. A change in rights or activity shows after the next rebuild.
  ContextMenuSlots verbs = canvasVerbs(canvas, data, commands_, canEdit, isOwner);
  connect(more, &QToolButton::clicked, row, [more, verbs] { showDropDown(more, verbs); });
  row->onContextMenu = [row, verbs](QPoint at) { showCardContextMenu(row, at, verbs); };
  row->onTap = [select = data.onSelect, id] {
    if (select) select(id);
  };
  column->addWidget(row);
  // Skips the children but keeps their own ids in the set, so subtrees folded earlier are still
  // folded when this one opens again.
  if (collapsed_.contains(id)) return;
  for (const CanvasNode& child : node.children) addTiles(column, child, depth + 1);
}

}  // namespace lumenfold
