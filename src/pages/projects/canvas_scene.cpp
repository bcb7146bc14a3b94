/*
 * Paints the selected canvas of goals and turns mouse, wheel, touch and key events into camera
 * changes or calls through `state_.actions`. `rebuild()` takes a snapshot of the goals, their
 * heights, the focused branch and the edit right; painting, hit tests and the name editor read
 * that snapshot, so a change of data shows only after another rebuild. Card layouts are made on
 * first use and cached until the next rebuild or a change of assignee faces. Pan, zoom and card
 * positions are read from the page state at each paint, so a camera or drag tick needs only a
 * repaint and a move of the name editor, which is a real widget lying over the painted cards.
 */
#include "pages/projects/canvas_scene.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "models/canvas.h"
#include "models/goal.h"
#include "pages/projects/canvas_arrows.h"
#include "state/app_state/app_state.h"
#include "widgets/goals/goal_card_metrics.h"
#include "widgets/goals/goal_menus.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Answered by `heightOf` for a goal that the last rebuild did not measure.
constexpr double kDefaultCardHeight = 124;
constexpr double kGridAlpha = 0.5;
constexpr double kMarqueeFillAlpha = 0.08;
constexpr double kMarqueeLineAlpha = 0.5;
// The buttons multiply and divide by the same factor, so one click each way cancels out unless a
// zoom limit steps in between.
constexpr double kZoomStep = 1.2;
constexpr double kWheelZoomStep = 1.1;
// A wheel notch pans this many pixels.
constexpr double kWheelNotchPixels = 53;
// Qt reports wheel angles in eighths of a degree, and a common notch is 15 degrees: 15 * 8 = 120.
constexpr double kAngleUnitsPerNotch = 120;
// Limits the text alone, in pixels; the chip's icon and padding come on top.
constexpr int kChipMaxWidth = 280;
// The name editor sits inside the card's content inset, in canvas units.
constexpr double kEditorInset = 4;
constexpr double kEditorPadding = 8;

// An action that nobody has filled in is skipped instead of called. The result is dropped, which
// is why `canvasKey`, whose answer matters, is tested and called by hand.
template <class F>
void callIfSet(const F& f, auto&&... args) {
  if (f) f(std::forward<decltype(args)>(args)...);
}

// A role of zero counts as one the theme leaves unset and falls back to the surface colour.
QColor orSurface(const Theme& t, Argb role) { return t.color(role ? role : t.colors.surface); }

// The three zoom buttons on a small raised card.
class ZoomBar : public QWidget {
 public:
  explicit ZoomBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("zoomBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(0);
  }
  // Buttons line up from left to right in the order of the calls and get no icon here; `rebuild()`
  // hands out the icons by that same order.
  QToolButton* add(const QString& toolTip, std::function<void()> action) {
    auto* button = new QToolButton(this);
    button->setToolTip(toolTip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(tokens::kIconLg, tokens::kIconLg));
    connect(button, &QToolButton::clicked, this, std::move(action));
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    return button;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(orSurface(t, t.colors.surfaceContainerHigh));
    p.drawRoundedRect(rect(), t.radii.medium, t.radii.medium);
  }
};

