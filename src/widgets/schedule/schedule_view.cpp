/*
 * Builds the time grid's widgets and keeps what they show in step with the store, the settings,
 * the theme and the host's config. Changes arrive as signals or through setConfig; they bump a
 * generation counter where cached data is stale and schedule a repaint. buildArea then hands the
 * counters to the layout, which gets its events through queryDays. An event drag has its own,
 * cheaper path: it bumps only the preview counter, drops only the tile texts it touches and, where
 * it can, repaints only some columns. Scroll positions that the bar cannot take yet wait in
 * pendingOffset_ until its range changes.
 */
#include "widgets/schedule/schedule_view.h"

#include <QEasingCurve>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

#include "models/event.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/controllers/weather_source.h"
#include "state/services/batch_event_runs.h"
#include "util/dates.h"
#include "util/day_minutes.h"
#include "widgets/chapters/chapter_strip.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/create_gesture.h"
#include "widgets/schedule/schedule_drop.h"
#include "widgets/schedule/schedule_overlays.h"
#include "widgets/schedule/schedule_parts.h"
#include "widgets/schedule/schedule_task_drop.h"

namespace lumenfold {

namespace {

// The multiplication makes the order count: the values 1, 2 give 1000001 and 2, 1 give 2000007, so
// two colors trading places change the hash. A color outside this list does not affect it.
size_t hashScheme(const ColorScheme& c) {
  size_t h = 0;
  for (Argb v :
       {c.primary, c.primaryContainer, c.onPrimaryContainer, c.secondary, c.secondaryContainer,
        c.onSecondaryContainer, c.tertiary, c.tertiaryContainer, c.onTertiaryContainer, c.error,
        c.surface, c.onSurface, c.onSurfaceVariant, c.outline, c.outlineVariant})
    h = h * 1000003u ^ v;
  return h;
}

// Drawn at 48 pixels and shown at 22, so it is scaled down, not up. The ring of radius 13 around
// 24 begins at 11, just where the ticks that start at 3 end.
QIcon myLocationIcon(const QColor& color) {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(color, 3.5));
  p.drawEllipse(QPointF(24, 24), 13, 13);
  p.drawLine(QPointF(24, 3), QPointF(24, 11));
  p.drawLine(QPointF(24, 37), QPointF(24, 45));
  p.drawLine(QPointF(3, 24), QPointF(11, 24));
  p.drawLine(QPointF(37, 24), QPointF(45, 24));
  p.setBrush(color);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(24, 24), 6, 6);
  return QIcon(pm);
}

}  // namespace

