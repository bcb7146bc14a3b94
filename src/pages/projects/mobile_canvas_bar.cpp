/*
 * Shows the selected canvas's name in a bar and, on a tap, a bottom sheet for picking a project,
 * invitation or template. MobileCanvasBar::setData stores copies of the lists and callbacks, and a
 * tap on the title passes them to showProjectPicker, which builds a ProjectSheet from them. Inside
 * the sheet a row or menu entry doesn't run its callback directly: choose puts it in chosen and
 * accepts the sheet, and showProjectPicker runs it once the modal wait is over. Rows, invitation
 * tiles and menu entries are the same ones the sidebar uses.
 */
#include "pages/projects/mobile_canvas_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "models/canvas.h"
#include "pages/projects/project_sidebar.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kChevron = 20;
constexpr int kAddButton = 40;
constexpr int kSheetIndentStep = 20;
constexpr int kSheetDivider = 8;
constexpr int kCompactButton = 32;
constexpr double kScrimOpacity = 0.32;

// The bar's title: a down chevron and the open canvas's name, cut short.
class TitleButton : public QAbstractButton {
 public:
  explicit TitleButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("canvasBarTitle"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(MobileCanvasBar::kHeight - 4);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pressed state wins over hover, so a held button gets the stronger of the two cases even
    // though the pointer is also over it.
    if (isDown() || underMouse()) {
      QPainterPath shape;
      // Corner radii of half the height turn the rectangle into a pill: at a height of 40 the
      // radius is 20.
      shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
      p.fillPath(shape, withAlpha(t.color(t.colors.onSurface), isDown() ? kPressedLayer : kHoverLayer));
    }
    const QColor ink = t.color(t.colors.onSurface);
    const int left = 12;
    // Centred vertically by hand, since the button has no layout: (40 - 20) / 2 puts the chevron
    // 10 pixels from the top.
    glyphIcon(Glyph::expandMore, ink, kChevron)
        .paint(&p, QRect(left, (height() - kChevron) / 2, kChevron, kChevron));
    p.setFont(t.font(t.text.titleSmall));
    p.setPen(ink);
    const int textLeft = left + kChevron + tokens::kSpaceMd;
    // Keeps 12 pixels free on the right. On a very narrow bar the difference goes negative, and
    // the clamp then gives an empty box instead of a negative elision width.
    const QRect box(textLeft, 0, std::max(0, width() - textLeft - 12), height());
    p.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
  }
};

// A rule in the middle of a band `kSheetDivider` high.
class SheetDivider : public QWidget {
 public:
  explicit SheetDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(kSheetDivider); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    // With a band of 8 the rule is drawn at y = 4, one pixel thick.
    QPainter(this).fillRect(QRect(0, height() / 2, width(), 1), t.color(t.colors.outlineVariant));
  }
};

// Font and colour are read from the parent's theme once, here, so the parent must already sit in
// the themed widget tree, and the label keeps these colours for its lifetime.
QLabel* sectionTitle(const QString& text, QWidget* parent) {
  const Theme& t = ThemeScope::of(parent);
  auto* label = new QLabel(text, parent);
  label->setFont(t.font(t.text.titleSmall));
  QPalette ink = label->palette();
  ink.setColor(QPalette::WindowText, t.color(t.colors.onSurface));
  label->setPalette(ink);
  return label;
}

QToolButton* sheetButton(Glyph glyph, const QString& toolTip, QWidget* parent) {
  const Theme& t = ThemeScope::of(parent);
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setToolTip(toolTip);
  button->setCursor(Qt::PointingHandCursor);
  button->setIcon(glyphIcon(glyph, t.color(t.colors.onSurfaceVariant), tokens::kIconLg));
  button->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
  button->setFixedSize(kAddButton, kAddButton);
  return button;
}

// The entries with each action routed through the sheet, which closes first.
ContextMenuSlots throughSheet(ContextMenuSlots entries,
                              const std::function<void(std::function<void()>)>& choose) {
  for (std::optional<ContextMenuEntry>& entry : entries) {
    // Empty slots hold no action and stay where they are, so the order and positions of the
    // entries don't change.
    if (!entry) continue;
    // The capture copies the old action before the assignment replaces it. Capturing the entry
    // itself would make the new action call itself. choose is copied too, because the entries
    // outlive this call.
    entry->action = [choose, action = entry->action] { choose(action); };
  }
  return entries;
}

}  // namespace

// --- MobileCanvasBar

