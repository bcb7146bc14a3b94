/*
 * Shows on one panel what runs at this moment: a single event, several side by side, or the free
 * time before the next one. Scopes found through the widget tree supply the app state and theme,
 * and until both are there rebuild() does nothing. From then on ticks, clicks and record changes
 * end in rebuild(), which works out the moment, packs what decides the widgets into a Shape, calls
 * restructure() if that differs from the last one, and then updateInPlace() for texts and times.
 * The cached event list is refreshed by recomputeEvents(), which has to run before rebuild() when
 * records, preview or day changed.
 */
#include "pages/active/current_event_panel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "models/event.h"
#include "pages/active/current_event.h"
#include "pages/active/do_now_widgets.h"
#include "pages/active/free_time.h"
#include "pages/active/now_moment.h"
#include "pages/active/quick_actions_strip.h"
#include "pages/active/view_parts.h"
#include "state/app_state/app_state.h"
#include "state/controllers/weather_source.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/weather_icons.h"

namespace lumenfold {

namespace {

constexpr int kIconGap = 3;
constexpr double kNowSpacing = 3;
constexpr int kSplitDivider = 24;
constexpr int kToggleSide = 40;
constexpr int kCompactToggleSide = 36;

QFont labelLarge(const Theme& theme) { return theme.font(theme.text.labelLarge); }

// The time left is counted from the `now` passed in, so the label goes stale unless
// updateInPlace() sets it again on each tick.
QString chipLabel(const Event& event, DateTime now) {
  return event.name + QStringLiteral(" · ") + fmtDurationShort(event.end() - now);
}

// The views of running events, one per share of the space, with a divider
// between neighbours: side by side, or stacked on a phone-sized window.
QWidget* splitContainer(bool mobile, const QList<CurrentEventView*>& views) {
  // Made without a parent; buildArea() puts it into the panel's column, which takes it over
  // together with the views inside.
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("nowSplit"));
  QBoxLayout* line = mobile ? static_cast<QBoxLayout*>(new QVBoxLayout(box))
                            : static_cast<QBoxLayout*>(new QHBoxLayout(box));
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  for (int i = 0; i < views.size(); ++i) {
    // A gutter goes before each view but the first, so three views get two gutters, 48 px in
    // total.
    if (i > 0) {
      // The hairline sits in the middle of a 24 px gutter.
      auto* gutter = new QWidget;
      QBoxLayout* inner = mobile ? static_cast<QBoxLayout*>(new QVBoxLayout(gutter))
                                 : static_cast<QBoxLayout*>(new QHBoxLayout(gutter));
      inner->setContentsMargins(0, 0, 0, 0);
      inner->addStretch(1);
      inner->addWidget(new HairlineDivider(mobile ? Qt::Horizontal : Qt::Vertical, gutter));
      inner->addStretch(1);
      if (mobile)
        gutter->setFixedHeight(kSplitDivider);
      else
        gutter->setFixedWidth(kSplitDivider);
      line->addWidget(gutter);
    }
    // The equal stretch gives the views equal claims on the space, while the gutters keep their
    // fixed size.
    line->addWidget(views[i], 1);
  }
  return box;
}

}  // namespace

// --- NowClock

