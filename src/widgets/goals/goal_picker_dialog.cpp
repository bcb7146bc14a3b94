/*
 * Lets the user pick one goal from a read-only drawing of the project canvases.
 * showGoalPickerDialog runs a modal GoalPickerDialog, whose rail lists the canvases found by
 * projectTree and whose other side holds one CanvasPreview, replaced whenever another canvas is
 * selected. A preview is prepared in two stages: layOut fixes boxes and edges in content
 * coordinates on construction, and refresh adds text and colours once a theme is bound. One
 * transform maps content to widget coordinates, and painting, hit tests, panning and zooming all
 * go through it. A click on an enabled card calls back into the dialog, which stores the goal and
 * accepts, and the coroutine returns it.
 */
#include "widgets/goals/goal_picker_dialog.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "models/canvas.h"
#include "models/goal.h"
#include "state/app_state/app_state.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/goals/goal_card_painter.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// The dialog.
constexpr int kMaxWidth = 960;
constexpr int kMaxHeight = 640;

// The rail.
constexpr int kRailWidth = 180;
constexpr int kRailRoom = 4;
constexpr int kTileHeight = 40;
constexpr int kTileIndent = 14;

// The preview.
constexpr double kMargin = 40;
constexpr double kStripeRadius = 10;
constexpr double kBorderAlpha = 0.6;
constexpr double kBodyRoom = 10;
constexpr double kIconSize = tokens::kIconXs;
constexpr double kDescriptionGap = tokens::kSpaceXs;
// Limits the name only; the description is cut by the height of its card.
constexpr int kNameLines = 2;
constexpr double kDisabledOpacity = 0.35;
constexpr double kEdgeAlpha = 0.55;
constexpr double kEdgeWidth = 1.4;
constexpr double kArrowLength = 7;
constexpr double kArrowHalfWidth = 4;
// One wheel notch zooms by this factor.
constexpr double kWheelZoomStep = 1.1;
// Icons are rasterised this much finer than drawn, for zoomed-in cards.
constexpr double kIconDetail = 3;
constexpr TextStyle kNameStyle{13.5, 13.5 * 1.25, 600, 0};
constexpr TextStyle kDescriptionStyle{11, 11 * 1.3, 400, 0};

