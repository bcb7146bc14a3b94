/*
 * Builds a panel of time statistics: range buttons, a date label, two donuts, label bars and a
 * history search in one scrolling column. The constructor lays out the widgets empty; attach()
 * later finds the theme, layout and app state among the ancestors, fills the search box and starts
 * the first full build. buildBody() reads the time entries of the current range once and feeds the
 * charts from them, so handlers change a field first and then call it. Data changes go through
 * scheduleRebuild(), which merges bursts and waits while the panel is hidden. Chart taps travel
 * the other way, through seed() and putFilters() into the search.
 */
#include "pages/reflection/analytics_panel.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>

#include "pages/active/view_parts.h"
#include "pages/reflection/search_panel.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/charts/bar_chart.h"
#include "widgets/charts/chart_theme.h"
#include "widgets/charts/donut_chart.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_dialogs.h"

namespace lumenfold {

namespace {

constexpr int kInset = 20;
constexpr int kRowGap = 10;
constexpr double kMaxDonut = 190;
constexpr int kBarHeight = 170;
// The line is drawn in the middle of this height, so the rest of it serves as the gap above and
// below.
constexpr int kDividerHeight = 32;
constexpr int kMinSearchHeight = 440;

// showChoices() uses the enum value as an index into the buttons made from this table, so the
// order here must match the order of ChartRange.
constexpr std::array<std::pair<ChartRange, const char*>, 4> kRanges{{{ChartRange::day, "Day"},
                                                                    {ChartRange::week, "Week"},
                                                                    {ChartRange::month, "Month"},
                                                                    {ChartRange::year, "Year"}}};

DateTime midnight(CalendarDay day) { return day.toLocalMidnight(); }

// The constructor and setDay() both use this, so setDay() can tell by plain equality whether the
// search is still on the panel's day.
DateRange dayRange(CalendarDay day) { return rangeFor(ChartRange::day, midnight(day)); }

OrderedIdSet idSet(const QString& id) {
  OrderedIdSet set;
  set.insert(id);
  return set;
}

// Uses rgba() rather than rgb() so that a translucent colour keeps its alpha.
Argb argbOf(const QColor& color) { return Argb(color.rgba()); }

// Text segments show their choice by their fill alone.
void showChoice(std::initializer_list<QToolButton*> segments, const QToolButton* chosen) {
  // Checking a button from code emits toggled but not clicked. The segments' handlers listen to
  // clicked, so this can run inside a rebuild without starting another one.
  for (QToolButton* segment : segments) {
    segment->setChecked(segment == chosen);
    paintSelected(segment, segment == chosen);
  }
}

// The range's name in the title style on a rounded tap area.
class RangeLabel : public QAbstractButton {
 public:
  explicit RangeLabel(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    // With an ignored width the layout hands the label whatever room is left in the row, however
    // long its text is.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Makes Qt repaint the label when the pointer enters or leaves, which the hover fill in
    // paintEvent() depends on.
    setAttribute(Qt::WA_Hover);
  }
  // Text sizes are fractional and are rounded up, so that the last glyph still fits: an advance of
  // 100.2 asks for 101 plus the padding on both sides.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(font());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + 2 * tokens::kSpaceSm,
            int(std::ceil(metrics.height())) + 2 * tokens::kSpaceXs};
  }
  // A zero minimum width lets a narrow panel squeeze the label, and paintEvent() then shortens the
  // text with an ellipsis.
  QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    if (underMouse() || isDown()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(palette().color(QPalette::WindowText),
                           isDown() ? kPressedLayer : kHoverLayer));
      p.drawRoundedRect(box, tokens::kRadiusSm, tokens::kRadiusSm);
    }
    p.setPen(palette().color(QPalette::WindowText));
    const QRectF line = box.adjusted(tokens::kSpaceSm, 0, -tokens::kSpaceSm, 0);
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, line.width()));
  }

 private:
};