// The geometry is filled first, because the chapter strip and the canvas height are made from it.
// The install calls come last, when the scroll area and the canvas they attach to exist.
ScheduleView::ScheduleView(AppState& app, ScheduleViewConfig config, QWidget* parent)
    : QWidget(parent), app_(app), config_(std::move(config)) {
  // Checked in debug builds only; onNewEventPressed relies on it when it takes the first day.
  Q_ASSERT(!config_.days.isEmpty());
  geo_.days = config_.days;
  geo_.dayStartMinutes = config_.dayStartMinutes;
  geo_.hourHeight = config_.hourHeight;
  geo_.zoom = config_.initialZoom;
  geo_.columnFractions = config_.columnFractions;
  geo_.panned = !config_.panOffset.isNull();
  geo_.overscanDays = config_.overscanDays;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  header_ = new ScheduleHeaderRow(*this, this);
  layout->addWidget(header_);
  strip_ = new ScheduleChapterStrip(app_, config_.days, config_.columnFractions, geo_.ov(), this);
  layout->addWidget(strip_);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  canvas_ = new ScheduleCanvas(*this, scroll_);
  // The scroll area is resizable, so the canvas takes its width from the viewport, while this
  // fixed height gives the bar its range. Rounding up keeps a last partial pixel row within reach.
  canvas_->setFixedHeight(static_cast<int>(std::ceil(geo_.contentHeight())));
  scroll_->setWidget(canvas_);
  // The columns share the viewport's width, which settles after the view's
  // own resize: the header's weather line is decided from it.
  scroll_->viewport()->installEventFilter(this);
  layout->addWidget(scroll_, 1);
  strip_->measureWidthOf(scroll_->viewport());

  newEventButton_ = new QToolButton(this);
  newEventButton_->setToolTip(QStringLiteral("New event"));
  jumpButton_ = new QToolButton(this);
  jumpButton_->setToolTip(QStringLiteral("Jump to now"));
  for (QToolButton* button : {newEventButton_, jumpButton_}) {
    button->setFixedSize(tokens::kIconButton, tokens::kIconButton);
    button->setIconSize(QSize(22, 22));
  }
  connect(newEventButton_, &QToolButton::clicked, this, &ScheduleView::onNewEventPressed);
  connect(jumpButton_, &QToolButton::clicked, this, &ScheduleView::onJumpPressed);

  connect(&app_.itemsBus(), &ChangeBus::changed, this, &ScheduleView::refresh);
  connect(&app_.tagsBus(), &ChangeBus::changed, this, &ScheduleView::refresh);
  connect(&app_.dragPreview(), &DragPreviewValue::changed, this,
          &ScheduleView::onDragPreviewChanged);
  if (config_.panOffset)
    connect(config_.panOffset, &PanOffset::changed, this, &ScheduleView::followPan);

  scrollAnimation_ = new QVariantAnimation(this);
  scrollAnimation_->setDuration(kScrollAnimationMs);
  scrollAnimation_->setEasingCurve(QEasingCurve::OutCubic);
  connect(scrollAnimation_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { scroll_->verticalScrollBar()->setValue(v.toInt()); });
  connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
          &ScheduleView::applyPendingOffset);
  connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
          &ScheduleView::updateJumpButton);

  const DateTime now = Clock::now();
  // The bar has no range before the first layout and would clamp the offset to 0, so
  // applyPendingOffset sets it once there is one.
  pendingOffset_ = geo_.initialOffset(now, config_.focusTime);
  lastMinute_ = now.toLocal().minute();
  minuteTicker_.setInterval(kMinuteTickMs);
  connect(&minuteTicker_, &QTimer::timeout, this, &ScheduleView::onMinuteTick);
  minuteTicker_.start();
  header_->setVisible(config_.showDayHeaders);
  fitHeader();
  strip_->setVisible(config_.showDayHeaders);
  strip_->setShift(panValue());
  updateJumpButton();
  installTileInput();
  installGestures();
  installDropTargets();
  installCreate();
  installTaskDrops();
  installOverlays();
}

ScheduleView::~ScheduleView() { minuteTicker_.stop(); }

bool ScheduleView::event(QEvent* event) {
  // A new parent may not be in the tree yet; by the first polish it must be.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

// Only watches: the base class's answer lets the viewport handle its resize as usual.
bool ScheduleView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize && watched == scroll_->viewport()) fitHeader();
  return QWidget::eventFilter(watched, event);
}

// Can run several times, as the view may be moved to another parent. Until both a theme and
// settings are found it leaves the present sources and connections alone.
void ScheduleView::attachScopes(bool required) {
  if (overlays_) overlays_->attachInvites();
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  const SettingsController* settings = SettingsScope::lookUp(this, required);
  if (!themes || !settings) return;
  // The weather is optional: without a source the grid shows none.
  WeatherSource* weather = Scope<WeatherSource>::maybeOf(this);
  // With the same sources, connecting again would make every later change refresh the view twice.
  if (themes == themeScope_ && settings == settingsScope_ && weather == weatherScope_ &&
      !newEventButton_->icon().isNull())
    return;
  // Without this, a source from the earlier place in the tree would go on refreshing the view. A
  // source already destroyed reads as null here and needs no disconnect.
  for (const QObject* old : {static_cast<const QObject*>(themeScope_.data()),
                             static_cast<const QObject*>(settingsScope_.data()),
                             static_cast<const QObject*>(weatherScope_.data())})
    if (old) disconnect(old, nullptr, this, nullptr);
  themeScope_ = themes;
  settingsScope_ = settings;
  weatherScope_ = weather;
  if (themes)
    connect(themes, &ThemeScope::changed, this, [this] {
      styleButtons();
      refresh();
    });
  if (settings) connect(settings, &SettingsController::changed, this, &ScheduleView::refresh);
  if (weather) connect(weather, &WeatherSource::changed, this, &ScheduleView::refresh);
  styleButtons();
  // Taken now as well as in buildArea, so that input arriving before the next build already goes
  // by these settings.
  settings_ = takeSettingsSnapshot();
  refresh();
}