// A hairline as wide (or as tall) as its place.
class Divider : public QWidget {
 public:
  explicit Divider(Qt::Orientation orientation) {
    if (orientation == Qt::Horizontal) {
      setFixedHeight(1);
    } else {
      setFixedWidth(1);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& theme = ThemeScope::of(this);
    QPainter(this).fillRect(rect(), theme.color(theme.colors.outlineVariant));
  }
};

// The depth is 0 for a project and one more for each level below it; RailTile takes its indent and
// its icon from it.
struct TreeEntry {
  std::shared_ptr<Canvas> canvas;
  int depth = 0;
};

// The projects, each followed by its sub-canvases depth first.
std::vector<TreeEntry> projectTree(AppState& state) {
  std::vector<TreeEntry> tree;
  // A corrupt tree could hang a canvas below itself; each is listed once.
  QSet<QString> listed;
  // A canvas hangs below a goal, so the walk goes from a canvas to the goals on it and on to the
  // canvases of those goals. If project P holds goal g with canvas S, and S holds goal h with
  // canvas T, the list is P at 0, S at 1, T at 2. The function object refers to itself by
  // reference, so it must not outlive this call.
  std::function<void(const std::shared_ptr<Canvas>&, int)> addSubtree =
      [&](const std::shared_ptr<Canvas>& canvas, int depth) {
        // Runs through all goals once for each canvas listed, so the cost grows with goals times
        // canvases.
        for (const std::shared_ptr<Goal>& goal : state.goals()) {
          if (goal->canvasId != canvas->id) continue;
          for (const std::shared_ptr<Canvas>& sub : state.canvasesForGoal(goal->id)) {
            if (listed.contains(sub->id)) continue;
            // Marked before going deeper, so that a path leading back to this canvas stops there.
            listed.insert(sub->id);
            tree.push_back({sub, depth + 1});
            addSubtree(sub, depth + 1);
          }
        }
      };
  for (const std::shared_ptr<Canvas>& canvas : state.canvases()) {
    // A canvas with a parent goal is no starting point; it is listed only if the walk reaches it
    // through that goal.
    if (canvas->parentGoalId || state.isTemplateCanvas(canvas->id)) continue;
    if (listed.contains(canvas->id)) continue;
    listed.insert(canvas->id);
    tree.push_back({canvas, 0});
    addSubtree(canvas, 0);
  }
  return tree;
}

// One project of the rail: indented by its depth, its name on one line.
class RailTile : public QWidget {
 public:
  // Copies the name and depth, so a rename made while the dialog is open does not reach the tile.
  RailTile(const TreeEntry& entry, std::function<void()> onTap)
      : name_(entry.canvas->name), depth_(entry.depth), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("railTile-") + entry.canvas->id);
    setFixedHeight(kTileHeight);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves, which the underMouse() test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
  }

  void setSelected(bool selected) {
    // The dialog calls this on every tile at each selection; the test limits repainting to the
    // tiles that change.
    if (selected_ == selected) return;
    selected_ = selected;
    update();
  }
  bool selected() const { return selected_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = t.color(t.colors.primary);
    if (selected_) {
      p.fillRect(rect(), withAlpha(primary, kPressedLayer));
    } else if (underMouse()) {
      p.fillRect(rect(), withAlpha(t.color(t.colors.onSurface), kHoverLayer));
    }
    const QColor ink = selected_ ? primary : t.color(t.colors.onSurfaceVariant);
    // A tile at depth 2 starts 28 pixels further right than a project.
    const int left = tokens::kSpaceXl + kTileIndent * depth_;
    glyphIcon(depth_ == 0 ? Glyph::accountTreeOutlined : Glyph::turnRight, ink, tokens::kIconMd)
        .paint(&p, QRect(left, (height() - tokens::kIconMd) / 2, tokens::kIconMd, tokens::kIconMd));
    const QFont font = t.font(t.text.bodyMedium);
    const QRectF room(left + tokens::kIconMd + tokens::kSpaceLg, 0,
                      width() - tokens::kSpaceMd - (left + tokens::kIconMd + tokens::kSpaceLg),
                      height());
    // Deep nesting can push the start of the name past the right edge. The name is then left out,
    // while the icon has already been drawn.
    if (room.width() <= 0) return;
    p.setFont(font);
    p.setPen(selected_ ? primary : t.color(t.colors.onSurface));
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(name_, Qt::ElideRight, room.width()));
  }
  // QWidget ignores a press by default and would pass it on to the parent; accepting it makes sure
  // the release comes to this tile.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a release inside the tile counts, so a press can be called off by dragging away first.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
  }

 private:
  QString name_;
  int depth_;
  std::function<void()> onTap_;
  bool selected_ = false;
};