// The over-capacity note's rounded background.
class NoteBox : public QWidget {
 public:
  using QWidget::QWidget;
  // Written by restyle(), which holds the theme; the box itself looks nothing up.
  QColor fill;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), tokens::kRadiusSm, tokens::kRadiusSm);
  }
};

// A titled donut with its legend; the donut is as wide as the column, at
// most 190 px.
class DonutColumn : public QWidget {
 public:
  // Adding the widgets to the layout makes this column their parent. buildBody() relies on that
  // when it casts a legend's parent back to DonutColumn.
  DonutColumn(QLabel* title, DonutChart* donut, DonutLegend* legend, QWidget* parent = nullptr)
      : QWidget(parent), title_(title), donut_(donut), legend_(legend) {
    QVBoxLayout* column = bareColumn(this);
    column->addWidget(title);
    column->addSpacing(tokens::kSpaceXs);
    column->addWidget(donut, 0, Qt::AlignHCenter);
    column->addSpacing(tokens::kSpaceMd);
    column->addWidget(legend);
    // Top-aligned beside a taller neighbour.
    column->addStretch(1);
  }

  // Narrower than the donut's size shrinks the donut with it.
  QSize minimumSizeHint() const override { return {0, minimumHeight()}; }

  // Sizes the donut to the width and asks for the height that the legend,
  // wrapped to it, needs.
  void fit() {
    // The donut widget may be wider than its ring, and that surplus has to fit in the column too.
    // With a surplus of 10, a 150 px column leaves 140 for the ring, a 300 px one gives 290, cut
    // to 190, and a 5 px one gives -5, raised to 0.
    const double room = width() - (donut_->width() - donut_->chartSize());
    donut_->setChartSize(std::clamp<double>(room, 0, kMaxDonut));
    const int legend = legend_->heightForWidth(width());
    legend_->setMinimumHeight(legend);
    // Adds up the same parts and gaps that the constructor put in the column. A gap changed there
    // must change here too, or the legend is cut off or left with spare room.
    setMinimumHeight(title_->sizeHint().height() + tokens::kSpaceXs + donut_->height() +
                     tokens::kSpaceMd + legend);
  }

 protected:
  // The legend wraps differently at each width, so the heights are worked out again on every
  // resize.
  void resizeEvent(QResizeEvent* event) override {
    fit();
    QWidget::resizeEvent(event);
  }

 private:
  QLabel* title_;
  DonutChart* donut_;
  DonutLegend* legend_;
};