// The one-line editor a card shows while its goal is being named. Enter
// stores a name, Escape drops the naming, and a press anywhere else stores
// what was typed, or drops a blank name and swallows the canvas tap.
class NameEditor : public QLineEdit {
 public:
  NameEditor(ProjectsPageState& state, QWidget* parent) : QLineEdit(parent), state_(state) {
    setObjectName(QStringLiteral("goalNameEditor"));
    setFrame(false);
    // Borderless over the card, whatever the application's text boxes wear.
    setStyleSheet(QStringLiteral("QLineEdit, QLineEdit:focus { border: none; padding: 0px; "
                                 "background: transparent; }"));
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("Name this goal"));
    // Hidden from the start, because being shown is what puts the press filter on the whole
    // application.
    hide();
  }
  // The goal that the typed text is stored for; `showNameEditor` sets it before the editor
  // appears.
  QString goalId;

 protected:
  // Qt offers a key as a ShortcutOverride before it looks for shortcuts. Accepting it makes the
  // key arrive as an ordinary press, and `keyPressEvent` then does the cancelling.
  bool event(QEvent* event) override {
    // Escape cancels the naming, ahead of the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      event->accept();
      return true;
    }
    return QLineEdit::event(event);
  }
  // The keys pass false to `cancelNaming`, since no mouse press is under way whose canvas tap
  // would have to be swallowed; `eventFilter` passes true.
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      callIfSet(state_.actions.cancelNaming, false);
      return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      event->accept();
      if (text().trimmed().isEmpty()) {
        callIfSet(state_.actions.cancelNaming, false);
        return;
      }
      // The text goes out as typed; trimming serves only the test for a blank name. `namingDone`
      // follows on this path alone, as a press outside stores through `commitName` and stops
      // there.
      callIfSet(state_.actions.commitName, goalId, text());
      callIfSet(state_.actions.namingDone);
      return;
    }
    QLineEdit::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent* event) override {
    QLineEdit::paintEvent(event);
    // Qt hides the hint of a centred field that has the focus; a new card
    // has the focus from the start, so the hint is drawn here.
    if (!hasFocus() || !text().isEmpty()) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(rect(), Qt::AlignCenter, placeholderText());
  }
  // The filter sits on the application because presses on other widgets must be seen too.
  // `hideEvent` takes it off again, so it costs nothing while no goal is being named.
  void showEvent(QShowEvent* event) override {
    qApp->installEventFilter(this);
    QLineEdit::showEvent(event);
  }
  void hideEvent(QHideEvent* event) override {
    qApp->removeEventFilter(this);
    QLineEdit::hideEvent(event);
  }
  // Returns false on every path, so the press still reaches the widget it was meant for.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonPress || !isVisible()) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    // A press reaches the filter once for each widget it is offered to.
    if (press->timestamp() == lastPress_ && lastPress_ != 0) return false;
    lastPress_ = press->timestamp();
    // `watched` may be some other widget, with positions in its own coordinates, so the test goes
    // through the global position.
    if (watched == this || rect().contains(mapFromGlobal(press->globalPosition()).toPoint()))
      return false;
    if (text().trimmed().isEmpty()) {
      callIfSet(state_.actions.cancelNaming, true);
    } else {
      callIfSet(state_.actions.commitName, goalId, text());
    }
    return false;
  }

 private:
  ProjectsPageState& state_;
  // The time stamp of the last press looked at. Zero means none yet, so a press that carries no
  // time stamp is never mistaken for a repeat.
  quint64 lastPress_ = 0;
};

}  // namespace