// Holds the model by plain reference, so the model must outlive the dialog. The tiles and the
// preview are owned through Qt's parent chain, and the members here only point at them.
class GoalPickerDialog : public ModalDialog {
 public:
  GoalPickerDialog(QWidget* context, AppState& state, const QString& title, GoalEligible eligible)
      : ModalDialog(context), state_(state), eligible_(std::move(eligible)) {
    setObjectName(QStringLiteral("goalPickerDialog"));
    setWindowTitle(title);
    // The content reads the model it was given, wherever it was opened.
    AppScope::provide(this, &state_);
    // Fonts and colours set from this below stay as they were at opening, whereas tiles and
    // dividers read the theme each time they paint and the preview follows its changes.
    const Theme& theme = ThemeScope::of(context);

    const QWidget* window = context->window();
    // Fixed once from the window's size at opening: a large window gives 960 by 640, a smaller one
    // leaves twice kSpace2xl free in each direction.
    setFixedSize(std::min(kMaxWidth, window->width() - 2 * tokens::kSpace2xl),
                 std::min(kMaxHeight, window->height() - 2 * tokens::kSpace2xl));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 12, 12, 12);
    auto* heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("goalPickerTitle"));
    heading->setFont(theme.font(theme.text.titleMedium));
    header->addWidget(heading, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("goalPickerClose"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Cancel"));
    close->setCursor(Qt::PointingHandCursor);
    close->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
    close->setIcon(
        glyphIcon(Glyph::close, theme.color(theme.colors.onSurfaceVariant), tokens::kIconLg));
    connect(close, &QToolButton::clicked, this, [this] { done(QDialog::Rejected); });
    header->addWidget(close);
    column->addLayout(header);
    column->addWidget(new Divider(Qt::Horizontal));

    const std::vector<TreeEntry> tree = projectTree(state_);
    if (tree.empty()) {
      auto* empty = new QLabel(QStringLiteral("No projects yet."));
      empty->setObjectName(QStringLiteral("goalPickerEmpty"));
      empty->setAlignment(Qt::AlignCenter);
      empty->setFont(theme.font(theme.text.bodyMedium));
      QPalette palette = empty->palette();
      palette.setColor(QPalette::WindowText, theme.color(theme.colors.onSurfaceVariant));
      empty->setPalette(palette);
      column->addWidget(empty, 1);
      // Leaves without tiles or a preview host, so select() must not be called on an empty dialog.
      return;
    }

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    auto* rail = new QScrollArea;
    rail->setObjectName(QStringLiteral("goalPickerRail"));
    rail->setFixedWidth(kRailWidth);
    rail->setFrameShape(QFrame::NoFrame);
    rail->setWidgetResizable(true);
    rail->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* tiles = new QWidget;
    auto* tileColumn = new QVBoxLayout(tiles);
    tileColumn->setContentsMargins(0, kRailRoom, 0, kRailRoom);
    tileColumn->setSpacing(0);
    for (const TreeEntry& entry : tree) {
      // The id is copied into the closure because `tree` ends with this constructor.
      auto* tile = new RailTile(entry, [this, id = entry.canvas->id] { select(id); });
      tiles_.push_back({entry.canvas->id, tile});
      tileColumn->addWidget(tile);
    }
    // Takes up the spare height, so a few tiles stay at the top instead of spreading out.
    tileColumn->addStretch(1);
    rail->setWidget(tiles);
    // The rail lies on the dialog's own background.
    rail->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    body->addWidget(rail);
    body->addWidget(new Divider(Qt::Vertical));
    previewHost_ = new QVBoxLayout;
    previewHost_->setContentsMargins(0, 0, 0, 0);
    body->addLayout(previewHost_, 1);
    column->addLayout(body, 1);

    // Has to come last: select() marks the tiles and fills the preview host made above.
    select(tree.front().canvas->id);
  }

  // Null until a card is picked.
  const std::shared_ptr<Goal>& chosen() const { return chosen_; }

 private:
  void select(const QString& canvasId) {
    // Choosing the canvas already shown keeps its preview, and with it the user's pan and zoom.
    if (preview_ && preview_->canvasId() == canvasId) return;
    for (const auto& [id, tile] : tiles_) tile->setSelected(id == canvasId);
    // A fresh preview for each canvas, fitted anew.
    if (preview_) {
      // deleteLater() destroys the old preview only once control is back in the event loop. Until
      // then it must be neither visible nor in the layout, or it would share the space with the
      // new one.
      preview_->hide();
      previewHost_->removeWidget(preview_);
      preview_->deleteLater();
    }
    // Created without a parent; addWidget() below puts it under the dialog, and the resulting
    // ParentChange event lets it look for its theme.
    preview_ = new CanvasPreview(state_, canvasId, eligible_, [this](std::shared_ptr<Goal> goal) {
      // Stored before accept(), because the waiting coroutine reads it as soon as the dialog has
      // ended.
      chosen_ = std::move(goal);
      accept();
    });
    previewHost_->addWidget(preview_);
  }

  AppState& state_;
  GoalEligible eligible_;
  std::vector<std::pair<QString, RailTile*>> tiles_;
  QVBoxLayout* previewHost_ = nullptr;
  QPointer<CanvasPreview> preview_;
  std::shared_ptr<Goal> chosen_;
};

}  // namespace