QLabel* plainLabel(const QString& text = QString()) {
  auto* label = new QLabel(text);
  // Keeps Qt from guessing that a text containing markup is rich text; it is shown as typed.
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

AnalyticsPanel::AnalyticsPanel(CalendarDay day, std::function<void(CalendarDay)> onDay,
                               QWidget* parent)
    : QWidget(parent), day_(day), onDay_(std::move(onDay)), rangeAnchor_(day) {
  // The search starts on the panel's own day, which is the state in which setDay() moves it along.
  filters_.dateRange = dayRange(day_);

  QVBoxLayout* outer = bareColumn(this);
  outer->setContentsMargins(kInset, kInset, kInset, kInset);

  // The range selector, in a strip that scrolls sideways when narrow.
  auto* strip = rangeStrip_ = new QScrollArea;
  strip->setObjectName(QStringLiteral("rangeStrip"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setWidgetResizable(true);
  // Both scroll bars are off, so the strip's height must fit its buttons exactly; restyle() sets
  // it once their fonts are known.
  strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* segments = new QWidget;
  QHBoxLayout* segmentRow = bareRow(segments);
  for (std::size_t i = 0; i < kRanges.size(); ++i) {
    QToolButton* segment = choiceSegment(QString::fromLatin1(kRanges[i].second), {}, segments);
    segmentRow->addWidget(segment);
    rangeSegments_[i] = segment;
    // The range is captured by value, because the loop variable is gone by the time of the click.
    connect(segment, &QToolButton::clicked, this, [this, r = kRanges[i].first] { changeRange(r); });
  }
  segmentRow->addStretch(1);
  strip->setWidget(segments);
  outer->addWidget(strip);
  outer->addSpacing(kRowGap);

  auto* controls = new QWidget;
  QHBoxLayout* controlRow = bareRow(controls, 8);
  rangeLabel_ = new RangeLabel(controls);
  rangeLabel_->setObjectName(QStringLiteral("rangeLabel"));
  // The task object is dropped at once, but the coroutine runs on by itself; pickDate() therefore
  // guards against the panel's deletion.
  connect(rangeLabel_, &QAbstractButton::clicked, this,
          [this] { [[maybe_unused]] QCoro::Task<> run = pickDate(); });
  controlRow->addWidget(rangeLabel_, 1);
  unscheduledLabel_ = plainLabel(QStringLiteral("Unscheduled"));
  controlRow->addWidget(unscheduledLabel_);
  unscheduled_ = new ToggleSwitch(controls);
  unscheduled_->setObjectName(QStringLiteral("unscheduledSwitch"));
  unscheduled_->setAccessibleName(QStringLiteral("Unscheduled"));
  // The field is stored before the rebuild. buildBody() sets the switch from that field, finds it
  // unchanged, and so no second toggled signal follows.
  connect(unscheduled_, &QAbstractButton::toggled, this, [this](bool on) {
    showUnscheduled_ = on;
    buildBody();
  });
  controlRow->addWidget(unscheduled_, 0, Qt::AlignVCenter);
  manageTags_ = new QToolButton(controls);
  manageTags_->setObjectName(QStringLiteral("manageTags"));
  manageTags_->setAutoRaise(true);
  manageTags_->setCursor(Qt::PointingHandCursor);
  manageTags_->setToolTip(QStringLiteral("Manage labels & modes"));
  manageTags_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  connect(manageTags_, &QToolButton::clicked, this,
          [this] { [[maybe_unused]] QCoro::Task<> run = showTagManagerDialog(this); });
  controlRow->addWidget(manageTags_);
  outer->addWidget(controls);

  // The gap above the note is a margin inside this outer widget, so it disappears together with
  // the note.
  note_ = new QWidget;
  note_->setObjectName(QStringLiteral("overCapacityNote"));
  QVBoxLayout* noteOuter = bareColumn(note_);
  noteOuter->setContentsMargins(0, kRowGap, 0, 0);
  auto* noteBox = new NoteBox;
  noteOuter->addWidget(noteBox);
  QHBoxLayout* noteRow = bareRow(noteBox, 8);
  noteRow->setContentsMargins(tokens::kSpaceLg, tokens::kSpaceLg, tokens::kSpaceLg,
                              tokens::kSpaceLg);
  noteIcon_ = new QLabel;
  noteRow->addWidget(noteIcon_, 0, Qt::AlignTop);
  noteText_ = plainLabel();
  noteText_->setWordWrap(true);
  noteRow->addWidget(noteText_, 1);
  note_->setVisible(false);
  outer->addWidget(note_);
  outer->addSpacing(tokens::kSpaceMd);

  // The rest of the height scrolls: donuts, bars, then the search.
  scroll_ = new QScrollArea;
  scroll_->setObjectName(QStringLiteral("analyticsScroll"));
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets eventFilter() follow the visible height, which changes without the panel's own children
  // being told.
  scroll_->viewport()->installEventFilter(this);
  auto* list = new QWidget;
  QVBoxLayout* column = bareColumn(list);
  topGap_ = new QWidget;
  topGap_->setFixedHeight(tokens::kSpaceMd);
  column->addWidget(topGap_);

  // Records each title while making it, so that restyle() can reach both through donutTitles_.
  const auto donutTitle = [this](int i, const char* text) {
    QLabel* title = plainLabel(QString::fromLatin1(text));
    donutTitles_[std::size_t(i)] = title;
    return title;
  };
  // A donut and its legend share one tap action.
  const DonutChart::OnTap seedMode = [this](const DonutSlice& s) {
    // A slice without an id stands for nothing the search could filter by, so tapping it does
    // nothing.
    if (s.id) seed(idSet(*s.id), std::nullopt, std::nullopt);
  };
  const DonutChart::OnTap seedPath = [this](const DonutSlice& s) {
    if (s.id) seed(std::nullopt, std::nullopt, idSet(*s.id));
  };
  modeDonut_ = new DonutChart({}, kMaxDonut, seedMode);
  modeDonut_->setObjectName(QStringLiteral("modeDonut"));
  modeLegend_ = new DonutLegend({}, seedMode);
  modeLegend_->setObjectName(QStringLiteral("modeLegend"));
  projectDonut_ = new DonutChart({}, kMaxDonut, seedPath);
  projectDonut_->setObjectName(QStringLiteral("projectDonut"));
  projectLegend_ = new DonutLegend({}, seedPath);
  projectLegend_->setObjectName(QStringLiteral("projectLegend"));
  auto* donuts = new QWidget;
  // A plain QBoxLayout, since placeDonuts() switches its direction while the panel is in use.
  donutRow_ = new QBoxLayout(QBoxLayout::LeftToRight, donuts);
  donutRow_->setContentsMargins(0, 0, 0, 0);
  donutRow_->setSpacing(tokens::kSpaceXl);
  donutRow_->addWidget(new DonutColumn(donutTitle(0, "Time by mode"), modeDonut_, modeLegend_), 1);
  donutRow_->addWidget(
      new DonutColumn(donutTitle(1, "Time by project"), projectDonut_, projectLegend_), 1);
  column->addWidget(donuts);
  column->addSpacing(tokens::kSpaceXl);

  auto* barHeader = new QWidget;
  QHBoxLayout* barHeaderRow = bareRow(barHeader, 8);
  barTitle_ = plainLabel();
  barTitle_->setObjectName(QStringLiteral("barTitle"));
  barHeaderRow->addWidget(barTitle_, 1);
  auto* modeSegments = new QWidget;
  QHBoxLayout* modeRow = bareRow(modeSegments);
  hoursSegment_ = choiceSegment(QStringLiteral("Hours"), {}, modeSegments);
  countSegment_ = choiceSegment(QStringLiteral("Count"), {}, modeSegments);
  for (QToolButton* segment : {hoursSegment_, countSegment_}) {
    modeRow->addWidget(segment);
    // One handler serves both buttons and works out the mode from the one clicked. The rebuild
    // then marks the choice again, so clicking the chosen button leaves it chosen.
    connect(segment, &QToolButton::clicked, this, [this, segment] {
      countMode_ = segment == countSegment_;
      buildBody();
    });
  }
  barHeaderRow->addWidget(modeSegments);
  column->addWidget(barHeader);
  column->addSpacing(tokens::kSpaceXs);
  bars_ = new BarChart({}, kBarHeight, false, [this](const Bar& bar) {
    if (bar.id) seed(std::nullopt, idSet(*bar.id), std::nullopt);
  });
  bars_->setObjectName(QStringLiteral("labelBars"));
  column->addWidget(bars_);

  divider_ = new QFrame;
  // The member is declared as a plain QWidget, hence the casts to reach the frame's own setters.
  static_cast<QFrame*>(divider_)->setFrameShape(QFrame::HLine);
  // A plain frame draws its line in the palette's WindowText colour, the role restyle() sets.
  static_cast<QFrame*>(divider_)->setFrameShadow(QFrame::Plain);
  divider_->setFixedHeight(kDividerHeight);
  column->addWidget(divider_);
  // The history search goes here.
  searchBox_ = new QWidget;
  searchBox_->setObjectName(QStringLiteral("searchBox"));
  searchBox_->setMinimumHeight(kMinSearchHeight);
  // Gives the box the layout into which attach() later puts the search.
  bareColumn(searchBox_);
  column->addWidget(searchBox_);
  column->addStretch(1);
  scroll_->setWidget(list);
  outer->addWidget(scroll_, 1);

  // There is no app state yet, so this sets only the texts and choices and leaves stale_ true for
  // the build that attach() starts.
  buildBody();
}

AnalyticsPanel::~AnalyticsPanel() = default;

// A change of parent can come before the panel hangs in the full tree, so scopes may be absent
// then. Polish comes ahead of the first show, and from that point they are required.
bool AnalyticsPanel::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return QWidget::event(event);
}

// Takes the larger of the floor and the viewport: 600 px visible gives 600, 300 px gives 440. The
// event is passed on, so the scroll area still handles its resize.
bool AnalyticsPanel::eventFilter(QObject* watched, QEvent* event) {
  // The search takes at least the whole height of the scrolling list.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize)
    searchBox_->setMinimumHeight(std::max(kMinSearchHeight, scroll_->viewport()->height()));
  return QWidget::eventFilter(watched, event);
}

void AnalyticsPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) buildBody();
}