// Builds each child widget once. What depends on data or theme (icons, fonts, colours, visibility)
// is set in `rebuild()`, and positions in `layOutOverlays()`, so nothing here has to run again.
CanvasScene::CanvasScene(AppState& app, ProjectsPageState& state, QWidget* parent)
    : QWidget(parent), app_(app), state_(state) {
  setObjectName(QStringLiteral("projectsCanvas"));
  // Without tracking, moves arrive only while a button is held, and the hover cursors and
  // `pointerHover` would stop working.
  setMouseTracking(true);
  setFocusPolicy(Qt::ClickFocus);
  setAttribute(Qt::WA_AcceptTouchEvents);
  // Qt no longer clears the background, so `paintEvent` must fill the whole rectangle before any
  // early return.
  setAttribute(Qt::WA_OpaquePaintEvent);

  emptyState_ = new QWidget(this);
  emptyState_->setObjectName(QStringLiteral("projectsEmptyState"));
  auto* column = new QVBoxLayout(emptyState_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(tokens::kSpaceLg);
  emptyTitle_ = new QLabel(QStringLiteral("No projects yet"), emptyState_);
  emptyTitle_->setAlignment(Qt::AlignCenter);
  column->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
  newProject_ = filledButton(QStringLiteral("New project"));
  newProject_->setParent(emptyState_);
  newProject_->setObjectName(QStringLiteral("newProjectButton"));
  connect(newProject_, &QPushButton::clicked, this, [this] { callIfSet(state_.actions.newCanvas); });
  column->addWidget(newProject_, 0, Qt::AlignHCenter);

  hint_ = new QLabel(this);
  hint_->setObjectName(QStringLiteral("canvasHint"));
  hint_->setAlignment(Qt::AlignCenter);
  // The label spans the full width of the scene; a tap on it has to reach the canvas beneath.
  hint_->setAttribute(Qt::WA_TransparentForMouseEvents);

  parentChip_ = new QToolButton(this);
  parentChip_->setObjectName(QStringLiteral("parentGoalChip"));
  parentChip_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  parentChip_->setToolTip(QStringLiteral("Open the parent goal"));
  parentChip_->setCursor(Qt::PointingHandCursor);
  parentChip_->setIconSize(QSize(tokens::kIconSm, tokens::kIconSm));
  connect(parentChip_, &QToolButton::clicked, this, [this] {
    if (parentGoal_) callIfSet(state_.actions.openGoalPage, parentGoal_->id);
  });

  templateSlot_ = new QWidget(this);
  templateSlot_->setObjectName(QStringLiteral("templateSlot"));
  templateSlot_->hide();

  auto* bar = new ZoomBar(this);
  zoomBar_ = bar;
  // A function and not a stored point, so that each click uses the centre of the view as it is
  // then.
  const auto centre = [this] { return state_.viewportCenter(); };
  // The order of these three calls must match the glyph array in `rebuild()`.
  bar->add(QStringLiteral("Zoom out"), [this, centre] {
    state_.zoomAt(centre(), centre(), state_.zoom / kZoomStep);
  });
  bar->add(QStringLiteral("Reset view"), [this] { state_.resetView(); });
  bar->add(QStringLiteral("Zoom in"), [this, centre] {
    state_.zoomAt(centre(), centre(), state_.zoom * kZoomStep);
  });

  nameEditor_ = new NameEditor(state_, this);

  // Cards follow the camera simply by being painted again, but the editor is a child widget placed
  // in pixels and has to be moved by hand.
  connect(&state_, &ProjectsPageState::cameraTicked, this, [this] {
    placeNameEditor();
    update();
  });
  connect(&state_, &ProjectsPageState::dragTicked, this, [this] {
    placeNameEditor();
    update();
  });
}

// Brings the editor in line with `namingGoalId` and relies on `heights_` being filled: a goal that
// is not on this canvas counts as not being named, and the editor is hidden.
void CanvasScene::showNameEditor() {
  auto* editor = static_cast<NameEditor*>(nameEditor_);
  const bool naming = state_.namingGoalId && heights_.contains(*state_.namingGoalId);
  if (!naming) {
    editorGoalId_.reset();
    if (editor->isVisible()) {
      // Read before hiding, because a hidden widget loses the focus.
      const bool hadFocus = editor->hasFocus();
      editor->hide();
      // Escape goes on reaching the canvas.
      if (hadFocus) setFocus(Qt::OtherFocusReason);
    }
    return;
  }
  const Theme& t = ThemeScope::of(this);
  QPalette ink = editor->palette();
  ink.setColor(QPalette::Base, Qt::transparent);
  ink.setColor(QPalette::Text, t.color(t.colors.onSurface));
  ink.setColor(QPalette::PlaceholderText, orSurface(t, t.colors.onSurfaceVariant));
  editor->setPalette(ink);
  QFont font = t.font(t.text.bodyMedium);
  // A font sized in points reports a pixel size of -1, so the zoom is applied to whichever unit
  // the font uses. A 14 pixel font at zoom 0.5 becomes 7 pixels; the floor of 1 is there because
  // Qt refuses a size of 0.
  if (font.pixelSize() > 0) {
    font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * state_.zoom))));
  } else {
    font.setPointSizeF(font.pointSizeF() * state_.zoom);
  }
  editor->setFont(font);
  // Only a change of goal clears the text, so a rebuild in the middle of typing keeps it. Hiding
  // resets `editorGoalId_`, which makes a second naming of the same goal start blank.
  if (editorGoalId_ != state_.namingGoalId) {
    editorGoalId_ = state_.namingGoalId;
    editor->goalId = *state_.namingGoalId;
    editor->clear();
    editor->show();
    // A copy, since `namingGoalId` may have changed by the time the timer fires. The editor is the
    // timer's context, so nothing runs if the editor is destroyed first.
    const QString id = *state_.namingGoalId;
    // After the frame, and only while this goal is still being named.
    QTimer::singleShot(0, editor, [this, editor, id] {
      if (state_.namingGoalId == id && editor->isVisible()) editor->setFocus(Qt::OtherFocusReason);
    });
  }
  placeNameEditor();
}

// Centres the editor vertically on the card as drawn now. With a card 124 high at zoom 1 and an
// editor 24 high, its top lies (124 - 24) / 2 = 50 below the card's top. If the goal is not in the
// snapshot, the editor stays where it was.
void CanvasScene::placeNameEditor() {
  if (!nameEditor_->isVisible() || !editorGoalId_) return;
  for (const std::shared_ptr<Goal>& goal : goals_) {
    if (goal->id != *editorGoalId_) continue;
    const double z = state_.zoom;
    const QPointF corner = state_.canvasToLocal(state_.posOf(*goal));
    // The font was already scaled in `showNameEditor`, so only the padding is multiplied by the
    // zoom here.
    const double h = QFontMetricsF(nameEditor_->font()).height() + kEditorPadding * z;
    const QRectF box(corner.x() + kEditorInset * z,
                     corner.y() + (heightOf(goal->id) * z - h) / 2,
                     (kGoalCardWidth - 2 * kEditorInset) * z, h);
    nameEditor_->setGeometry(box.toAlignedRect());
    return;
  }
}