// --- CanvasPreview

CanvasPreview::CanvasPreview(AppState& state, QString canvasId, GoalEligible eligible,
                             std::function<void(std::shared_ptr<Goal>)> onPick, QWidget* parent)
    : QWidget(parent),
      state_(state),
      canvasId_(std::move(canvasId)),
      eligible_(std::move(eligible)),
      onPick_(std::move(onPick)) {
  setObjectName(QStringLiteral("canvasPreview"));
  // Without tracking, move events arrive only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  // Needs no theme, so it can run before the widget has a parent; refresh() adds the rest later.
  layOut();
}

// Finds the goals of this canvas and fixes what does not depend on colours or fonts of the
// preview: card boxes, content size, edges and arrowheads. Earlier results are cleared first, so
// an empty canvas leaves none behind.
void CanvasPreview::layOut() {
  std::vector<std::shared_ptr<Goal>> goals;
  for (const std::shared_ptr<Goal>& goal : state_.goals())
    if (goal->canvasId == canvasId_) goals.push_back(goal);
  cards_.clear();
  edgeLines_.clear();
  arrowheads_ = QPainterPath();
  arrowheadCount_ = 0;
  if (goals.empty()) {
    // fit() divides by this size, so its caller has to rule out an empty canvas first, as
    // resizeEvent does.
    contentSize_ = QSizeF();
    return;
  }

  std::vector<double> heights;
  heights.reserve(goals.size());
  // The bounds start from the first goal. Its height is not known yet, so maxY begins at its top
  // and the loop adds the heights.
  double minX = goals.front()->x, minY = goals.front()->y;
  double maxX = minX + kGoalCardWidth, maxY = minY;
  for (const std::shared_ptr<Goal>& goal : goals) {
    const double height = goalCardHeightFor(state_, goal);
    heights.push_back(height);
    minX = std::min(minX, goal->x);
    minY = std::min(minY, goal->y);
    maxX = std::max(maxX, goal->x + kGoalCardWidth);
    maxY = std::max(maxY, goal->y + height);
  }
  // Shifts the content so that it starts at zero whatever the canvas positions, even negative
  // ones. With goals at x 100 and 500 the origin is 60, the first box starts at 40, and the width
  // is 400 plus one card plus 80.
  origin_ = QPointF(minX - kMargin, minY - kMargin);
  contentSize_ = QSizeF(maxX - minX + 2 * kMargin, maxY - minY + 2 * kMargin);

  std::unordered_map<QString, size_t> indexById;
  cards_.reserve(goals.size());
  for (size_t i = 0; i < goals.size(); ++i) {
    const std::shared_ptr<Goal>& goal = goals[i];
    // The same index serves `cards_`, filled in this order, as well as the hovered and the pressed
    // card, so the cards must not be reordered afterwards.
    indexById[goal->id] = i;
    Card card;
    card.goal = goal;
    card.box = QRectF(goal->x - origin_.x(), goal->y - origin_.y(), kGoalCardWidth, heights[i]);
    // Without a filter every card can be picked. The filter sees the card's own goal, not the one
    // behind a link, and its answer is kept for the life of the card.
    card.enabled = !eligible_ || eligible_(*goal);
    cards_.push_back(std::move(card));
  }

  // Prerequisite's bottom centre to the dependent's top centre; prerequisites
  // on other canvases or gone are left out.
  for (const Card& card : cards_) {
    for (const QString& id : card.goal->dependencyIds) {
      const auto found = indexById.find(id);
      if (found == indexById.end()) continue;
      const QRectF& from = cards_[found->second].box;
      const QLineF line(QPointF(from.center().x(), from.bottom()),
                        QPointF(card.box.center().x(), card.box.top()));
      edgeLines_.push_back(line);
      // Ends less than one unit apart give no usable direction, and a length of zero would be
      // divided by below. The line stays, only its head is left out.
      if (line.length() < 1) continue;
      // `u` points along the line and `v` across it. For a line from (0, 0) to (0, 100), `u` is
      // (0, 1), `v` is (-1, 0) and `back` is (0, 93), so the head has its tip at (0, 100) and its
      // corners at (-4, 93) and (4, 93).
      const QPointF u = (line.p2() - line.p1()) / line.length();
      const QPointF v(-u.y(), u.x());
      const QPointF back = line.p2() - kArrowLength * u;
      arrowheads_.addPolygon(QPolygonF(
          {line.p2(), back + kArrowHalfWidth * v, back - kArrowHalfWidth * v, line.p2()}));
      ++arrowheadCount_;
    }
  }
}

