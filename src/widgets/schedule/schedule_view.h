#pragma once

#include <qcoro/qcorotask.h>

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "state/app_state/drag_preview.h"
#include "util/batch_chain_composites.h"
#include "util/chain_layout.h"
#include "util/date_time.h"
#include "util/overlap_layout.h"
#include "widgets/schedule/schedule_layout.h"
#include "widgets/schedule/schedule_painters.h"

class QMouseEvent;
class QPainter;
class QTouchEvent;
class QWheelEvent;
class QScrollArea;
class QToolButton;
class QVariantAnimation;

namespace lumenfold {

class AppState;
class Event;
class Task;
class SettingsController;
class ThemeScope;
class WeatherSource;
struct Theme;
struct TileLook;
struct TileTraits;
class DragManager;
class DragPayload;
class DragSource;
class DragTimer;
class DropTarget;
class EventInvites;
class ScheduleChapterStrip;
class ScheduleCreate;
class ScheduleDrag;
class ScheduleDrop;
class ScheduleOverlays;
class ScheduleTaskDrop;
class ScheduleEdgeScroll;
struct HourWeather;
struct DayWeather;

// A horizontal shift that the host animates while it slides between days.
class PanOffset : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  double value() const { return value_; }
  void setValue(double v) {
    if (v == value_) return;
    value_ = v;
    emit changed();
  }

 signals:
  void changed();

 private:
  double value_ = 0;
};

// What the host sets; a new value goes through ScheduleView::setConfig.
struct ScheduleViewConfig {
  // Local midnights, one column each, left to right; at least one.
  QList<DateTime> days;
  int dayStartMinutes = 0;
  bool touch = false;
  std::optional<QList<double>> columnFractions;
  bool showDayHeaders = true;
  double hourHeight = 80;
  double initialZoom = 1;
  std::function<void(double)> onZoomChanged;
  bool compactTiles = false;
  QPointer<PanOffset> panOffset;
  int overscanDays = 0;
  std::function<void(DateTime)> onDayTap;
  std::function<void()> onJumpToToday;
  std::function<void(const std::shared_ptr<Event>&)> onShowEvent;
  std::optional<DateTime> focusTime;
};

// The preferences the grid reads, taken at every build.
struct ScheduleSettingsSnapshot {
  bool oneFingerScroll = false;
  int chainMinGap = 10;
  bool chainDragMode = false;
  bool dropToBin = true;
  bool batchLinks = true;
};

// "Tue 3/10", or "Tue 10" under 64 px.
QString dayHeaderLabel(DateTime date, double width);
// The high and low joined by "/", the high alone under 64 px; none under
// 30 px or without a summary.
std::optional<QString> headerWeatherText(const WeatherSource* weather, DateTime date, double width);