// The order counts: heights need the goals, card layouts need the heights, the branch and the
// theme, and the overlays can be measured only once their texts, fonts and icons are set. Cached
// layouts are dropped because their flags and colours may be out of date.
void CanvasScene::rebuild() {
  const Theme& t = ThemeScope::of(this);
  icons_ = GoalCardIcons::forTheme(t);
  layouts_.clear();
  goals_ = state_.goalsOn(app_);
  heights_.clear();
  for (const std::shared_ptr<Goal>& goal : goals_)
    heights_.insert(goal->id, goalCardHeightFor(app_, goal));
  // An empty `branch_` means that no goal is focused, and then no card is dimmed.
  branch_.reset();
  if (state_.focusGoalId) branch_ = state_.subtree(app_, *state_.focusGoalId);
  canvas_ = state_.canvasId ? app_.canvasById(*state_.canvasId) : nullptr;
  parentGoal_ = canvas_ && canvas_->parentGoalId ? app_.goalById(*canvas_->parentGoalId) : nullptr;
  canEdit_ = state_.canEditSelected(app_);
  // Does nothing while the scene is hidden; `showEvent` makes up for it.
  frameIfShown();

  const bool none = !state_.canvasId;
  emptyState_->setVisible(none);
  emptyTitle_->setFont(t.font(t.text.titleMedium));
  QPalette ink = emptyTitle_->palette();
  ink.setColor(QPalette::WindowText, t.color(t.colors.onSurface));
  emptyTitle_->setPalette(ink);
  newProject_->setIcon(glyphIcon(Glyph::plus, t.color(t.colors.onPrimary), 18));

  hint_->setVisible(!none && goals_.empty());
  // The full text is kept apart from the label, so that each resize shortens the original and a
  // widened window gets the whole hint back.
  hintText_ = state_.isMobile ? QStringLiteral("Tap anywhere to add a goal · two-finger drag to pan · "
                                               "pinch to zoom")
                              : QStringLiteral("Tap anywhere to add a goal · middle-drag to pan");
  hint_->setFont(t.font(t.text.bodySmall));
  QPalette hintInk = hint_->palette();
  hintInk.setColor(QPalette::WindowText, orSurface(t, t.colors.onSurfaceVariant));
  hint_->setPalette(hintInk);

  parentChip_->setVisible(!none && parentGoal_ != nullptr);
  if (parentGoal_) {
    const QString name =
        parentGoal_->name.isEmpty() ? QStringLiteral("Parent goal") : parentGoal_->name;
    parentChip_->setIcon(
        glyphIcon(Glyph::keyboardReturn, orSurface(t, t.colors.onSurfaceVariant), tokens::kIconSm));
    parentChip_->setText(QFontMetricsF(parentChip_->font())
                             .elidedText(name, Qt::ElideRight, kChipMaxWidth));
  }
  zoomBar_->setVisible(!none);
  auto* bar = static_cast<ZoomBar*>(zoomBar_);
  // Paired by position with the buttons, which `findChildren` lists in the order they were added:
  // zoom out, reset, zoom in.
  const Glyph glyphs[] = {Glyph::minus, Glyph::centerFocusStrong, Glyph::plus};
  const QList<QToolButton*> buttons = bar->findChildren<QToolButton*>();
  for (int i = 0; i < buttons.size() && i < 3; ++i)
    buttons[i]->setIcon(
        glyphIcon(glyphs[i], orSurface(t, t.colors.onSurfaceVariant), tokens::kIconLg));
  // After the texts and icons, because `adjustSize` measures what the widgets hold at this moment.
  layOutOverlays();
  showNameEditor();
  update();
}

// The overlays have no layout of their own, so this must run after each change of the scene's size
// or of their contents. The zoom bar is sized first, as the room for the hint depends on its
// width.
void CanvasScene::layOutOverlays() {
  const QSize s = size();
  emptyState_->adjustSize();
  emptyState_->move((s.width() - emptyState_->width()) / 2,
                    (s.height() - emptyState_->height()) / 2);
  zoomBar_->adjustSize();
  // The centred hint keeps clear of the zoom bar in the corner, shortened
  // with an ellipsis in a narrow window.
  const int clear = s.width() - 2 * (zoomBar_->width() + 2 * tokens::kSpaceMd);
  hint_->setText(QFontMetrics(hint_->font()).elidedText(hintText_, Qt::ElideRight, std::max(0, clear)));
  hint_->setGeometry(0, s.height() - tokens::kSpaceXl - hint_->sizeHint().height(), s.width(),
                     hint_->sizeHint().height());
  parentChip_->adjustSize();
  parentChip_->move(tokens::kSpaceMd, tokens::kSpaceMd);
  zoomBar_->move(s.width() - tokens::kSpaceMd - zoomBar_->width(),
                 s.height() - tokens::kSpaceMd - zoomBar_->height());
  templateSlot_->adjustSize();
  templateSlot_->move(s.width() - tokens::kSpaceMd - templateSlot_->width(), tokens::kSpaceMd);
}

double CanvasScene::heightOf(const QString& goalId) const {
  return heights_.value(goalId, kDefaultCardHeight);
}