// Makes a complete new card from the three values that outlast a theme change: goal, box and
// enabled. Text and colours come from the goal behind a link, while `linked` tells about the card
// itself. A theme must be bound, which refresh() checks before calling.
CanvasPreview::Card CanvasPreview::layOutCard(const std::shared_ptr<Goal>& goal, QRectF box,
                                              bool enabled) const {
  const Theme& t = themes_->theme();
  const std::shared_ptr<Goal> shown = state_.resolveGoalLink(goal);
  Card card;
  card.goal = goal;
  card.box = box;
  card.enabled = enabled;
  card.linked = goal->linkTargetId.has_value();
  card.accomplished = shown->accomplished;
  const QColor base = t.color(t.colors.surfaceContainerHigh);
  // A goal for which no tint is found keeps the plain surface colour.
  card.fill = modeTint(state_, t, shown->modeId, {.base = base}).value_or(base);
  card.border = withAlpha(card.accomplished ? t.color(t.colors.primary) : neutralOutlineVariant(t),
                          kBorderAlpha);
  card.stripe = pathStripe(state_, shown->pathIds, {.radius = CornerRadii::left(kStripeRadius)});

  // The stripe's width moves the text to the right, so the stripe has to be known by now.
  const double left = box.left() + card.stripe.width() + kBodyRoom;
  const double right = box.right() - kBodyRoom;
  const double bottom = box.bottom() - kBodyRoom;
  double top = box.top() + kBodyRoom;

  const QFont nameFont = t.font(kNameStyle);
  const QFontMetricsF nameMetrics(nameFont);
  // Leaves room for up to two icons beside the name, and all name lines share the indent.
  // paintEvent steps through the same offsets when it draws the icons, so the two must be changed
  // together.
  double nameLeft = left;
  if (card.linked) nameLeft += kIconSize + tokens::kSpaceXs;
  if (card.accomplished) nameLeft += kIconSize + tokens::kSpaceXs;
  double y = top;
  for (const QString& line : wrapLines(shown->name, nameFont, right - nameLeft, kNameLines)) {
    card.nameLines.emplace_back(QPointF(nameLeft, y), staticLine(line, nameFont));
    y += nameMetrics.lineSpacing();
  }
  // A name that yields no line still takes the height of one, so the description never moves up
  // into the icons.
  top = std::max(y, top + nameMetrics.lineSpacing());

  if (!shown->description.isEmpty()) {
    const QFont font = t.font(kDescriptionStyle);
    const double lineHeight = QFontMetricsF(font).lineSpacing();
    y = top + kDescriptionGap;
    for (const QString& line : wrapLines(shown->description, font, right - left)) {
      if (y >= bottom) {
        // What does not fit fades out above the card's bottom room.
        card.fadeBottom = bottom;
        card.fadeTop = std::max(top + kDescriptionGap, bottom - 1.5 * lineHeight);
        break;
      }
      card.descriptionLines.emplace_back(QPointF(left, y), staticLine(line, font));
      y += lineHeight;
    }
    // The last line may start above `bottom` yet end below it. No further line then trips the test
    // in the loop, so the fade is set here.
    if (!card.fadeBottom && y > bottom) {
      card.fadeBottom = bottom;
      card.fadeTop = std::max(top + kDescriptionGap, bottom - 1.5 * lineHeight);
    }
  }
  return card;
}