// The day/week time grid: one column per day beside a 48 px hour gutter,
// each a 24-hour window from the day start, painted from layouts cached per
// day and only over what is visible.
class ScheduleView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinuteTickMs = 30'000;
  static constexpr int kScrollAnimationMs = 300;
  static constexpr double kMinColumnWidth = ScheduleLayout::kMinColumnWidth;

  // Painted above the events, in this order; the pointer gestures, drop
  // targets and batch links fill them.
  enum class Layer { BatchLinks, Invites, CreatePreview, TaskHover, MoveGhost, Count };
  using LayerPainter = std::function<void(QPainter&, const QRect& exposed)>;

  ScheduleView(AppState& app, ScheduleViewConfig config, QWidget* parent = nullptr);
  ~ScheduleView() override;

  const ScheduleViewConfig& config() const { return config_; }
  void setConfig(ScheduleViewConfig config);
  const ScheduleGeometry& geometry() const { return layout_.geo; }
  const ScheduleLayout& layout() const { return layout_; }
  int dataGen() const { return dataGen_; }
  void bumpDataGen();
  void setLayerPainter(Layer layer, LayerPainter painter);

  // The scrolled content: gestures and drop targets attach here.
  QWidget* content() const;
  QScrollArea* scrollArea() const { return scroll_; }
  QToolButton* newEventButton() const { return newEventButton_; }
  QToolButton* jumpToNowButton() const { return jumpButton_; }

  void scrollToWinMinutes(int minutes);
  void scrollToNow();
  bool nowLineVisible() const;
  // The window minute of the focus time, when its logical day is shown.
  std::optional<int> focusWinMinutes() const { return geo_.focusWinMinutes(config_.focusTime); }

  // Left edge and width in pixels of an event's tile in a column.
  std::pair<double, double> slotRect(int column, const QString& eventId) const {
    return layout_.slotRect(column, eventId);
  }
  const QList<QList<std::shared_ptr<Event>>>& columnEvents() const {
    return layout_.columnEvents();
  }
  // Day keys whose overlap slots the last build computed afresh.
  const QStringList& lastSlotMisses() const { return layout_.lastSlotMisses(); }
  // Whether the one-day hourly weather is shown in the gutter.
  bool weatherGutterShown() const;
  const ScheduleSettingsSnapshot& settings() const { return settings_; }

  // --- Tiles (schedule/event_tile.cpp): what the pointer is over.
  enum class TilePart { body, badge, grip, topEdge, bottomEdge, chainCorner };
  enum class TileKind { tile, micro, spill };
  struct TileHit {
    std::shared_ptr<Event> event;
    int column = 0;
    TileKind kind = TileKind::tile;
    TilePart part = TilePart::body;
  };
  // The topmost tile, micro event or spill block at a content point.
  std::optional<TileHit> tileAt(QPointF content) const;
  // What a tile in a column shows, top to bottom: its name lines, time,
  // notes and label chips.
  QStringList tileTexts(const QString& eventId, int column);
  // --- End of tiles.

  // --- Pointer helpers shared by the gestures and the drops
  // (schedule/schedule_snaps.cpp).
  // Where the pointer last went down on an event: minutes from its start.
  struct Grab {
    QString eventId;
    double minutes = 0;
  };
  // The nearest multiple of 5, halves away from zero.
  static int snapDelta(double minutes);
  // The earliest window minute an event may start at: 5 minutes of it stay.
  static int minMoveStart(int duration);
  // The lowest and highest shift in minutes that keeps every event's start
  // within its range.
  std::pair<int, int> multiEnvelope(const QList<std::shared_ptr<Event>>& events) const;
  double nowSnapTol() const;
  double originSnapTol() const;
  std::optional<int> nowWinFor(DateTime day) const;
  int magnetEdgeToNow(DateTime day, int minute) const;
  int magnetSpanToNow(DateTime day, int start, int duration) const;
  void tickNowMagnet(bool on);
  bool magnetOn() const { return magnetOn_; }
  void recordGrab(const Event& event, QPoint global);
  const std::optional<Grab>& lastGrab() const { return grab_; }
  // How many selected events travel with a dragged one.
  int dragExtraCount(const Event& event) const;
  // The bound batch run holding the event, less what the user may not edit;
  // empty when the event has no batch.
  QList<std::shared_ptr<Event>> editableBoundRun(const Event& event) const;
  // A ghost the user cannot change anyway lets drags through to the grid.
  bool ghostPassThrough(const Event& event) const;
  void hardEventHint();
  void viewOnlyHint();
  std::optional<QPointF> viewportLocal(QPoint global) const;
  std::optional<QPointF> contentLocal(QPoint global) const;
  double scrollOffset() const;
  // Haptic feedback; the desktop has none.
  void selectionClick() {}
  // --- End of pointer helpers.

  // --- Gestures and input (schedule/schedule_drag.cpp,
  // schedule/schedule_input.cpp).
  enum class DragMode { move, multiMove, chain, resize, resizeTop, resizeChain };
  const std::optional<DragMode>& dragMode() const;
  double zoom() const { return geo_.zoom; }

  // The edge scroll of drags and drops.
  void edgeScrollFor(double viewportY, std::function<void(double)> carry = {});
  void stopEdgeScroll();
  void endEdgeScroll();
  // One step of the edge scroll; its timer calls it every 16 ms.
  void edgeScrollTick();
  bool edgeScrolling() const;
  // The hit test the gestures use in place of tileAt, for tests of the
  // gestures alone.
  void setTileHitForTesting(std::function<std::optional<TileHit>(QPointF)> hit);
  // --- End of gestures.

  // --- Drops (schedule/schedule_drops.cpp).
  // An event dragged over the grid: its column and new window minute.
  struct MoveHover {
    int col = 0;
    std::shared_ptr<Event> event;
    int min = 0;
  };
  // The event drop target (schedule/schedule_drop.cpp) as the drag manager
  // runs it.
  const std::optional<MoveHover>& moveHover() const;
  void eventDragMoved(const QString& eventId, QPoint global);
  void eventDragLeft();
  // The ghost's text: name, time and how many more travel along.
  QString moveGhostLabel(int col, const Event& event, int min) const;
  // Whether the border of a hovering drag is shown over the grid.
  bool dropHoverShown() const;
  // The event under a point of a column (its window minute and content x):
  // the tile drawn on top; none for reminders and ghosts that let drags
  // through.
  std::shared_ptr<Event> eventAt(int column, double minute, double x) const;
  // Where a task dragged to a global point would land: the column, a start
  // that leaves room for its estimate, and the event it would join.
  struct TaskDropSpot {
    int col = 0;
    int min = 0;
    std::shared_ptr<Event> event;
  };
  std::optional<TaskDropSpot> dropSpot(QPoint global, int estimateMinutes);
  // The column a create begun in the hour gutter lands in: today's when it
  // is among several, else the first wide enough.
  std::optional<int> gutterCol() const;
  // --- End of drops.

  // --- Create (schedule/schedule_create.cpp): the pointer on empty grid.
  // A tap at a content point: clears the selection, or else on a desktop
  // asks for a reminder at that minute.
  void onBgTapUp(QPointF content);
  // --- End of create.

  // --- Task drops (schedule/schedule_task_drop.cpp, schedule/task_hover.cpp).
  // A task dragged over the grid: its column, the event it would join, its
  // window minute.
  struct TaskHover {
    int col = 0;
    std::optional<QString> eventId;
    int min = 0;
    std::shared_ptr<Task> task;
  };
  // The task drop target as the drag manager runs it.
  const std::optional<TaskHover>& taskHover() const;
  void taskDragMoved(const QString& taskId, QPoint global);
  void taskDragLeft();
  // One box of the task preview, in content coordinates.
  struct TaskHoverPiece {
    enum class Kind { block, marker, outline, extension, member, companion };
    Kind kind = Kind::block;
    QRectF rect;
    QString text;
  };
  // What the hovering task would become, as painted.
  QList<TaskHoverPiece> taskHoverPieces() const;
  // --- End of task drops.

  // --- Overlays: batch links and invitations (schedule/batch_links.cpp,
  // schedule/invite_layer.cpp).
  // Between two consecutive events of a batch in a column: the bar over
  // their gap (none when they touch) and the button that binds `below` to
  // `above` or lets it go.
  struct BatchLink {
    QString aboveId;
    QString belowId;
    int column = 0;
    bool bound = true;
    std::optional<QRectF> bar;
    QRectF button;
  };
  // The links as drawn: none while they are off or an event is dragged.
  const QList<BatchLink>& batchLinks() const;
  // An invitation drawn at its time in one column, with the answer buttons
  // while it waits for one, or a spinner while its event is on its way.
  struct InviteBlock {
    QString shareId;
    QString name;
    int column = 0;
    bool pending = true;
    QRectF rect;
    // "Invitation · " and the start; none in a narrow column.
    std::optional<QString> caption;
    QRectF accept;
    QRectF decline;
    QRectF spinner;
  };
  QList<InviteBlock> inviteBlocks() const;
  bool inviteSpinnerRunning() const;
  // --- End of overlays.

  // Brings an event made through newEventRequested into view, or asks the
  // host to show its day.
  void showMadeEvent(const std::shared_ptr<Event>& made);

 signals:
  // The move ghost's hover changed: the drag feedback's time follows it.
  void moveHoverChanged();
  // A plain click on an event: its owner opens the event editor.
  void editEventRequested(const std::shared_ptr<Event>& event);
  // The new-event button, for a day: its owner opens the new-event dialog
  // and hands the event made to showMadeEvent. Without a receiver there is
  // no button.
  void newEventRequested(DateTime day);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void connectNotify(const QMetaMethod& signal) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ScheduleCanvas;
  friend class ScheduleDrag;
  friend class ScheduleOverlays;
  friend class ScheduleHeaderRow;

  // Each part attaches its sources, targets and timers once.
  void installTileInput();
  void installGestures();
  void installDropTargets();
  void installCreate();
  void installTaskDrops();
  void installOverlays();
  // The canvas's events: the tiles take hover, tooltips and badges first,
  // the gestures the rest. True when taken.
  bool canvasEvent(QEvent* event);
  bool tileHoverEvent(QEvent* event);

  // One column's grid and blocks, painted opaque; kept while everything it
  // shows is unchanged.
  // What a column image shows: everything but the tiles, and each tile
  // with the rows it may paint.
  struct TileStamp {
    size_t hash = 0;
    double top = 0;
    double bottom = 0;
    double left = 0;
    double right = 0;
  };
  struct ColumnStamp {
    size_t frame = 0;
    QHash<QString, TileStamp> tiles;
  };
  struct ColumnImage {
    size_t frame = 0;
    QHash<QString, TileStamp> tiles;
    QImage image;
  };
  struct TileContent {
    QString key;
    QStaticText name;
    QStaticText time;
    std::shared_ptr<const TileLook> look;
  };

  // The build: column widths, the day query and the overlap slots.
  void buildArea(double width);
  QList<QList<std::shared_ptr<Event>>> queryDays(const QList<DateTime>& days);
  // The last day query and what it was asked under.
  struct DayQuery {
    int dataGen = -1;
    QList<DateTime> days;
    int dayStart = 0;
    DragPreview preview;
    QList<QList<std::shared_ptr<Event>>> lists;
  };
  std::optional<DayQuery> lastQuery_;
  bool patchLengths(const DragPreview& preview);
  const QList<std::shared_ptr<Event>>& eventsOfColumn(int column) const {
    return layout_.eventsOfColumn(column);
  }
  ScheduleSettingsSnapshot takeSettingsSnapshot() const;
  const Theme& theme() const;
  WeatherSource* weather() const;
  // Finds the theme, settings and weather above the view once it has a
  // parent, and follows their changes; `required` stops the program when
  // the theme or the settings are out of reach.
  void attachScopes(bool required);
  void styleButtons();
  // The width the grid's columns share: the scroll area's, less its bar.
  int contentWidth() const;

  // Painting (schedule_shell.cpp and schedule_blocks.cpp).
  void paintContent(QPainter& p, const QRect& exposed, int width);
  void paintWeatherGutter(QPainter& p, const QRect& exposed);
  void paintColumns(QPainter& p, const QRect& exposed, DateTime now);
  void paintColumnBlocks(QPainter& p, int column, DateTime now);
  bool drawCachedColumn(QPainter& p, int column, const QRect& exposed, DateTime now);
  ColumnStamp columnStamp(int column, DateTime now);
  bool columnPainted(int column) const { return layout_.columnPainted(column); }
  int columnRightEdge(int column) const;
  bool columnCacheUsable(QPainter& p) const;
  QList<std::shared_ptr<Event>> reachingIn(int column) const;
  void paintEventBlock(QPainter& p, const Event& e, int column, DateTime now);
  void paintSpillBlock(QPainter& p, const Event& e, int column, double overflow);
  void paintMicroEvent(QPainter& p, const Event& e, int column, DateTime now);
  void paintDayHeaders(QPainter& p, int width);
  void paintHeaderCell(QPainter& p, const QRectF& cell, DateTime date, DateTime now);
  int headerHeight() const;
  bool headerWeatherShown() const;
  void fitHeader();
  std::optional<int> headerColumnAt(double x) const;
  const TileContent& tileContent(const Event& e, int column, double height, DateTime now);
  double panValue() const;
  // What a layer repaints for a box it draws in content coordinates: the box
  // with its pen's reach, where the pan puts it on the canvas.
  QRect layerDirtyRect(const QRectF& box) const;

  void placeButtons();
  void updateJumpButton();
  void onNewEventPressed();
  void onJumpPressed();
  void onMinuteTick();
  void applyPendingOffset();
  void followPan();
  void refresh();

  AppState& app_;
  ScheduleViewConfig config_;
  ScheduleLayout layout_;
  // The layout's geometry, which every part reads.
  ScheduleGeometry& geo_ = layout_.geo;
  ScheduleSettingsSnapshot settings_;
  QPointer<ThemeScope> themeScope_;
  QPointer<const SettingsController> settingsScope_;
  QPointer<WeatherSource> weatherScope_;
  QScrollArea* scroll_ = nullptr;
  QWidget* canvas_ = nullptr;
  QWidget* header_ = nullptr;
  ScheduleChapterStrip* strip_ = nullptr;
  QToolButton* newEventButton_ = nullptr;
  QToolButton* jumpButton_ = nullptr;
  QVariantAnimation* scrollAnimation_ = nullptr;
  QTimer minuteTicker_;
  int lastMinute_ = -1;
  int dataGen_ = 0;
  size_t themeHash_ = 0;
  std::optional<double> pendingOffset_;

  QHash<QString, TileContent> tileCache_;
  QHash<int, ColumnImage> columnImages_;
  std::array<LayerPainter, static_cast<size_t>(Layer::Count)> layers_;
  // A drag in progress freezes the slots; the event drag gestures set it.
  bool dragging_ = false;
  // The part of the content the paint in progress covers.
  QRect exposed_;
  QFont nameFont_;
  QFont timeFont_;

  // Pointer helpers' state.
  std::optional<Grab> grab_;
  bool magnetOn_ = false;

  // Tiles' state.
  TileTraits tileTraits(const Event& e, int column) const;
  QRectF tileRect(const Event& e, int column) const { return layout_.tileRect(e, column); }
  double tileFullHeight(const Event& e) const { return layout_.tileFullHeight(e); }
  QRectF spillRect(const Event& e, int column) const { return layout_.spillRect(e, column); }
  QColor spillFill(const Event& e) const;
  QRectF microBox(const Event& e, int column) const;
  std::optional<TileHit> microAt(int column, QPointF content) const;
  bool tileDraggable(const TileHit& hit) const;
  bool tileDragStartsAt(QPoint global);
  QWidget* eventDragFeedback(const QString& eventId);
  bool tagChipWillAccept(const DragPayload& payload, QPoint at);
  void setTagHover(const QString& eventId);
  void badgePressed(const TileHit& hit);
  void badgeHeld();
  void badgeReleased(QPointF content);
  QString tileTooltipAt(QPointF content) const;
  DragManager* dragManager() const;
  // The event a press may drag, and the one the canvas's drag source is
  // dragging (painted faint).
  QString dragCandidate_;
  QString draggedId_;
  // The tile a tag chip hovers.
  QString tagHoverId_;
  // A press on a badge, until its release or hold.
  std::optional<TileHit> badgePress_;
  bool badgeHoldFired_ = false;
  DragTimer* badgeHold_ = nullptr;
  DragSource* tileDragSource_ = nullptr;
  DropTarget* tagTarget_ = nullptr;
  bool tileCursor_ = false;
  bool dragEndHooked_ = false;

  // Gestures' state.
  ScheduleDrag* drag_ = nullptr;
  // Creation by drag belongs to the background gestures; pass-through
  // ghosts hand their drags to these.
  void beginCreate(QPointF content, bool byHold = false);
  void updateCreate(QPointF content);
  void onBgDragEnd();
  void cancelCreate();
  void setZoomKeeping(double zoom, double offset);
  double exactOffset() const;
  void jumpTo(double offset);

  ScheduleEdgeScroll* edgeScroll_ = nullptr;
  // The scroll position with its fraction: the bar holds whole pixels.
  double exactOffset_ = -1;

  // Drops' state.
  std::unique_ptr<ScheduleDrop> drop_;
  // Bumped by every drag preview change: the day query follows it, the
  // tiles keep what did not move.
  int previewGen_ = 0;
  QSet<QString> previewIds_;
  void onDragPreviewChanged();
  // The canvas area of the columns that show or will show these events.
  QRect previewDirtyRect(const QSet<QString>& ids) const;

  // The new event being drawn out on empty grid.
  std::unique_ptr<ScheduleCreate> create_;
  QCoro::Task<> askAndAddEvent(QString title, int column, int start, int duration);

  // Task drops' state.
  std::unique_ptr<ScheduleTaskDrop> taskDrop_;

  // Overlays' state.
  ScheduleOverlays* overlays_ = nullptr;
};

// What a page does with the grid's requests: the editors above it open the
// event or make a new one, which the grid then shows.
void connectEventEditors(ScheduleView* view);

}  // namespace lumenfold