// Lays a card out on first use and answers from the cache afterwards. The reference points into
// that cache, so use it before asking for another card or clearing `layouts_`.
const GoalCardLayout& CanvasScene::layoutFor(const std::shared_ptr<Goal>& goal) {
  auto found = layouts_.find(goal->id);
  if (found != layouts_.end()) return *found;
  // A linked card takes its subcanvas mark and assignees from the goal it points to, while the
  // active, accomplished, focus and selection flags are asked for the card's own goal. The cache
  // is keyed by the card's own id too.
  const std::shared_ptr<Goal> shown = app_.resolveGoalLink(goal);
  GoalCardLayout::Flags flags;
  flags.linked = goal->linkTargetId.has_value();
  flags.hasSubcanvas = app_.goalHasSubcanvas(shown->id);
  flags.active = app_.isGoalActive(goal);
  flags.accomplished = app_.goalAccomplished(goal);
  flags.dimmed = branch_ && !branch_->contains(goal->id);
  flags.subtreeFocused = state_.focusGoalId == goal->id;
  // The selection is baked into the cached layout, so a change of it shows only once `layouts_`
  // has been cleared.
  flags.selected = app_.selection().containsGoal(goal->id);
  const AvatarRun assignees = assigneeFaces_ ? assigneeFaces_->runFor(*shown) : AvatarRun{};
  return *layouts_.insert(goal->id, layOutGoalCard(app_, ThemeScope::of(this), goal,
                                                   heightOf(goal->id), flags, assignees));
}

// Runs when the widget is polished or gets another parent, since the cloud session is looked up
// from this widget. While the shares service is the same, the existing faces are kept.
void CanvasScene::findAssigneeFaces() {
  CloudSessionScope* cloud = CloudSessionScope::maybeOf(this);
  SharesService* shares = cloud ? &cloud->shares() : nullptr;
  if (assigneeFaces_ && shares == assigneeFaces_->shares()) return;
  delete assigneeFaces_.data();
  if (!shares) return;
  assigneeFaces_ = new GoalAssigneeFaces(*shares, this);
  // A face that arrives, or an assignee who leaves, redraws the cards.
  const auto redraw = [this] {
    layouts_.clear();
    update();
  };
  connect(assigneeFaces_, &GoalAssigneeFaces::changed, this, redraw);
  // Called once right away, because layouts cached before now were made without these faces.
  redraw();
}

// The card's rectangle in widget pixels, or none when the goal is not in the snapshot or its card
// is not visible now. A card 124 high is 62 pixels high at zoom 0.5.
std::optional<QRectF> CanvasScene::cardRect(const QString& goalId) const {
  for (const std::shared_ptr<Goal>& goal : goals_) {
    if (goal->id != goalId) continue;
    if (!state_.cardVisibleNow(*goal, heightOf(goal->id))) return std::nullopt;
    return QRectF(state_.canvasToLocal(state_.posOf(*goal)),
                  QSizeF(kGoalCardWidth, heightOf(goal->id)) * state_.zoom);
  }
  return std::nullopt;
}

// Finds a button by the exact tool tip given in the constructor, so rewording a tip there also
// changes what callers must ask for.
QToolButton* CanvasScene::zoomButton(const QString& toolTip) const {
  for (QToolButton* button : zoomBar_->findChildren<QToolButton*>())
    if (button->toolTip() == toolTip) return button;
  return nullptr;
}

QWidget* CanvasScene::parentChip() const { return parentChip_; }

// Later steps lie on top: background, grid, arrows, cards, marquee. Arrows and cards are drawn in
// canvas units under the camera transform, the others in widget pixels.
void CanvasScene::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.fillRect(rect(), orSurface(t, t.colors.surfaceContainerLowest));
  if (!state_.canvasId) return;
  p.setRenderHint(QPainter::Antialiasing);
  paintGrid(p, state_.pan, state_.zoom, size(), withAlpha(neutralOutlineVariant(t), kGridAlpha));

  p.save();
  // Moving before scaling puts a canvas point at pan + point * zoom: with a pan of 10 and a zoom
  // of 2, x = 100 lands at 210. The other order would scale the pan as well.
  p.translate(state_.pan);
  p.scale(state_.zoom, state_.zoom);
  // Widened by a margin of pixels on each side, so that what lies just outside the view still
  // counts as visible.
  const QRectF visible(state_.localToCanvas(QPointF(-kCullMargin, -kCullMargin)),
                       state_.localToCanvas(QPointF(width() + kCullMargin, height() + kCullMargin)));
  ArrowsInput arrows;
  arrows.goals = &goals_;
  arrows.posOf = [this](const Goal& goal) { return state_.posOf(goal); };
  arrows.heights = &heights_;
  // A link preview comes first; the edge preview is asked for only when there is none.
  arrows.preview = state_.previewSegment(app_);
  if (!arrows.preview) arrows.preview = state_.edgePreviewSegment(app_);
  arrows.edgeColor = neutralOutline(t);
  arrows.highlightColor = t.color(t.colors.primary);
  if (state_.hoverDependentId || state_.hoverPrerequisiteId)
    arrows.hovered = GoalEdge(state_.hoverDependentId.value_or(QString()),
                              state_.hoverPrerequisiteId.value_or(QString()));
  // Hiding an edge takes both ends, whereas a hovered edge is passed on with one end alone.
  if (state_.edgeDependentId && state_.edgePrerequisiteId)
    arrows.hidden = GoalEdge(*state_.edgeDependentId, *state_.edgePrerequisiteId);
  arrows.visibleCanvas = visible;
  paintArrows(p, arrows);

  for (const std::shared_ptr<Goal>& goal : goals_) {
    // Tested before `layoutFor`, so cards out of view are never laid out just for painting.
    if (!state_.cardVisibleNow(*goal, heightOf(goal->id))) continue;
    const GoalCardLayout& card = layoutFor(goal);
    if (state_.namingGoalId == goal->id) {
      // The name editor stands in for the content.
      paintGoalCardFrame(p, QRectF(state_.posOf(*goal), QSizeF(kGoalCardWidth, card.height)),
                         card.fill, card.border, card.borderWidth, card.stripe);
      continue;
    }
    paintGoalCard(p, card, icons_, state_.posOf(*goal));
  }
  p.restore();

  // The corners are kept in canvas units and converted at each paint, so the box stays with the
  // canvas when the camera moves. It is normalized because a drag may run up or to the left, and
  // drawn after `restore()` so its line is 1 wide at any zoom.
  if (state_.marqueeStart && state_.marqueeEnd) {
    const QRectF box = QRectF(state_.canvasToLocal(*state_.marqueeStart),
                              state_.canvasToLocal(*state_.marqueeEnd))
                           .normalized();
    const QColor primary = t.color(t.colors.primary);
    p.setPen(QPen(withAlpha(primary, kMarqueeLineAlpha), 1));
    p.setBrush(withAlpha(primary, kMarqueeFillAlpha));
    p.drawRect(box);
  }
}