// Rebuilds every card from the current theme while boxes and edges stay as they are. Until a theme
// is bound it does nothing, and the cards stay unpainted.
void CanvasPreview::refresh() {
  if (!themes_) return;
  for (Card& card : cards_) card = layOutCard(card.goal, card.box, card.enabled);
  laidOut_ = true;
  update();
}

bool CanvasPreview::event(QEvent* event) {
  const bool polish = event->type() == QEvent::Polish;
  // Either event can bring the theme within reach: a new parent, or the polish that Qt sends
  // before a widget is first shown.
  if (polish || (event->type() == QEvent::ParentChange && parentWidget())) {
    ThemeScope* found = ThemeScope::maybeOf(this);
    if (polish && !found) ThemeScope::of(this);
    // Both events can reach the same preview. Connecting on each of them would make refresh() run
    // several times for one theme change, so the answer of rebind() decides.
    if (rebind(themes_, found, this)) {
      connect(themes_, &ThemeScope::changed, this, &CanvasPreview::refresh);
      refresh();
    }
  }
  // QWidget::event() hands events on to the paint, mouse and resize handlers, so it must be called
  // in every case.
  return QWidget::event(event);
}

void CanvasPreview::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only the first real size fits the content; later resizes keep the user's pan and zoom. A width
  // or height of zero would give a scale of zero, which cannot be inverted for hit tests.
  if (!fitted_ && width() > 0 && height() > 0 && !cards_.empty()) fit();
}

// Shrinks the content to fit and centres it, but never enlarges it. Content of 1200 by 600 in a
// widget of 600 by 400 gets the smallest of 0.5, 0.67 and 1, and is then moved down by (400 - 300)
// / 2 = 50.
void CanvasPreview::fit() {
  fitted_ = true;
  const double w = width(), h = height();
  const double s = std::min({w / contentSize_.width(), h / contentSize_.height(), 1.0});
  // Qt applies the left factor first, so the offset is in widget pixels and is not scaled.
  transform_ =
      QTransform::fromScale(s, s) * QTransform::fromTranslate((w - contentSize_.width() * s) / 2,
                                                              (h - contentSize_.height() * s) / 2);
}

// The result is in widget coordinates and holds only until the next pan or zoom; it is empty for a
// goal that is not on this canvas.
std::optional<QRectF> CanvasPreview::cardRect(const QString& goalId) const {
  for (const Card& card : cards_)
    if (card.goal->id == goalId) return transform_.mapRect(card.box);
  return std::nullopt;
}

// Takes a widget position and returns an index into `cards_`, or -1 beside the cards. Disabled
// cards are found too, so callers have to check `enabled` themselves.
int CanvasPreview::cardAt(QPointF position) const {
  const QPointF at = transform_.inverted().map(position);
  // The last card painted lies on top.
  for (int i = int(cards_.size()) - 1; i >= 0; --i)
    if (cards_[i].box.contains(at)) return i;
  return -1;
}

void CanvasPreview::setHovered(int index) {
  // A disabled card counts as no card, so it gets neither the hover layer nor the hand cursor.
  if (index >= 0 && !cards_[index].enabled) index = -1;
  if (index == hoveredCard_) return;
  hoveredCard_ = index;
  setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
}

void CanvasPreview::leaveEvent(QEvent* event) {
  setHovered(-1);
  QWidget::leaveEvent(event);
}

void CanvasPreview::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Holds a value just while the left button is down; the move, release and paint handlers use it
  // as that flag.
  pressAt_ = event->position();
  lastDrag_ = event->position();
  panning_ = false;
  const int index = cardAt(event->position());
  // A press on a disabled card or beside the cards can still become a pan, but never a pick.
  pressedCard_ = index >= 0 && cards_[index].enabled ? index : -1;
  update();
}