// The icons and style sheets hold fixed colors, so they have to be made again after each theme
// change.
void ScheduleView::styleButtons() {
  const Theme& t = theme();
  newEventButton_->setIcon(glyphIcon(Glyph::plus, t.color(t.colors.onPrimaryContainer), 24));
  jumpButton_->setIcon(myLocationIcon(t.color(t.colors.onSecondaryContainer)));
  for (const auto& [button, fill] : {std::pair{newEventButton_, t.colors.primaryContainer},
                                     std::pair{jumpButton_, t.colors.secondaryContainer}}) {
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; "
                                         "border-radius: 12px; }")
                              .arg(t.color(fill).name()));
  }
}

int ScheduleView::contentWidth() const { return scroll_->viewport()->width(); }

QWidget* ScheduleView::content() const { return canvas_; }

// Looks the theme up through the widget tree while no scope is held, as before attachScopes has
// found one.
const Theme& ScheduleView::theme() const {
  return themeScope_ ? themeScope_->theme() : ThemeScope::of(this);
}

WeatherSource* ScheduleView::weather() const { return weatherScope_; }

ScheduleSettingsSnapshot ScheduleView::takeSettingsSnapshot() const {
  ScheduleSettingsSnapshot s;
  const SettingsController* settings = settingsScope_;
  if (!settings) {
    // The preferences' defaults where no settings are in scope.
    s.oneFingerScroll = config_.touch;
    return s;
  }
  // One-finger scroll and chain drags need touch: without it both are off, whatever the settings
  // say.
  s.oneFingerScroll = config_.touch && settings->oneFingerScroll();
  s.chainDragMode = config_.touch && settings->chainDragMode();
  s.chainMinGap = settings->chainMinGap();
  s.dropToBin = settings->dropSchedulingAssignsDay();
  s.batchLinks = settings->batchLinksEnabled();
  return s;
}

// queryDays and the layout compare this counter to tell whether their last answer still holds. The
// column images are not cleared here.
void ScheduleView::bumpDataGen() {
  ++dataGen_;
  tileCache_.clear();
}

// update() only schedules a paint, so several changes in a row end in a single repaint.
void ScheduleView::refresh() {
  bumpDataGen();
  canvas_->update();
  fitHeader();
  header_->update();
}

// A drag preview changes only the events it names: the day query runs
// again, but the tile texts of the others and the column images whose
// events are unchanged are kept, and only the columns that show or will
// show a previewed event are painted again. A preview that begins or ends
// repaints everything: the batch links hide or come back.
void ScheduleView::onDragPreviewChanged() {
  // Collects each event with a new start or a new length; one that has both counts once.
  QSet<QString> ids;
  const auto& preview = app_.dragPreview().value();
  if (preview) {
    for (auto it = preview->starts.cbegin(); it != preview->starts.cend(); ++it)
      ids.insert(it.key());
    for (auto it = preview->durations.cbegin(); it != preview->durations.cend(); ++it)
      ids.insert(it.key());
  }
  std::optional<QRect> dirty;
  // Needs a preview before and after, and known column widths; otherwise the whole canvas is
  // repainted. Both id sets count: going from a and b to b and c must also wipe a's previewed
  // place.
  if (!ids.isEmpty() && !previewIds_.isEmpty() && !geo_.colWidths.isEmpty())
    dirty = previewDirtyRect(previewIds_ + ids);
  // The events of the last preview lose their texts too, since one that has left the preview shows
  // its stored times again.
  for (const QString& id : std::as_const(previewIds_)) tileCache_.remove(id);
  for (const QString& id : std::as_const(ids)) tileCache_.remove(id);
  previewIds_ = std::move(ids);
  // dataGen_ stays as it is, which lets queryDays patch its last answer instead of asking the
  // store again.
  ++previewGen_;
  if (dirty)
    canvas_->update(*dirty);
  else
    canvas_->update();
}