void CanvasScene::frameIfShown() {
  // Until the layout has placed the scene, its size is Qt's placeholder
  // (100 x 30), and framing for it would stick for this canvas.
  if (isVisible()) state_.frameCameraIfNeeded(app_, size());
}

void CanvasScene::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Frames a canvas that was chosen while the scene was still hidden.
  frameIfShown();
  state_.viewportSize = QSizeF(size());
}

void CanvasScene::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  frameIfShown();
  state_.viewportSize = QSizeF(size());
  layOutOverlays();
  // Comes after the framing, which may have moved the camera under the editor.
  placeNameEditor();
}

// Walks the cards from last painted to first and stops at the first one hit. It uses the same
// cached layouts as `paintEvent`, so a part reacts where it is drawn. An empty result means bare
// canvas.
CanvasScene::Hit CanvasScene::hitAt(QPointF local) {
  const QPointF at = state_.localToCanvas(local);
  // The card painted last lies on top.
  for (auto it = goals_.rbegin(); it != goals_.rend(); ++it) {
    const std::shared_ptr<Goal>& goal = *it;
    if (!state_.cardVisibleNow(*goal, heightOf(goal->id))) continue;
    const GoalCardLayout& card = layoutFor(goal);
    const QPointF in = at - state_.posOf(*goal);
    const bool naming = state_.namingGoalId == goal->id;
    const GoalCardPart part = goalCardPartAt(card, in, naming);
    if (part != GoalCardPart::None) return {goal, part, goalCardHandleAt(card, in, naming)};
  }
  return {};
}

void CanvasScene::mousePressEvent(QMouseEvent* event) {
  // True only when the middle button is the sole one held. The pan is followed in global positions
  // from here on.
  if (event->buttons() == Qt::MiddleButton) {
    state_.middlePanLast = event->globalPosition();
    return;
  }
  const Hit hit = hitAt(event->position());
  if (event->button() == Qt::RightButton) {
    if (hit.goal && state_.namingGoalId != hit.goal->id) {
      showGoalCardMenu(this, app_, hit.goal, event->globalPosition().toPoint(), canEdit_,
                       [this](const QString& id) { callIfSet(state_.actions.setNaming, id, false); });
    }
    return;
  }
  if (event->button() != Qt::LeftButton) return;
  // Nothing happens yet: whether this is a tap or a drag is settled by later moves and the
  // release. The hit and the modifiers are frozen here, so the gesture keeps its card even when
  // the pointer leaves it.
  press_ = Press{hit, event->position(), event->globalPosition(),
                 state_.localToCanvas(event->position()), event->modifiers()};
}