void CanvasPreview::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_) {
    setHovered(cardAt(event->position()));
    return;
  }
  // Small jitters still count as a click. With a drag distance of 10, a move of 4 across and 5
  // down adds up to 9 and is ignored.
  if (!panning_ &&
      (event->position() - *pressAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  if (!panning_) {
    // A press that moves is a pan, never a pick.
    panning_ = true;
    pressedCard_ = -1;
    setCursor(Qt::ClosedHandCursor);
  }
  // On the first step of a pan `lastDrag_` is still the press point, so the distance spent on the
  // threshold is made up and the content stays under the pointer.
  const QPointF delta = event->position() - lastDrag_;
  lastDrag_ = event->position();
  // Appended after the scale, so the content moves by widget pixels at any zoom.
  transform_ *= QTransform::fromTranslate(delta.x(), delta.y());
  update();
}

void CanvasPreview::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressAt_) return;
  // A pick needs press and release on the same enabled card with no pan between; pressing A and
  // releasing over B picks nothing.
  const int picked = !panning_ && pressedCard_ >= 0 && cardAt(event->position()) == pressedCard_
                         ? pressedCard_
                         : -1;
  pressAt_.reset();
  pressedCard_ = -1;
  if (panning_) {
    panning_ = false;
    // An index that cardAt() never returns, so setHovered() cannot leave early. It then replaces
    // the closed hand even when the pointer is over the same card as before, or over none.
    hoveredCard_ = -2;
    setHovered(cardAt(event->position()));
  }
  update();
  // Comes last, with the press already cleared, because the callback closes the dialog.
  if (picked >= 0) onPick_(cards_[picked].goal);
}

void CanvasPreview::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 units for one notch of a common wheel. Finer devices send less: 60 units are
  // half a notch and zoom by about 1.049.
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0 || cards_.empty()) return;
  // The transform is built from uniform scales and shifts alone, so this one entry is the whole
  // zoom factor.
  const double scale = transform_.m11();
  const double target = std::clamp(scale * std::pow(kWheelZoomStep, notches), kMinScale, kMaxScale);
  if (target == scale) return;
  // The factor is taken after clamping, so the last step lands exactly on the limit instead of
  // passing it.
  const double f = target / scale;
  // Zooms about the pointer: what lies under it stays there.
  const QPointF at = event->position();
  // With the pointer at x 200 and a factor of 1.1, the point at 200 stays there, while the one at
  // 300 goes to 100, then 110, then 310.
  transform_ *= QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(f, f) *
                QTransform::fromTranslate(at.x(), at.y());
  update();
  event->accept();
}