// Overscan columns count as well: three days with an overscan of 1 are searched from -1 to 3. It
// must run before the next build, while the layout still holds the events as they were last drawn.
QRect ScheduleView::previewDirtyRect(const QSet<QString>& ids) const {
  const int o = geo_.ov();
  const int n = geo_.columnCount();
  QSet<int> columns;
  // Where the events are drawn now.
  for (int j = -o; j < n + o; ++j)
    for (const auto& e : eventsOfColumn(j))
      if (ids.contains(e->id)) columns.insert(j);
  // Where the preview puts them.
  const auto& preview = app_.dragPreview().value();
  for (const QString& id : ids) {
    const auto event = app_.eventById(id);
    if (!event) continue;
    const DateTime start = preview ? preview->starts.value(id, event->start) : event->start;
    const DateTime day = geo_.logical(start);
    for (int j = -o; j < n + o; ++j)
      if (sameDay(geo_.dateOfCol(j), day)) columns.insert(j);
  }
  // The areas are united into one rectangle, so touching columns 0 and 4 repaints those between
  // them too. Each column gets 10 pixels more on either side, hence the 20 on its width.
  QRect dirty;
  // A tile may run past midnight or be held wider than its column: the
  // next column shows that part.
  for (const int j : std::as_const(columns))
    for (const int k : {j, j + 1})
      if (k >= -o && k < n + o)
        dirty |= layerDirtyRect(
            QRectF(geo_.colLeftX(k) - 10, 0, geo_.colWX(k) + 20, geo_.contentHeight()));
  return dirty;
}

// A layer has one painter, and a new one replaces the last. Layer::Count only sizes the array and
// must not be passed.
void ScheduleView::setLayerPainter(Layer layer, LayerPainter painter) {
  layers_[static_cast<size_t>(layer)] = std::move(painter);
  canvas_->update();
}

// The old config is kept aside to find out what changed. The old overscan has to be read before
// the geometry takes the new values, or the strip's test below would compare it with itself.
void ScheduleView::setConfig(ScheduleViewConfig next) {
  Q_ASSERT(!next.days.isEmpty());
  const ScheduleViewConfig old = std::move(config_);
  const int oldOv = geo_.ov();
  config_ = std::move(next);
  // The hour height and a slide to as many other days are not listed, so the tile texts survive
  // both.
  if (old.days.size() != config_.days.size() || old.overscanDays != config_.overscanDays ||
      old.columnFractions != config_.columnFractions || old.touch != config_.touch ||
      old.compactTiles != config_.compactTiles || old.dayStartMinutes != config_.dayStartMinutes ||
      old.showDayHeaders != config_.showDayHeaders)
    bumpDataGen();
  geo_.days = config_.days;
  geo_.dayStartMinutes = config_.dayStartMinutes;
  geo_.columnFractions = config_.columnFractions;
  geo_.panned = !config_.panOffset.isNull();
  geo_.overscanDays = config_.overscanDays;
  if (old.panOffset != config_.panOffset && config_.panOffset)
    connect(config_.panOffset, &PanOffset::changed, this, &ScheduleView::followPan);

  if (old.hourHeight > 0 && old.hourHeight != config_.hourHeight) {
    QScrollBar* bar = scroll_->verticalScrollBar();
    // Read before the content shrinks and clamps it.
    const int p = bar->value();
    geo_.hourHeight = config_.hourHeight;
    canvas_->setFixedHeight(static_cast<int>(std::ceil(geo_.contentHeight())));
    // Scaling keeps the same time at the top edge: going from 80 to 100 pixels an hour moves an
    // offset of 400 to 500. The test for a positive old height guards this division.
    const int scaled = static_cast<int>(std::max(0.0, config_.hourHeight / old.hourHeight * p));
    if (scaled != p) {
      const QSignalBlocker quiet(bar);
      // Should the bar's present range cut the value short, applyPendingOffset sets it again at
      // the next range change.
      pendingOffset_ = scaled;
      bar->setValue(scaled);
    }
  }
  header_->setVisible(config_.showDayHeaders);
  fitHeader();
  // Only a change of columns asks the model again: the bins bar changes the
  // hour height on every frame of its drag.
  if (old.days != config_.days || old.columnFractions != config_.columnFractions ||
      oldOv != geo_.ov())
    strip_->setColumns(config_.days, config_.columnFractions, geo_.ov());
  strip_->setVisible(config_.showDayHeaders);
  strip_->setShift(panValue());
  // The scroll waits for the event loop, so the new geometry can be laid out first. A focus time
  // equal to the last one does not scroll again, and a day that is not shown gives no minute to
  // scroll to.
  if (config_.focusTime && config_.focusTime != old.focusTime)
    QTimer::singleShot(0, this, [this] {
      if (const auto m = focusWinMinutes()) scrollToWinMinutes(*m);
    });
  updateJumpButton();
  canvas_->update();
  header_->update();
}