// May run several times, on each new parent and on polish. The theme and app parts act only when
// rebind() reports a change, so signals are not connected twice.
void AnalyticsPanel::attach(bool required) {
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (themes && rebind(themes_, themes, this)) {
    connect(themes, &ThemeScope::changed, this, [this] {
      restyle();
      // The charts' colours come from the theme too.
      scheduleRebuild();
    });
    restyle();
  }
  if (LayoutScope* layout = LayoutScope::maybeOf(this)) {
    // There is no rebind() for the layout scope, so the old connection is removed first; otherwise
    // each further call would add one more.
    disconnect(layout, &LayoutScope::mobileChanged, this, nullptr);
    connect(layout, &LayoutScope::mobileChanged, this, &AnalyticsPanel::placeDonuts);
  }
  placeDonuts();
  AppState* app = AppScope::lookUp(this, required);
  // Without a newly bound app state there is nothing to reconnect or rebuild, so the rest is
  // skipped.
  if (!app || !rebind(app_, app, this)) return;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->tagsBus(), &app->projectsBus()})
    connect(bus, &ChangeBus::changed, this, &AnalyticsPanel::scheduleRebuild);
  // Made once the panel hangs under the root, whose scopes it looks up.
  if (!search_) {
    // The search gets the current filters at creation, so a value set before it existed is not
    // lost. Its own edits come back through putFilters().
    search_ = new SearchPanel(filters_, [this](ReflectionFilters f) { putFilters(std::move(f)); });
    searchBox_->layout()->addWidget(search_);
  }
  buildBody();
}