// Serves three cases in turn: a middle-button pan, plain hovering with no press recorded, and a
// press that may become a drag.
void CanvasScene::mouseMoveEvent(QMouseEvent* event) {
  if (state_.middlePanLast) {
    const QPointF global = event->globalPosition();
    // The pan is in pixels, like the pointer's movement, so no division by the zoom is needed.
    state_.pan += global - *state_.middlePanLast;
    state_.middlePanLast = global;
    state_.bumpCamera();
    return;
  }
  if (!press_) {
    const Hit hit = hitAt(event->position());
    if (hit.handle) {
      setCursor(Qt::CrossCursor);
      callIfSet(state_.actions.pointerHover, event->position());
      return;
    }
    switch (hit.part) {
      case GoalCardPart::Checkbox:
      case GoalCardPart::OpenGoal:
      case GoalCardPart::Focus:
      case GoalCardPart::OpenSubcanvas:
        setCursor(Qt::PointingHandCursor);
        break;
      default:
        unsetCursor();
    }
    callIfSet(state_.actions.pointerHover, event->position());
    return;
  }
  const QPointF canvasPos = state_.localToCanvas(event->position());
  Press& press = *press_;
  const Hit& hit = press.hit;
  const bool naming = hit.goal && state_.namingGoalId == hit.goal->id;
  // Below the platform's start distance the press can still end as a tap. With a distance of 10, a
  // move of (6, 3) adds up to 9 and is ignored, while (6, 4) starts the drag.
  if (!press.dragging) {
    if ((event->position() - press.local).manhattanLength() <
        QGuiApplication::styleHints()->startDragDistance())
      return;
    // The start calls below get the point of the press and not the present one, so the drag begins
    // at what the user aimed for.
    press.dragging = true;
    if (!hit.goal) {
      callIfSet(state_.actions.edgeDragStart, state_.localToCanvas(press.local));
    } else if (naming) {
      // A card being named neither moves nor links.
    } else if (hit.handle) {
      callIfSet(state_.actions.linkStart, hit.goal->id, hit.handle == GoalCardPart::TopHandle,
                press.global);
    } else {
      callIfSet(state_.actions.moveStart, hit.goal->id);
    }
  }
  if (!hit.goal) {
    callIfSet(state_.actions.edgeDragUpdate, canvasPos);
  } else if (naming) {
  } else if (hit.handle) {
    callIfSet(state_.actions.linkUpdate, event->globalPosition());
  } else {
    // A step in canvas units: 20 pixels at zoom 2 move the card by 10. `lastCanvas` still holds
    // the press point at the first update, so the distance spent on reaching the threshold is not
    // lost.
    callIfSet(state_.actions.moveUpdate, canvasPos - press.lastCanvas);
  }
  press.lastCanvas = canvasPos;
}

void CanvasScene::mouseReleaseEvent(QMouseEvent* event) {
  state_.middlePanLast.reset();
  if (event->button() != Qt::LeftButton || !press_) return;
  // Copied and cleared before any action runs, so that an action which opens a dialog or rebuilds
  // the page finds no press under way.
  const Press press = *press_;
  press_.reset();
  const Hit& hit = press.hit;
  if (press.dragging) {
    if (!hit.goal) {
      callIfSet(state_.actions.edgeDragEnd);
    } else if (state_.namingGoalId == hit.goal->id) {
    } else if (hit.handle) {
      callIfSet(state_.actions.linkEnd);
    } else {
      callIfSet(state_.actions.moveEnd);
    }
    return;
  }
  if (!hit.goal) {
    // The tap is given in widget pixels, unlike `edgeDragStart` and `canvasDoubleTap`, which get
    // canvas units.
    callIfSet(state_.actions.canvasTap, event->position());
    return;
  }
  tapCard(hit, press.modifiers);
}

// The small controls on a card act first and return; a tap on the rest of it falls through to
// selecting or opening.
void CanvasScene::tapCard(const Hit& hit, Qt::KeyboardModifiers modifiers) {
  if (state_.namingGoalId == hit.goal->id) return;
  const std::shared_ptr<Goal> goal = hit.goal;
  switch (hit.part) {
    case GoalCardPart::Checkbox:
      if (canEdit_) {
        app_.toggleGoalAccomplished(goal);
      } else {
        refuseViewOnly(this, app_, goal->shareId);
      }
      return;
    case GoalCardPart::OpenGoal:
      callIfSet(state_.actions.openGoalPage, app_.resolveGoalLink(goal)->id);
      return;
    case GoalCardPart::Focus:
      state_.toggleFocus(goal->id);
      return;
    case GoalCardPart::OpenSubcanvas: {
      const auto subs = app_.canvasesForGoal(app_.resolveGoalLink(goal)->id);
      if (subs.empty()) return;
      // Setting the id alone changes nothing on screen, since the scene draws from its snapshot;
      // the rebuild has to be asked for afterwards. With several subcanvases the first one opens.
      state_.canvasId = subs.front()->id;
      state_.requestRebuild();
      return;
    }
    default:
      break;
  }
  SelectionController& selection = app_.selection();
  // A modifier toggles the card. A plain tap on one of several selected cards narrows the
  // selection to it, and the next tap opens it: with three selected, the first tap leaves one, so
  // `count() > 1` fails the second time.
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier)) {
    selection.toggle(SelectionKind::Goal, goal->id);
  } else if (selection.count() > 1 && selection.containsGoal(goal->id)) {
    selection.replace(SelectionKind::Goal, {goal->id});
  } else {
    callIfSet(state_.actions.openGoal, goal->id);
  }
}