void CanvasPreview::paintEvent(QPaintEvent*) {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  QPainter p(this);
  if (cards_.empty()) {
    p.setFont(t.font(t.text.bodyMedium));
    p.setPen(t.color(t.colors.onSurfaceVariant));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("This project has no goals."));
    return;
  }
  if (!laidOut_) return;
  p.setRenderHint(QPainter::Antialiasing);
  // Set before the transform, so the clip is the widget's own area and does not move with the
  // content.
  p.setClipRect(rect());
  p.setTransform(transform_);

  // Edges come first, so the cards cover them where they cross. The pen width is in content units
  // and scales with the zoom.
  p.setPen(QPen(withAlpha(t.color(t.colors.onSurfaceVariant), kEdgeAlpha), kEdgeWidth));
  p.drawLines(edgeLines_.data(), int(edgeLines_.size()));
  p.fillPath(arrowheads_, withAlpha(t.color(t.colors.onSurfaceVariant), kEdgeAlpha));

  // The visible part in content coordinates, used below to skip the cards outside it.
  const QRectF shown = transform_.inverted().mapRect(QRectF(rect()));
  // Both icons are made once per paint and shared by all cards.
  const QPixmap route = glyphIcon(Glyph::route, t.color(t.colors.onSurfaceVariant), int(kIconSize))
                            .pixmap(QSize(int(kIconSize), int(kIconSize)), kIconDetail);
  const QPixmap check = glyphIcon(Glyph::checkCircle, t.color(t.colors.primary), int(kIconSize))
                            .pixmap(QSize(int(kIconSize), int(kIconSize)), kIconDetail);
  const QFont nameFont = t.font(kNameStyle);
  const QFont descriptionFont = t.font(kDescriptionStyle);
  const QColor onSurface = t.color(t.colors.onSurface);
  const QColor variant = t.color(t.colors.onSurfaceVariant);
  const QColor hover = withAlpha(onSurface, kHoverLayer);
  const QColor pressed = withAlpha(onSurface, kPressedLayer);
  for (int i = 0; i < int(cards_.size()); ++i) {
    const Card& card = cards_[i];
    if (!card.box.intersects(shown)) continue;
    // Set anew for each card, so the dimming covers its frame, icons and text and does not carry
    // over to the next one.
    p.setOpacity(card.enabled ? 1.0 : kDisabledOpacity);
    paintGoalCardFrame(p, card.box, card.fill, card.border, 1, card.stripe);
    // The pressed layer wins over the hover layer, and no hover shows while the button is down.
    if (i == pressedCard_ || (i == hoveredCard_ && !pressAt_)) {
      p.setPen(Qt::NoPen);
      p.setBrush(i == pressedCard_ ? pressed : hover);
      p.drawRoundedRect(card.box, kGoalCardRadius, kGoalCardRadius);
    }

    // Follows the indent that layOutCard reserved: the link icon first, then the check, both
    // centred on the first line of the name.
    double iconX = card.box.left() + card.stripe.width() + kBodyRoom;
    const double iconY =
        card.box.top() + kBodyRoom + (QFontMetricsF(nameFont).lineSpacing() - kIconSize) / 2;
    if (card.linked) {
      p.drawPixmap(QRectF(iconX, iconY, kIconSize, kIconSize), route, route.rect());
      iconX += kIconSize + tokens::kSpaceXs;
    }
    if (card.accomplished)
      p.drawPixmap(QRectF(iconX, iconY, kIconSize, kIconSize), check, check.rect());

    p.setFont(nameFont);
    p.setPen(onSurface);
    for (const auto& [at, line] : card.nameLines) p.drawStaticText(at, line);

    if (card.descriptionLines.empty()) continue;
    p.setFont(descriptionFont);
    if (card.fadeBottom) {
      QLinearGradient fade(0, card.fadeTop, 0, *card.fadeBottom);
      fade.setColorAt(0, variant);
      fade.setColorAt(1, withAlpha(variant, 0));
      // Past its end the gradient stays clear, which cuts the last line.
      // Static text would take the gradient from its own origin.
      p.setPen(QPen(QBrush(fade), 1));
      for (const auto& [at, line] : card.descriptionLines)
        p.drawText(QRectF(at, line.size()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                   line.text());
    } else {
      p.setPen(variant);
      for (const auto& [at, line] : card.descriptionLines) p.drawStaticText(at, line);
    }
  }
}

// --- The dialog

QCoro::Task<std::shared_ptr<Goal>> showGoalPickerDialog(QWidget* context, AppState& state,
                                                        QString title, GoalEligible eligible) {
  // The caller gets a null goal here as well as when the dialog is cancelled.
  if (!context) co_return std::shared_ptr<Goal>();
  DialogHandle<GoalPickerDialog> dialog(
      new GoalPickerDialog(context, state, title, std::move(eligible)));
  const std::optional<int> result = co_await runModal(dialog.get());
  // An empty result differs from Accepted too. The handle is tested because the dialog may have
  // been destroyed during the wait.
  if (result != QDialog::Accepted || !dialog) co_return std::shared_ptr<Goal>();
  // Returns its own shared pointer, so the goal stays valid after the handle lets go of the
  // dialog.
  co_return dialog->chosen();
}

}  // namespace lumenfold