void AnalyticsPanel::restyle() {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  const QColor onSurface = t.color(t.colors.onSurface);
  const QColor muted = t.color(t.colors.onSurfaceVariant);
  rangeLabel_->setFont(t.font(t.text.titleMedium));
  QPalette palette = rangeLabel_->palette();
  palette.setColor(QPalette::WindowText, onSurface);
  rangeLabel_->setPalette(palette);
  styleLabel(unscheduledLabel_, t.font(t.text.bodyMedium), onSurface);
  manageTags_->setIcon(glyphIcon(Glyph::sellOutlined, muted, tokens::kIconMd));
  // The cast holds because the constructor placed the text in the NoteBox's layout, which made
  // that box its parent.
  static_cast<NoteBox*>(noteText_->parentWidget())->fill = t.color(t.colors.surfaceContainerHighest);
  noteIcon_->setPixmap(
      glyphIcon(Glyph::infoOutlined, muted, tokens::kIconSm).pixmap(tokens::kIconSm));
  styleLabel(noteText_, t.font(t.text.bodySmall), onSurface);
  for (QLabel* title : donutTitles_) styleLabel(title, t.font(t.text.labelSmall), muted);
  styleLabel(barTitle_, t.font(t.text.labelSmall), muted);
  QPalette line = divider_->palette();
  line.setColor(QPalette::WindowText, t.color(t.colors.outlineVariant));
  divider_->setPalette(line);
  // The segments copy their fill from the palette they were last shown in.
  showChoices();
  // Measured last, after the buttons have been restyled, as their size hint decides the height.
  rangeStrip_->setFixedHeight(rangeStrip_->widget()->sizeHint().height());
  update();
}