NowClock::NowClock(DateTime now, QWidget* parent) : ThemedView(parent), now_(now) {
  setObjectName(QStringLiteral("nowClock"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // An explicit hide keeps the clock from appearing along with its parent; sync() shows it once
  // there is weather to show.
  hide();
}

bool NowClock::event(QEvent* event) {
  // The weather source is looked up through the parents, so the search is repeated when the clock
  // moves to another parent and when it is polished. A missing source is allowed and leaves the
  // clock hidden.
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) {
    WeatherSource* weather = Scope<WeatherSource>::maybeOf(this);
    if (rebind(weather_, weather, this) && weather) {
      connect(weather, &WeatherSource::changed, this, &NowClock::sync);
    }
    sync();
  }
  // sizeHint() is measured with the theme's label font and the size policy is fixed, so the layout
  // has to ask again after a style or font change.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) updateGeometry();
  return ThemedView::event(event);
}

void NowClock::setNow(DateTime now) {
  now_ = now;
  sync();
}

// Empty when there is no weather source or it has nothing for this hour. The time is dropped along
// with the temperature, which is what hides the whole row.
std::optional<NowClock::Look> NowClock::look() const {
  if (!weather_) return std::nullopt;
  const std::optional<HourWeather> hour = weather_->at(now_);
  if (!hour) return std::nullopt;
  return Look{.time = fmtTime(now_), .temperature = weather_->formatTemp(hour->tempC),
              .code = hour->code};
}

void NowClock::sync() {
  const std::optional<Look> look = this->look();
  // setNow() arrives every second, but the work below is done only when a text, the icon code or
  // the presence of weather differs.
  if (look == shown_) return;
  // A new weather code alone swaps an icon of the same size, so it needs a repaint but no new
  // layout. The two emptiness tests must stay first, since the comparisons after them dereference
  // both values.
  const bool resized = !shown_ || !look || shown_->time != look->time ||
                       shown_->temperature != look->temperature;
  shown_ = look;
  setVisible(shown_.has_value());
  if (resized) updateGeometry();
  update();
}

QString NowClock::timeText() const { return shown_ ? shown_->time : QString(); }

QString NowClock::temperatureText() const { return shown_ ? shown_->temperature : QString(); }

QSize NowClock::sizeHint() const {
  if (!shown_) return {0, 0};
  const QFontMetrics m(labelLarge(theme()));
  // This sum has to match the steps of `x` in paintEvent(): time, gap, icon, small gap,
  // temperature. If one changes without the other, the temperature is cut off or leaves a hole.
  const int w = m.horizontalAdvance(shown_->time) + tokens::kSpaceMd + tokens::kIconSm + kIconGap +
                m.horizontalAdvance(shown_->temperature);
  return {w, std::max(m.height(), tokens::kIconSm)};
}

void NowClock::paintEvent(QPaintEvent*) {
  if (!shown_) return;
  const Theme& t = theme();
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  QPainter p(this);
  p.setFont(labelLarge(t));
  p.setPen(muted);
  const QFontMetrics m(p.font());
  double x = 0;
  const QRectF line(0, 0, width(), height());
  p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shown_->time);
  // From here `x` is the left edge of the next piece; the icon and then the temperature are placed
  // by it.
  x += m.horizontalAdvance(shown_->time) + tokens::kSpaceMd;
  paintWeatherIcon(p,
                   QRectF(x, (height() - tokens::kIconSm) / 2.0, tokens::kIconSm, tokens::kIconSm),
                   weatherIconFor(shown_->code), muted);
  x += tokens::kIconSm + kIconGap;
  p.drawText(line.adjusted(x, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shown_->temperature);
}

// --- TonalIconButton

TonalIconButton::TonalIconButton(Glyph glyph, const QString& tip, int side, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), side_(side) {
  setToolTip(tip);
  // The button paints an icon and no text, so the tip also serves as its name for screen readers.
  setAccessibleName(tip);
  setCursor(Qt::PointingHandCursor);
  setFixedSize(side, side);
}

void TonalIconButton::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  // A toggle that is off steps back; a selected toggle or a plain button
  // wears the tonal container.
  const bool strong = !isCheckable() || isChecked();
  const QColor fill = t.color(strong ? t.colors.secondaryContainer : t.colors.surfaceContainerHighest);
  const QColor ink = t.color(strong ? t.colors.onSecondaryContainer : t.colors.onSurfaceVariant);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawEllipse(QRectF(rect()));
  // A translucent layer of the icon's colour marks interaction: 12 % while pressed, 8 % for hover
  // or focus. Pressed wins when several hold.
  if (isDown() || underMouse() || hasFocus()) {
    QColor layer = ink;
    layer.setAlphaF(isDown() ? 0.12 : 0.08);
    p.setBrush(layer);
    p.drawEllipse(QRectF(rect()));
  }
  // Integer arithmetic: a side of 40 gives a 24 px icon at offset 8, a side of 36 gives 21 px at
  // offset 7, with the odd pixel left at the right and bottom.
  const int icon = side_ * 3 / 5;
  p.drawPixmap(QPoint((side_ - icon) / 2, (side_ - icon) / 2),
               glyphIcon(glyph_, ink, icon).pixmap(icon, icon, QIcon::Normal, QIcon::On));
}

void TonalIconButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // The hover layer is read from underMouse() at paint time, so entering and leaving both have to
  // ask for a repaint.
  update();
}

void TonalIconButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  update();
}

// --- RunningEventChip

RunningEventChip::RunningEventChip(QString eventId, QWidget* parent)
    : Chip(Look{.checkWhenSelected = true, .maxLabelWidth = kMaxWidth}, parent),
      eventId_(std::move(eventId)) {
  // Reads the member, because the `eventId` argument has already been moved from.
  setObjectName(QStringLiteral("runningChip-") + eventId_);
}

void RunningEventChip::setLabel(const QString& label) {
  Look next = look();
  next.label = label;
  // The chip's label is limited to kMaxWidth, so the tooltip carries the full text.
  setToolTip(label);
  setLook(std::move(next));
}

void RunningEventChip::setSelected(bool selected) {
  Look next = look();
  next.selected = selected;
  setLook(std::move(next));
}

// --- CurrentEventPanel

CurrentEventPanel::CurrentEventPanel(QWidget* parent)
    : QWidget(parent), body_(new QWidget), quick_(new QuickActionsStrip) {
  setObjectName(QStringLiteral("currentEventPanel"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  body_->setObjectName(QStringLiteral("nowPanelBody"));
  column_ = new QVBoxLayout(body_);
  column_->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
  column_->setSpacing(0);
  // The body takes the spare height, which keeps the quick actions at the bottom edge.
  outer->addWidget(body_, 1);
  outer->addWidget(quick_);
  ticker_.setInterval(kTickInterval);
  connect(&ticker_, &QTimer::timeout, this, &CurrentEventPanel::tick);
  // The ticker starts before any scope is known; tick() returns at once until attachScopes() has
  // set app_.
  ticker_.start();
}

CurrentEventPanel::~CurrentEventPanel() {
  // Nothing the panel published outlives it.
  ticker_.stop();
}

bool CurrentEventPanel::event(QEvent* event) {
  // On a parent change the panel may still be in a tree without its scopes, so the lookup may fail
  // quietly. By the time it is polished they are required.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void CurrentEventPanel::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (!app || !themes) return;
  if (rebind(themes_, themes, this)) {
    connect(themes, &ThemeScope::changed, this, &CurrentEventPanel::restyle);
  }
  if (app != app_) {
    // When the panel moves to another AppState, the old one's signals are cut first; otherwise its
    // changes would go on triggering rebuilds here.
    if (app_) {
      disconnect(&app_->itemsBus(), nullptr, this, nullptr);
      disconnect(&app_->dragPreview(), nullptr, this, nullptr);
    }
    app_ = app;
    const auto later = [this] { rebuildLater_.request(); };
    connect(&app->itemsBus(), &ChangeBus::changed, this, [this] {
      // Only record changes set this flag. A drag preview requests the same rebuild without it,
      // which leaves recomputeEvents() free to take its short path.
      itemsChanged_ = true;
      rebuildLater_.request();
    });
    connect(&app->dragPreview(), &DragPreviewValue::changed, this, later);
    if (LayoutScope* layout = LayoutScope::maybeOf(this))
      connect(layout, &LayoutScope::mobileChanged, this, later);
  }
  // The cached events may come from another AppState or be absent, so attaching forces a full
  // read.
  itemsChanged_ = true;
  recomputeEvents();
  rebuild();
}

void CurrentEventPanel::recomputeEvents() {
  if (!app_) return;
  const DateTime today = logicalToday(app_->dayStartMinutes());
  // With the same records and the same day only the drag preview can have changed. If
  // relengthened() can supply the new copies, they replace the cached events with the same id, and
  // the list keeps its order and members. Without a result the full read below runs.
  if (!itemsChanged_ && today == eventsDay_) {
    if (const auto fresh = app_->relengthened(eventsPreview_)) {
      for (auto& event : events_)
        if (const auto it = fresh->constFind(event->id); it != fresh->cend()) event = *it;
      // The next short path compares against the preview these copies were made under, so it is
      // stored here as well as after a full read.
      eventsPreview_ = app_->dragPreview().value().value_or(DragPreview{});
      return;
    }
  }
  itemsChanged_ = false;
  eventsDay_ = today;
  eventsPreview_ = app_->dragPreview().value().value_or(DragPreview{});
  events_ = nowPanelEvents(*app_);
}

void CurrentEventPanel::tick() {
  if (!app_) return;
  // The day check alone is enough to force a full read, as recomputeEvents() makes the same
  // comparison. On other ticks the cached list is reused.
  if (logicalToday(app_->dayStartMinutes()) != eventsDay_) recomputeEvents();
  rebuild();
}

void CurrentEventPanel::rebuild() {
  if (!app_ || !themes_) return;
  // The time is read once per pass, so the chips, views and clocks built or updated in it agree
  // with each other.
  now_ = Clock::now();
  const NowMoment moment = nowMoment(events_, now_, focusedId_);
  // Done before any view is built or refreshed, because the free time view is handed `dismissed_`.
  // The returned flag is the input of the next pass.
  hadActive_ = forgetDismissalsAfterRun(hadActive_, moment, dismissed_);
  current_ = moment.current;
  next_ = moment.next;
  running_ = moment.running;

  Shape shape;
  for (const std::shared_ptr<Event>& event : running_) shape.running.append(event->id);
  // `split_` is the user's choice, `shape.split` what can be shown. With the choice on and two
  // events running the area is split; when one ends it falls back to single, and it splits again
  // by itself when another starts.
  shape.split = split_ && running_.size() >= 2;
  shape.area = shape.split ? Area::split : current_ ? Area::single : Area::free;
  if (current_) shape.current = current_->id;
  // The do-now row needs a current or a next event; with neither, buildDoNow() takes it away.
  shape.doNow = current_ || next_;
  shape.mode = mode_;
  shape.mobile = LayoutScope::of(this);
  if (!shape_ || *shape_ != shape) restructure(shape);
  updateInPlace();
}

void CurrentEventPanel::restructure(const Shape& shape) {
  const std::optional<Shape> old = shape_;
  // Stored before building, with the former shape kept in `old` to decide whether the area may
  // stay.
  shape_ = shape;
  buildHeader(shape);
  // Keeping the area preserves what is being typed in it. If event B starts while A is shown alone
  // and A stays current, the header is rebuilt but A's view remains. Free time can stay because
  // refresh() updates it. A split view also depends on the list of running events and on the
  // mobile flag, which sets its direction.
  const bool keepArea = old && old->area == shape.area &&
                        (shape.area == Area::free ||
                         (shape.area == Area::single && old->current == shape.current) ||
                         (shape.area == Area::split && old->running == shape.running &&
                          old->mobile == shape.mobile));
  if (!keepArea) buildArea(shape);
  buildDoNow(shape);

  if (shape.area == Area::free) {
    if (!overlay_) {
      overlay_ = new NowClock(now_, body_);
      overlay_->setObjectName(QStringLiteral("nowOverlayClock"));
    }
    // An area built just now is a later sibling in the body and would cover the clock without
    // this.
    overlay_->raise();
  } else if (overlay_) {
    retireWidget(overlay_);
    overlay_ = nullptr;
  }
  placeOverlay();
}

void CurrentEventPanel::buildHeader(const Shape& shape) {
  // The header is rebuilt on every change of shape, and the pointers into it are cleared with it
  // so that updateInPlace() does not reach retired chips.
  retireWidget(header_);
  header_ = nullptr;
  chips_.clear();
  splitToggle_ = nullptr;
  if (shape.running.size() < 2) return;

  // In place before its children come, so that they find their scopes.
  header_ = new QWidget;
  header_->setObjectName(QStringLiteral("nowHeader"));
  column_->insertWidget(0, header_);
  auto* column = new QVBoxLayout(header_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  auto* now = new QLabel(QStringLiteral("NOW"));
  now->setObjectName(QStringLiteral("nowTitle"));
  row->addWidget(now);
  row->addStretch(1);
  row->addWidget(new NowClock(now_), 0, Qt::AlignVCenter);
  column->addLayout(row);
  column->addSpacing(8);

  auto* bar = new QHBoxLayout;
  bar->setSpacing(0);
  splitToggle_ = new TonalIconButton(Glyph::splitscreen,
                                     shape.split ? QStringLiteral("One event")
                                                 : QStringLiteral("Split screen"),
                                     kCompactToggleSide);
  splitToggle_->setObjectName(QStringLiteral("splitToggle"));
  splitToggle_->setCheckable(true);
  splitToggle_->setChecked(shape.split);
  // The rebuild started here retires this very button while its signal is still being delivered,
  // so the old header must not be destroyed on the spot.
  connect(splitToggle_, &QAbstractButton::clicked, this, [this] {
    split_ = !split_;
    rebuild();
  });
  bar->addWidget(splitToggle_);
  bar->addSpacing(8);

  auto* scroll = new QScrollArea(header_);
  scroll->setObjectName(QStringLiteral("runningChips"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Room under the chips for the scroll bar of a row that overflows.
  scroll->setFixedHeight(Chip::kHeight + scroll->horizontalScrollBar()->sizeHint().height());
  scroll->viewport()->setAutoFillBackground(false);
  auto* host = new QWidget;
  host->setAutoFillBackground(false);
  scroll->setWidget(host);
  auto* chips = new QHBoxLayout(host);
  chips->setContentsMargins(0, 0, 0, 0);
  chips->setSpacing(0);
  // Chips are created without a label; updateInPlace() fills it in later in the same rebuild().
  for (const std::shared_ptr<Event>& event : running_) {
    auto* chip = new RunningEventChip(event->id, host);
    // In split view no chip is selected, since the events are shown together.
    chip->setSelected(!shape.split && event->id == shape.current);
    // The id is captured by value because the rebuild retires the chip. Picking an event also
    // leaves split view, and nowMoment() takes the id as the event to focus.
    connect(chip, &Chip::pressed, this, [this, id = event->id] {
      split_ = false;
      focusedId_ = id;
      rebuild();
    });
    chips->addWidget(chip, 0, Qt::AlignTop);
    chips->addSpacing(tokens::kSpaceMd);
    chips_.append(chip);
  }
  chips->addStretch(1);
  bar->addWidget(scroll, 1);
  column->addLayout(bar);
  column->addSpacing(12);
  // The new title has no font or colour yet, and no theme change may come to bring them.
  restyle();
}

void CurrentEventPanel::buildArea(const Shape& shape) {
  // The views are children of the area and go with it, so the pointers to them are reset before a
  // new one is chosen.
  retireWidget(area_);
  area_ = nullptr;
  single_ = nullptr;
  free_ = nullptr;
  splitViews_.clear();

  if (shape.area == Area::split) {
    for (const std::shared_ptr<Event>& event : running_)
      splitViews_.append(new CurrentEventView(event, now_, false, nullptr));
    area_ = splitContainer(shape.mobile, splitViews_);
  } else if (shape.area == Area::single) {
    // Alone, the view shows its own "NOW" row with a clock at its end; with two or more running
    // the panel's header does that.
    single_ = new CurrentEventView(current_, now_, shape.running.size() < 2, new NowClock(now_));
    area_ = single_;
  } else {
    free_ = new FreeTimeView(next_, now_, dismissed_,
                             [this](const QString& id) { dismiss(id); });
    area_ = free_;
  }
  // The area belongs directly below the header, at index 1 when there is one and at 0 otherwise.
  // Its stretch takes the height that the other rows leave.
  column_->insertWidget(header_ ? 1 : 0, area_, 1);
}

void CurrentEventPanel::buildDoNow(const Shape& shape) {
  // `mode_` is left as it is, so a Pomodoro that was open comes back as a new widget when the row
  // returns.
  if (!shape.doNow) {
    retireWidget(doNow_);
    doNow_ = nullptr;
    pomodoro_ = nullptr;
    pomodoroToggle_ = newTask_ = nullptr;
    return;
  }
  // The row is built once and kept across other changes of shape, so a Pomodoro widget in it
  // survives a new header or area.
  if (!doNow_) {
    doNow_ = new QWidget;
    doNow_->setObjectName(QStringLiteral("doNowRow"));
    auto* column = new QVBoxLayout(doNow_);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    pomodoroToggle_ =
        new TonalIconButton(Glyph::timerOutlined, QStringLiteral("Pomodoro timer"), kToggleSide);
    pomodoroToggle_->setObjectName(QStringLiteral("pomodoroToggle"));
    pomodoroToggle_->setCheckable(true);
    connect(pomodoroToggle_, &QAbstractButton::clicked, this, [this] {
      mode_ = mode_ == Mode::pomodoro ? Mode::none : Mode::pomodoro;
      rebuild();
    });
    row->addWidget(pomodoroToggle_);
    // The quick task dialog comes with the task dialogs; until then the
    // row offers only what works.
    if (offersEditor(this, EditorIntents::Kind::quickBacklogTask)) {
      row->addSpacing(tokens::kSpaceXl);
      newTask_ = new TonalIconButton(Glyph::playlistAdd, QStringLiteral("New task"), kToggleSide);
      newTask_->setObjectName(QStringLiteral("newTaskButton"));
      connect(newTask_, &QAbstractButton::clicked, this, [this] {
        openQuickBacklogTaskDialog(this);
      });
      row->addWidget(newTask_);
    }
    row->addStretch(1);
    column->addLayout(row);
    column_->addWidget(doNow_);
  }
  // The mode decides the toggle's state, also after the row was built anew. setChecked() does not
  // emit clicked(), so this cannot flip the mode back.
  pomodoroToggle_->setChecked(shape.mode == Mode::pomodoro);
  auto* column = static_cast<QVBoxLayout*>(doNow_->layout());
  if (shape.mode == Mode::pomodoro && !pomodoro_) {
    pomodoro_ = new PomodoroWidget;
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("pomodoroBox"));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 8);
    inner->addWidget(pomodoro_);
    // Index 0 puts the timer above the row of buttons.
    column->insertWidget(0, box);
  } else if (shape.mode != Mode::pomodoro && pomodoro_) {
    // The surrounding box is retired, not just the timer, or its 8 px bottom margin would stay
    // behind.
    retireWidget(pomodoro_->parentWidget());
    pomodoro_ = nullptr;
  }
}

void CurrentEventPanel::updateInPlace() {
  for (RunningEventChip* chip : chips_)
    for (const std::shared_ptr<Event>& event : running_)
      if (event->id == chip->eventId()) chip->setLabel(chipLabel(*event, now_));
  if (single_) {
    // With others running the panel's own header shows "NOW".
    single_->setShowHeader(running_.size() < 2);
    // Compares pointers, not ids: a changed or previewed event arrives as a new object with the
    // same id, and the view takes it over without being rebuilt.
    if (single_->currentEvent() != current_) single_->setEvent(current_);
    single_->setNow(now_);
  }
  // Views are matched to events by id, since the objects in `running_` may have been replaced
  // since the views were built.
  for (CurrentEventView* view : splitViews_)
    for (const std::shared_ptr<Event>& event : running_)
      if (event->id == view->currentEvent()->id) {
        if (view->currentEvent() != event) view->setEvent(event);
        view->setNow(now_);
      }
  if (free_) free_->refresh(next_, now_, dismissed_);
  // Finds the clocks wherever they sit: in the panel's header, in the single view's "NOW" row or
  // over the free time.
  for (NowClock* clock : findChildren<NowClock*>()) clock->setNow(now_);
  // A new time or temperature can change the overlay's width, and no layout moves it.
  placeOverlay();
}

void CurrentEventPanel::dismiss(const QString& taskId) {
  dismissed_.insert(taskId);
  // Dismissals are not part of the Shape, so this normally rebuilds no views; updateInPlace()
  // passes the larger set to the free time view.
  rebuild();
}

void CurrentEventPanel::placeOverlay() {
  if (!overlay_) return;
  const QSize size = overlay_->sizeHint();
  // Keeps the clock in the top right corner inside the padding: with a body 400 wide and a clock
  // 90 wide, x is 400 - 28 - 90 = 282 and y is 28.
  overlay_->setGeometry(body_->width() - kPadding - size.width(), kPadding, size.width(),
                        size.height());
}

void CurrentEventPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeOverlay();
}

// Presses that no view below took end here: they take the focus off a field.
void CurrentEventPanel::mousePressEvent(QMouseEvent* event) {
  // Focus outside the panel is left alone.
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
    focus->clearFocus();
  QWidget::mousePressEvent(event);
}

void CurrentEventPanel::restyle() {
  // The title is the one thing styled here, and it exists only while two or more events run.
  if (!themes_ || !header_) return;
  const Theme& theme = themes_->theme();
  if (auto* now = header_->findChild<QLabel*>(QStringLiteral("nowTitle"))) {
    QFont font = labelLarge(theme);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kNowSpacing);
    styleLabel(now, font, theme.color(theme.colors.primary));
  }
}

}  // namespace lumenfold