// Qt sends this in place of the second press. On a card it is handled as a press, so quick taps
// each count; on bare canvas no press is recorded, so the release that follows makes no second
// `canvasTap`.
void CanvasScene::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (hitAt(event->position()).goal) {
    mousePressEvent(event);
    return;
  }
  callIfSet(state_.actions.canvasDoubleTap, state_.localToCanvas(event->position()));
}

void CanvasScene::wheelEvent(QWheelEvent* event) {
  // Accepted even with no canvas chosen, which keeps the scroll from passing on to a parent
  // widget.
  event->accept();
  if (!state_.canvasId) return;
  const QPointF at = event->position();
  if (event->phase() == Qt::ScrollBegin) state_.panZoomStartZoom = state_.zoom;
  // Pixel deltas are tested before the modifiers, so a touchpad scroll pans even with Ctrl held.
  if (!event->pixelDelta().isNull()) {
    // A touchpad's two-finger scroll: the pan-zoom update.
    state_.panBy(event->pixelDelta());
    return;
  }
  const QPoint angle = event->angleDelta();
  if (angle.isNull()) return;
  if (event->modifiers() & Qt::ControlModifier) {
    // Turned away from the user (a positive angle) zooms in.
    state_.zoomAt(at, at, angle.y() > 0 ? state_.zoom * kWheelZoomStep
                                        : state_.zoom / kWheelZoomStep);
    return;
  }
  // Two notches towards the user, an angle of -240, give -240 / 120 * 53 = -106 pixels.
  QPointF delta = QPointF(angle) / kAngleUnitsPerNotch * kWheelNotchPixels;
  // Swaps the axes, so an upright wheel pans sideways.
  if (event->modifiers() & Qt::ShiftModifier) delta = QPointF(delta.y(), delta.x());
  state_.panBy(delta);
}

// Passes each finger on under its id, which is how the page state tells them apart. Fingers that
// have not moved are skipped.
void CanvasScene::touch(QTouchEvent* event) {
  for (const QEventPoint& point : event->points()) {
    switch (point.state()) {
      case QEventPoint::Pressed:
        state_.touchDown(point.id(), point.position());
        break;
      case QEventPoint::Updated:
        state_.touchMove(point.id(), point.position());
        break;
      case QEventPoint::Released:
        state_.touchUp(point.id());
        break;
      default:
        break;
    }
  }
  // A cancelled touch may leave fingers recorded as down, so they are lifted one by one. The loop
  // ends only because `touchUp` removes the point it is given, and that must stay so.
  if (event->type() == QEvent::TouchCancel) {
    while (!state_.touchPoints.empty()) state_.touchUp(state_.touchPoints.front().first);
  }
  // Qt sends no further updates for a touch whose beginning was not accepted.
  event->accept();
}

void CanvasScene::leaveEvent(QEvent* event) {
  // No more moves arrive once the pointer is outside, so a highlighted edge would otherwise stay
  // lit.
  state_.setHoveredEdge(std::nullopt, std::nullopt);
  QWidget::leaveEvent(event);
}

void CanvasScene::keyPressEvent(QKeyEvent* event) {
  // A true answer means the key was used up; any other key goes on to the default handling.
  if (state_.actions.canvasKey && state_.actions.canvasKey(event)) return;
  QWidget::keyPressEvent(event);
}

bool CanvasScene::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Polish:
    case QEvent::ParentChange:
      findAssigneeFaces();
      break;
    case QEvent::ShortcutOverride:
      // Claims the key ahead of the window's shortcuts. An accepted override is followed by the
      // ordinary key press, so `canvasKey` can see one stroke twice, told apart by the event's
      // type.
      if (state_.actions.canvasKey && state_.actions.canvasKey(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
      }
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
      touch(static_cast<QTouchEvent*>(event));
      return true;
    case QEvent::NativeGesture: {
      auto* gesture = static_cast<QNativeGestureEvent*>(event);
      const QPointF at = gesture->position();
      if (gesture->gestureType() == Qt::BeginNativeGesture) {
        state_.panZoomStartZoom = state_.zoom;
      } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
        // The value is a change relative to the present zoom, so the steps compound: 0.1 turns a
        // zoom of 2 into 2.2.
        state_.zoomAt(at, at, state_.zoom * (1 + gesture->value()));
      }
      return true;
    }
    case QEvent::ToolTip: {
      auto* help = static_cast<QHelpEvent*>(event);
      // The tip depends on the part of the card under the pointer; where there is none, a tip
      // still showing is taken down.
      const QString text = goalCardToolTip(hitAt(help->pos()).part);
      if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
      } else {
        QToolTip::showText(help->globalPos(), text, this);
      }
      return true;
    }
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace lumenfold