void AnalyticsPanel::showChoices() {
  showChoice({rangeSegments_[0], rangeSegments_[1], rangeSegments_[2], rangeSegments_[3]},
             rangeSegments_[std::size_t(range_)]);
  showChoice({hoursSegment_, countSegment_}, countMode_ ? countSegment_ : hoursSegment_);
}

// On mobile the donuts stand one above the other and the gap at the top of the list is dropped.
void AnalyticsPanel::placeDonuts() {
  const bool mobile = LayoutScope::of(this);
  donutRow_->setDirection(mobile ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  topGap_->setVisible(!mobile);
}

void AnalyticsPanel::scheduleRebuild() {
  // Set before the early return, so that a change arriving while hidden is remembered and
  // showEvent() builds it.
  stale_ = true;
  if (!isVisible() || rebuildQueued_) return;
  rebuildQueued_ = true;
  // Waits for the event loop, so a burst costs one build: of three changes in a row, the first
  // queues the call and the other two return early. The call is discarded if the panel is deleted
  // first.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Cleared before building, so that a change arriving during the build can queue another.
        // The check below skips the work if a direct buildBody() has already done it or the panel
        // was hidden meanwhile.
        rebuildQueued_ = false;
        if (stale_ && isVisible()) buildBody();
      },
      Qt::QueuedConnection);
}

void AnalyticsPanel::setDay(CalendarDay day) {
  if (day == day_) return;
  // A search still on the old day follows to the new one; one that a chart
  // tap or the user put on another period stays there.
  if (filters_.dateRange == dayRange(day_)) {
    // Only the dates move; the modes, labels and paths chosen in the search stay. This must come
    // before day_ is overwritten, since the test above compares with the old day.
    ReflectionFilters moved = filters_.clone();
    moved.dateRange = dayRange(day);
    putFilters(std::move(moved));
  }
  // rangeAnchor_ is left alone, so a week, month or year on show keeps its period when the host
  // changes the day.
  day_ = day;
  buildBody();
}

// The day view follows the host's day, while the longer ranges keep a date of their own. Picking a
// date in the month view thus leaves day_ as it was, and going back to Day shows that day again.
CalendarDay AnalyticsPanel::anchor() const {
  return range_ == ChartRange::day ? day_ : rangeAnchor_;
}

QString AnalyticsPanel::rangeLabel() const {
  const DateTime at = midnight(anchor());
  switch (range_) {
    case ChartRange::day:
      return fmtJournalDate(at);
    case ChartRange::week:
      // Any date in a week can be the anchor, so the label is taken from the week's start.
      return fmtWeekOf(rangeFor(ChartRange::week, at).start);
    case ChartRange::month:
      return fmtMonthYear(at);
    case ChartRange::year:
      return QString::number(at.year());
  }
  return QString();
}

void AnalyticsPanel::changeRange(ChartRange range) {
  // Leaving the day carries the day shown over as the new range's anchor.
  rangeAnchor_ = anchor();
  // Changed only after anchor() has been read, because anchor() depends on the range. From Day on
  // 5 March to Week the anchor becomes 5 March; from Week to Month it stays as it was.
  range_ = range;
  buildBody();
}

QCoro::Task<> AnalyticsPanel::pickDate() {
  // The panel can be destroyed while the picker is open, so no member may be touched after the
  // wait until this pointer has been checked.
  QPointer<AnalyticsPanel> self(this);
  const std::optional<CalendarDay> picked = co_await pickJournalDay(this, midnight(anchor()));
  if (!self || !picked) co_return;
  // The range in force when the picker closes decides what moves.
  if (range_ == ChartRange::day) {
    // The day is not stored here. The host owns it and brings it back through setDay().
    if (onDay_) onDay_(*picked);
    co_return;
  }
  rangeAnchor_ = *picked;
  buildBody();
}