// Runs at each step of a slide, so it only repaints and shifts, and the cached texts stay.
void ScheduleView::followPan() {
  canvas_->update();
  header_->update();
  strip_->setShift(panValue());
}

// An offset of 900 with a maximum of 720 lands on 720. It is used once: kept any longer, it would
// pull the user back at every later range change.
void ScheduleView::applyPendingOffset() {
  if (!pendingOffset_) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  if (bar->maximum() <= 0) return;
  bar->setValue(static_cast<int>(std::min<double>(*pendingOffset_, bar->maximum())));
  pendingOffset_.reset();
}

void ScheduleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeButtons();
  fitHeader();
}

// The buttons stack upward from the bottom right corner. The jump button keeps its higher place
// even while the new-event button is hidden, and raise() puts both above the grid.
void ScheduleView::placeButtons() {
  const int right = width() - tokens::kSpaceXl;
  int bottom = height() - tokens::kSpaceXl;
  newEventButton_->move(right - tokens::kIconButton, bottom - tokens::kIconButton);
  newEventButton_->setVisible(
      isSignalConnected(QMetaMethod::fromSignal(&ScheduleView::newEventRequested)));
  bottom -= tokens::kIconButton + tokens::kSpaceLg;
  jumpButton_->move(right - tokens::kIconButton, bottom - tokens::kIconButton);
  newEventButton_->raise();
  jumpButton_->raise();
}

// Stays hidden without touch or without a host callback. Otherwise it hides only when today has a
// column and the now line is in view; either alone is not enough.
void ScheduleView::updateJumpButton() {
  const bool wanted = config_.touch && static_cast<bool>(config_.onJumpToToday);
  const bool todayShown = geo_.indexOfDay(geo_.logical(Clock::now())) >= 0;
  jumpButton_->setVisible(wanted && !(todayShown && nowLineVisible()));
}

// Tests the time of day only, not whether today is shown. With an offset of 400 and a viewport of
// 600 the line has to lie between 424 and 976, so one at the very edge counts as out of view.
bool ScheduleView::nowLineVisible() const {
  const QScrollBar* bar = scroll_->verticalScrollBar();
  const double y = geo_.minutesToY(geo_.winMinutes(Clock::now()));
  const double p = bar->value();
  return p + 24 <= y && y <= p + scroll_->viewport()->height() - 24;
}

void ScheduleView::scrollToWinMinutes(int minutes) {
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Puts the minute a third of the way down: at y 900 in a viewport of 600 the target is 700, held
  // within the bar's range.
  const double target = std::clamp(geo_.minutesToY(minutes) - scroll_->viewport()->height() / 3.0,
                                   0.0, double(bar->maximum()));
  // A waiting offset would otherwise override this scroll at the next range change.
  pendingOffset_.reset();
  scrollAnimation_->stop();
  scrollAnimation_->setStartValue(bar->value());
  scrollAnimation_->setEndValue(static_cast<int>(std::round(target)));
  scrollAnimation_->start();
}

void ScheduleView::scrollToNow() { scrollToWinMinutes(geo_.winMinutes(Clock::now())); }

void ScheduleView::onJumpPressed() {
  if (geo_.indexOfDay(geo_.logical(Clock::now())) >= 0) {
    scrollToNow();
    return;
  }
  if (config_.onJumpToToday) config_.onJumpToToday();
  // The host may have just handed in new days, so the scroll waits until the event loop runs
  // again.
  QTimer::singleShot(0, this, &ScheduleView::scrollToNow);
}

void ScheduleView::onNewEventPressed() {
  const DateTime today = geo_.logical(Clock::now());
  emit newEventRequested(geo_.indexOfDay(today) >= 0 ? today : config_.days.first());
}