MobileCanvasBar::MobileCanvasBar(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("mobileCanvasBar"));
  setFixedHeight(kHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(tokens::kSpaceXs, 0, 0, 0);
  row->setSpacing(0);
  title_ = new TitleButton(this);
  row->addWidget(title_, 1);
  add_ = new QToolButton(this);
  add_->setObjectName(QStringLiteral("canvasBarNewProject"));
  add_->setAutoRaise(true);
  add_->setToolTip(QStringLiteral("New project"));
  add_->setCursor(Qt::PointingHandCursor);
  add_->setFixedSize(kAddButton, kAddButton);
  row->addWidget(add_);
  connect(title_, &QAbstractButton::clicked, this, [this] {
    // With no canvas to pick from, the sheet is skipped and the tap starts a new project straight
    // away.
    if (canvases_.empty()) {
      if (commands_.onNewProject) commands_.onNewProject();
      return;
    }
    // The returned task is dropped: a QCoro task starts at once and runs on without being awaited.
    // The arguments are taken by value, so a setData during the wait doesn't alter them.
    showProjectPicker(this, data_, commands_);
  });
  connect(add_, &QToolButton::clicked, this, [this] {
    if (commands_.onNewProject) commands_.onNewProject();
  });
}

void MobileCanvasBar::setData(std::vector<std::shared_ptr<Canvas>> canvases,
                              const ProjectListData& data, const ProjectCommands& commands) {
  canvases_ = std::move(canvases);
  data_ = data;
  commands_ = commands;
  // Stays as the title when no canvas has the selected id, which includes an empty list.
  QString name = QStringLiteral("New project…");
  for (const std::shared_ptr<Canvas>& canvas : canvases_) {
    if (canvas->id == data_.selectedId) {
      name = canvas->name;
      break;
    }
  }
  title_->setText(name);
  const Theme& t = ThemeScope::of(this);
  // Drawn here and not in the constructor, so the icon takes its colour from the theme in force at
  // each setData.
  add_->setIcon(glyphIcon(Glyph::plus, t.color(t.colors.onSurfaceVariant), 24));
  add_->setIconSize(QSize(24, 24));
  update();
}

// --- ProjectSheet

ProjectSheet::ProjectSheet(QWidget* context, const ProjectListData& data,
                           const ProjectCommands& commands)
    : BottomSheet(context, QStringLiteral("projectSheet"), kScrimOpacity, tokens::kSpaceLg),
      data_(data),
      commands_(commands) {
  auto* column = new QVBoxLayout(content());
  column->setContentsMargins(0, 0, 0, 8);
  column->setSpacing(0);

  for (const CanvasNode& node : data_.personal) addTiles(column, node, 0);
  ProjectRow::Look look;
  look.title = QStringLiteral("New project");
  look.leading = Glyph::plus;
  look.leadingSize = tokens::kIconLg;
  look.rightInset = 8;
  auto* newProject = new ProjectRow(look, content());
  newProject->setObjectName(QStringLiteral("sheetNewProject"));
  // An unset callback is passed on as an empty function: the sheet still closes, and
  // showProjectPicker then finds nothing to run.
  newProject->onTap = [this] { choose(commands_.onNewProject); };
  column->addWidget(newProject);

  // Invitations alone are enough to show the section, even while no shared canvas exists yet.
  if (!data_.shared.empty() || !commands_.invites.empty()) {
    column->addWidget(new SheetDivider(content()));
    QLabel* shared = sectionTitle(QStringLiteral("Shared"), content());
    shared->setObjectName(QStringLiteral("sharedTitle"));
    shared->setContentsMargins(16, 8, 8, 4);
    column->addWidget(shared);
    for (const ProjectInvite& invite : commands_.invites) {
      const ProjectCommands& c = commands_;
      // The three callbacks are copied together with the invitation, and the inner lambdas don't
      // capture the sheet, because they run after it has closed. The test for an unset callback
      // sits inside, so the tile closes the sheet either way.
      column->addWidget(new InviteTile(
          invite,
          [this, f = c.onOpenInvite, invite] {
            choose([f, invite] { if (f) f(invite); });
          },
          [this, f = c.onAcceptInvite, invite] {
            choose([f, invite] { if (f) f(invite); });
          },
          [this, f = c.onDeclineInvite, invite] {
            choose([f, invite] { if (f) f(invite); });
          },
          content()));
    }
    for (const CanvasNode& node : data_.shared) addTiles(column, node, 0);
  }

  column->addWidget(new SheetDivider(content()));
  auto* header = new QWidget(content());
  header->setObjectName(QStringLiteral("sheetTemplatesHeader"));
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(16, 0, 8, 0);
  headerRow->setSpacing(0);
  headerRow->addWidget(sectionTitle(QStringLiteral("Templates"), header), 1);
  QToolButton* import = sheetButton(Glyph::fileOpen, QStringLiteral("Import template file"),
                                    header);
  QToolButton* add = sheetButton(Glyph::plus, QStringLiteral("New template"), header);
  connect(import, &QToolButton::clicked, this, [this] { choose(commands_.onImportTemplate); });
  connect(add, &QToolButton::clicked, this, [this] { choose(commands_.onNewTemplate); });
  headerRow->addWidget(import);
  headerRow->addWidget(add);
  column->addWidget(header);

  const Theme& t = ThemeScope::of(context);
  // Wraps the member function so that it can be copied into menu entries. It holds a bare pointer
  // to the sheet, which therefore has to be alive when an entry is triggered.
  const auto chooser = [this](std::function<void()> action) { choose(std::move(action)); };
  for (const std::shared_ptr<Canvas>& canvas : data_.templates) {
    ProjectRow::Look row;
    row.title = canvas->name;
    row.leading = Glyph::copyOutlined;
    row.leadingSize = tokens::kIconLg;
    row.selected = data_.selectedId == canvas->id;
    auto* tile = new ProjectRow(row, content());
    tile->setObjectName(QStringLiteral("templateRow"));
    tile->setTrailingEnd(8);
    QToolButton* more = tile->addTrailing(Glyph::moreVert, QString(), tokens::kIconMd,
                                          t.color(t.colors.onSurfaceVariant));
    more->setObjectName(QStringLiteral("rowMenu"));
    // Built once with the row, and copied into the click handler below, so opening the menu twice
    // shows the same entries.
    ContextMenuSlots verbs = throughSheet(templateVerbs(canvas, commands_), chooser);
    connect(more, &QToolButton::clicked, tile, [more, verbs] { showDropDown(more, verbs); });
    // Captures the id by value instead of the canvas, as the inner lambda runs when the sheet is
    // already closed.
    tile->onTap = [this, select = data_.onSelect, id = canvas->id] {
      choose([select, id] { if (select) select(id); });
    };
    column->addWidget(tile);
  }
  // Takes up the spare height, so that a short list stays at the top.
  column->addStretch(1);
}