void AnalyticsPanel::seed(std::optional<OrderedIdSet> modeIds,
                          std::optional<OrderedIdSet> labelIds, std::optional<OrderedIdSet> pathIds) {
  if (!modeIds && !labelIds && !pathIds) return;
  // Starts from empty filters, so a tap replaces the earlier search instead of narrowing it.
  // Tapping a bar in the month view gives that one label over the whole month, with no mode or
  // path filter.
  ReflectionFilters seeded;
  seeded.dateRange = rangeFor(range_, midnight(anchor()));
  seeded.modeIds = modeIds.value_or(OrderedIdSet{});
  seeded.labelIds = labelIds.value_or(OrderedIdSet{});
  seeded.pathIds = pathIds.value_or(OrderedIdSet{});
  putFilters(std::move(seeded));
  buildBody();
}

void AnalyticsPanel::putFilters(ReflectionFilters filters) {
  filters_ = std::move(filters);
  // Before attach() has made the search, storing the value is enough, because the search is
  // created from filters_.
  if (search_) search_->setFilters(filters_);
}

void AnalyticsPanel::buildBody() {
  rangeLabel_->setText(rangeLabel());
  // The label's size hint follows its text, so the layout has to be told that it changed.
  rangeLabel_->updateGeometry();
  showChoices();
  barTitle_->setText(countMode_ ? QStringLiteral("Items by label")
                                : QStringLiteral("Hours by label"));
  unscheduled_->setChecked(showUnscheduled_);
  // Everything above works without app state; the charts need it. Returning before stale_ is
  // cleared keeps the build pending.
  if (!app_) return;
  stale_ = false;

  const Theme& t = chartTheme(this);
  const DateRange range = rangeFor(range_, midnight(anchor()));
  // Read once and shared, so the donuts, the bars and the note agree with each other.
  const std::vector<TimeEntry> entries = timeEntries(*app_, range);
  const bool over = overCapacity(range, entries);
  const Argb fallback = t.colors.onSurfaceVariant;
  const int unscheduled = unscheduledMinutes(range, entries);
  // Both donuts go through the same steps: slices from the minutes, a fallback label and colour
  // for time without a tag, and the unscheduled part only when the switch is on.
  const auto donutFrom = [&](const TagMinutes& minutes, const QString& fallbackLabel) {
    std::vector<DonutSlice> slices = donutSlices(*app_, minutes, fallbackLabel, fallback);
    if (showUnscheduled_) appendUnscheduled(slices, unscheduled, argbOf(neutralOutlineVariant(t)));
    return slices;
  };
  std::vector<DonutSlice> modes = donutFrom(minutesByMode(entries), QStringLiteral("No mode"));
  std::vector<DonutSlice> projects =
      donutFrom(minutesByPath(entries), QStringLiteral("No project"));
  // The legend is given the slices first, because the next line moves the vector away and it must
  // not be read afterwards.
  modeLegend_->setSlices(modes);
  modeDonut_->setSlices(std::move(modes));
  projectLegend_->setSlices(projects);
  projectDonut_->setSlices(std::move(projects));
  // New slices can change the legend's height without any resize, so the columns are measured
  // again here.
  for (DonutLegend* legend : {modeLegend_, projectLegend_})
    static_cast<DonutColumn*>(legend->parentWidget())->fit();
  bars_->setBars(labelBars(*app_, countMode_ ? countByLabel(entries) : minutesByLabel(entries),
                           countMode_, t.colors.primary),
                 countMode_);

  note_->setVisible(over);
  if (over) {
    // The limit is counted as 24 hours a day: a day gives 24h and a seven-day week 168h.
    noteText_->setText(QStringLiteral("Tracked time exceeds the ") +
                       QString::number(daysInRange(range) * 24) +
                       QStringLiteral("h in this range — unscheduled shows as 0."));
  }
}

}  // namespace lumenfold