// Null does nothing, so a caller may pass on a result without an event.
void ScheduleView::showMadeEvent(const std::shared_ptr<Event>& made) {
  if (!made) return;
  if (geo_.indexOfDay(geo_.logical(made->start)) >= 0)
    scrollToWinMinutes(geo_.winMinutes(made->start));
  else if (config_.onShowEvent)
    config_.onShowEvent(made);
}

// The new-event button depends on a receiver, which may connect after the last resize placed the
// buttons.
void ScheduleView::connectNotify(const QMetaMethod& signal) {
  QWidget::connectNotify(signal);
  if (signal == QMetaMethod::fromSignal(&ScheduleView::newEventRequested)) placeButtons();
}

// Ticks come every 30 seconds but repaint only when the minute has changed: after a start at
// 10:00:50, the tick at 10:01:20 repaints and the one at 10:01:50 does not.
void ScheduleView::onMinuteTick() {
  const int minute = Clock::now().toLocal().minute();
  if (minute == lastMinute_) return;
  lastMinute_ = minute;
  canvas_->update();
  header_->update();
  updateJumpButton();
}

// --- The build: columns, events per day and overlap slots.

QList<QList<std::shared_ptr<Event>>> ScheduleView::queryDays(const QList<DateTime>& days) {
  const auto& preview = app_.dragPreview().value();
  // patchLengths stands last because it changes the stored answer, which is right only if the
  // data, the days and the day start still match. Without a preview the store is always asked.
  if (preview && lastQuery_ && lastQuery_->dataGen == dataGen_ && lastQuery_->days == days &&
      lastQuery_->dayStart == config_.dayStartMinutes && patchLengths(*preview))
    return lastQuery_->lists;
  lastQuery_ = DayQuery{dataGen_, days, config_.dayStartMinutes, preview.value_or(DragPreview{}),
                        app_.previewedEventsForDays(days, config_.dayStartMinutes)};
  return lastQuery_->lists;
}

// A drag step that changes only lengths leaves every event on its day and
// in its place: the last answer takes the new copies of those events,
// without a walk over the store.
bool ScheduleView::patchLengths(const DragPreview& preview) {
  // Needs a stored query, which queryDays checks first. When there is no patch to make, false
  // leaves that query untouched and queryDays asks the store.
  DayQuery& last = *lastQuery_;
  const auto fresh = app_.relengthened(last.preview);
  if (!fresh) return false;
  // An event that stands in several days' lists is replaced in each; the others keep their
  // pointers.
  for (auto& list : last.lists)
    for (auto& event : list)
      if (const auto it = fresh->constFind(event->id); it != fresh->cend()) event = *it;
  // The next drag step is compared with this preview, not with the one the query began with.
  last.preview = preview;
  return true;
}

void ScheduleView::buildArea(double width) {
  // Comes before the layout build, whose key includes the batch links setting.
  settings_ = takeSettingsSnapshot();
  layout_.build(width, {dataGen_, previewGen_, settings_.batchLinks, dragging_},
                [this](const QList<DateTime>& days) { return queryDays(days); });
  themeHash_ = hashScheme(theme().colors);
}

// --- The two painted widgets.

ScheduleCanvas::ScheduleCanvas(ScheduleView& view, QWidget* parent) : QWidget(parent), view_(view) {
  // Qt does not clear the background for an opaque widget, so paintContent has to cover every
  // exposed pixel, or old ones would remain.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// The view gets each event first, paints included: one it reports as taken never reaches QWidget,
// and so no paintEvent.
bool ScheduleCanvas::event(QEvent* event) {
  return view_.canvasEvent(event) || QWidget::event(event);
}

void ScheduleCanvas::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  view_.paintContent(p, event->rect(), width());
}

ScheduleHeaderRow::ScheduleHeaderRow(ScheduleView& view, QWidget* parent)
    : QWidget(parent), view_(view) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScheduleHeaderRow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  view_.paintDayHeaders(p, width());
}

// Acts on the release of the left button, and only where its x falls on a column.
void ScheduleHeaderRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !view_.config().onDayTap) return;
  if (const auto col = view_.headerColumnAt(event->position().x()))
    view_.config().onDayTap(view_.geometry().dateOfCol(*col));
}

}  // namespace lumenfold