ProjectSheet::~ProjectSheet() = default;

// Adds a row for the node and then, by recursion, its children, so each parent stands directly
// above its subtree. Folding doesn't exist here: the whole tree is listed.
void ProjectSheet::addTiles(QVBoxLayout* column, const CanvasNode& node, int depth) {
  const Theme& t = ThemeScope::of(content());
  const std::shared_ptr<Canvas>& canvas = node.canvas;
  ProjectRow::Look look;
  look.title = canvas->name;
  // Depth 0 starts at 16 pixels and depth 2 at 16 + 20 * 2 = 56.
  look.leftInset = 16 + kSheetIndentStep * depth;
  look.rightInset = 8;
  look.leadingSize = tokens::kIconLg;
  // Sharing decides the icon before depth does, so a shared child gets the group icon and not the
  // turn arrow.
  if (canvas->shareId) {
    look.leading = Glyph::groupOutlined;
    look.greyLeading = true;
  } else {
    look.leading = depth == 0 ? Glyph::accountTreeOutlined : Glyph::turnRight;
  }
  // Without an isActive callback no row is drawn as inactive.
  look.inactive = data_.isActive && !data_.isActive(*canvas);
  look.selected = data_.selectedId == canvas->id;
  auto* row = new ProjectRow(look, content());
  row->setTrailingEnd(8);
  QToolButton* more = row->addTrailing(Glyph::moreVert, QString(), tokens::kIconMd,
                                       t.color(t.colors.onSurfaceVariant));
  more->setObjectName(QStringLiteral("rowMenu"));
  // An unset canEdit or isOwner callback counts as permission, which gives the full set of editing
  // entries and the wording for an owner.
  const bool canEdit = data_.canEdit ? data_.canEdit(*canvas) : true;
  const bool isOwner = data_.isOwner ? data_.isOwner(*canvas) : true;
  ContextMenuSlots verbs =
      throughSheet(canvasVerbs(canvas, data_, commands_, canEdit, isOwner),
                   [this](std::function<void()> action) { choose(std::move(action)); });
  connect(more, &QToolButton::clicked, row, [more, verbs] { showDropDown(more, verbs); });
  row->onTap = [this, select = data_.onSelect, id = canvas->id] {
    choose([select, id] { if (select) select(id); });
  };
  column->addWidget(row);
  for (const CanvasNode& child : node.children) addTiles(column, child, depth + 1);
}

// The action must be stored before accept, since accepting ends the wait in showProjectPicker,
// which reads chosen next.
void ProjectSheet::choose(std::function<void()> action) {
  chosen = std::move(action);
  accept();
}

QCoro::Task<> showProjectPicker(QWidget* context, ProjectListData data, ProjectCommands commands) {
  if (!context) co_return;
  DialogHandle<ProjectSheet> sheet(new ProjectSheet(context, data, commands));
  QCoro::Task<std::optional<int>> shown = runModal(sheet.get());
  const std::optional<int> result = co_await shown;
  // An empty result also differs from Accepted, so a sheet dismissed without a choice ends here.
  // The handle is tested before chosen is read through it.
  if (result != QDialog::Accepted || !sheet || !sheet->chosen) co_return;
  // A local copy, so the running function doesn't depend on the sheet's own member staying alive.
  const std::function<void()> action = sheet->chosen;
  action();
}

}  // namespace lumenfold
