/*
 * Builds and paints one day of the month grid and turns pointer input on it into taps, menus,
 * drags and drops. Changed items, theme or weather drop a cached layout; the next paint or hit
 * test rebuilds it, fitting events and then tasks as chips into the height left under the chapter
 * lanes. Painting and hit testing read that same layout, so a press lands on what was drawn. A
 * press is remembered as a target, which later becomes a tap, a chip drag or a new-chapter drag
 * from the day number. Hover, selection and range highlights are applied at paint time and need no
 * new layout.
 */
#include "widgets/month/month_view_cells.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QToolTip>
#include <QVarLengthArray>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "models/event.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/controllers/weather_source.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/events/event_menus.h"
#include "widgets/kit/browser_guard.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/event_drags.h"
#include "widgets/kit/event_editors.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/scope.h"
#include "widgets/kit/selection_actions.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/schedule/weather_icons.h"
#include "widgets/tasks/task_card.h"
#include "widgets/tasks/task_menus.h"

namespace lumenfold {

// Setting an equal span emits nothing, so a drag that stays on one day causes no repaints. The
// value is stored before the signal goes out because the cells repaint from contains().
void MonthRange::set(std::optional<Span> span) {
  if (span == value_) return;
  value_ = std::move(span);
  emit changed();
}

// Both ends count and times of day are ignored: a span from the 3rd at 18:00 to the 5th at 09:00
// holds the whole of the 3rd, 4th and 5th. The first date must not lie after the second, or no day
// matches.
bool MonthRange::contains(DateTime day) const {
  if (!value_) return false;
  const DateTime d = dateOnly(day);
  return dateOnly(value_->first) <= d && d <= dateOnly(value_->second);
}

// Returns a laid-out text, shared between callers by font and wording. The result is a copy, so it
// stays valid when the cache is emptied or destroyed.
QStaticText MonthTextCache::line(const QString& text, const QFont& font, const QString& fontKey) {
  // Widths a resize passes through leave elided lines behind.
  if (lines_.size() > 4096) lines_.clear();
  // The font key is part of the lookup because the same text has another size in another font; the
  // newline keeps the two parts apart.
  const QString key = fontKey + u'\n' + text;
  if (const auto hit = lines_.constFind(key); hit != lines_.cend()) return *hit;
  QStaticText line(text);
  // Names are user text: without this, one that looks like markup would be laid out as rich text.
  line.setTextFormat(Qt::PlainText);
  line.prepare(QTransform(), font);
  return *lines_.insert(key, line);
}

// Decides how many chips a cell shows and whether a "more" row follows. With room for 3, a total
// of 3 gives three chips and no extra row, while a total of 4 gives two chips, the third place
// going to the "more" row.
MonthCellFit monthCellFit(double height, int laneDepth, int total) {
  MonthCellFit fit;
  const double available =
      height - MonthDayCell::kHeaderHeight - MonthDayCell::kLaneRowHeight * laneDepth;
  // When the lanes take more than the cell's height, the available room is negative and the clamp
  // turns it into a capacity of 0.
  fit.capacity = std::clamp(int(std::floor(available / MonthDayCell::kChipRowHeight)), 0,
                            MonthDayCell::kMaxChips);
  if (total <= fit.capacity) {
    fit.chips = total;
    return fit;
  }
  fit.chips = std::clamp(fit.capacity - 1, 0, MonthDayCell::kMaxChips);
  // With no room for a chip, the row shrinks to what is left, up to 18. A remainder of 14 gives a
  // row of 14; a remainder of 8 falls under the limit of 10 and gives no row.
  const double more = fit.capacity == 0 ? std::clamp(available, 0.0, 18.0) : 18.0;
  fit.moreHeight = more < 10 ? 0 : more;
  return fit;
}

// --- Cell looks

namespace {

constexpr double kChipHeight = 18;
constexpr double kChipTextGap = 3;
constexpr double kFeedbackWidth = 140;
constexpr double kEventTintAlpha = 0.5;
constexpr double kPrefixInk = 0.75;
constexpr double kCompletedInk = 0.51;
constexpr double kOtherMonth = 0.51;
constexpr double kAcceptedTint = 0.08;
constexpr double kPastDueTint = 0.14;
constexpr double kEdge = 0.35;
constexpr double kModeBorder = 0.8;
constexpr double kPlainBorder = 0.55;
constexpr double kWeatherInset = 3;
constexpr double kWeatherIcon = 11;
constexpr double kWeatherTempWidth = 64;
constexpr std::chrono::milliseconds kNumberTipDelay{900};
constexpr TextStyle kChipLabel{10.5, 10.5 * 1.1, 400, 0};
constexpr TextStyle kChipPrefix{9, 9 * 1.1, 600, 0};
constexpr TextStyle kNumberText{13.5, 13.5 * 1.1, 600, 0};
constexpr TextStyle kTodayText{13.5, 13.5 * 1.1, 700, 0};
constexpr TextStyle kMoreText{12, 12 * 1.1, 700, 0};
constexpr TextStyle kTempText{9, 9 * 1.1, 400, 0};

const QString kNumberTip = QStringLiteral("New chapter · drag to another date for a multi-day one");

// What a chip shows, before it is fitted to a width.
struct ShellFields {
  QColor background;
  QColor foreground;
  PathStripe stripe;
  QString label;
  std::optional<QString> prefix;
  bool completed = false;
};

// The frame lies inside the chip's box: painting insets the background by this width, so a wider
// frame does not make the chip larger.
struct ShellBorder {
  QColor color;
  double width = 1;
};

// A chip fitted to its width: texts cut and placed once, painted often.
struct ChipShell {
  ShellFields fields;
  QFont labelFont;
  QFont prefixFont;
  QStaticText label;
  QStaticText prefix;
  QPointF labelAt;
  QPointF prefixAt;
  // The strike-through of a completed label, relative to the chip.
  QLineF strike;
  double strikeWidth = 1;
  // The inks laid over the background once, so that text draws opaque.
  QColor labelInk;
  QColor prefixInk;
};

// `ink` at `alpha` of its own opacity over an opaque `base`, as one opaque colour.
QColor inkOver(const QColor& ink, double alpha, const QColor& base) {
  // The ink's own opacity is multiplied by `alpha`, so an ink at 0.8 drawn at 0.5 is mixed in at
  // 0.4. The result is right only over the `base` given here.
  return composite(ink, ink.alphaF() * alpha, base);
}

// The type of every chip, made once per layout.
struct ChipType {
  ChipType(const Theme& t, MonthTextCache& texts)
      : label(t.font(kChipLabel)),
        prefix(t.font(kChipPrefix)),
        labelKey(label.key()),
        prefixKey(prefix.key()),
        labelMetrics(label),
        prefixMetrics(prefix),
        texts(texts) {}
  // Members are initialised in the order they are declared, so the two fonts must stay ahead of
  // the keys and metrics derived from them.
  QFont label;
  QFont prefix;
  QString labelKey;
  QString prefixKey;
  QFontMetricsF labelMetrics;
  QFontMetricsF prefixMetrics;
  // Held by reference: the cache has to outlive this object, though not the shells made with it.
  MonthTextCache& texts;
};

// Laid out once, and once more cut to the room only when it does not fit.
QStaticText fittedLine(MonthTextCache& texts, const QString& text, const QFont& font,
                       const QString& fontKey, const QFontMetricsF& metrics, double room) {
  QStaticText line = texts.line(text, font, fontKey);
  if (line.size().width() <= room) return line;
  return texts.line(metrics.elidedText(text, Qt::ElideRight, room), font, fontKey);
}

// Places the stripe, prefix and label from left to right. At a width of 140 with a stripe of 4,
// text starts at 7 and has 130 of room; a prefix 30 wide leaves the label starting at 37 with 100.
// Texts that get no room stay empty, and painting skips them.
ChipShell fitChipShell(const ChipType& type, ShellFields fields, double width) {
  ChipShell shell;
  shell.labelFont = type.label;
  shell.prefixFont = type.prefix;
  const QFontMetricsF& label = type.labelMetrics;
  double x = fields.stripe.width() + kChipTextGap;
  double room = width - x - kChipTextGap;
  // The two spans share one baseline, centred on the label's line.
  const double baseline = (kChipHeight - label.height()) / 2 + label.ascent();
  if (fields.prefix && room > 0) {
    shell.prefix = fittedLine(type.texts, *fields.prefix, type.prefix, type.prefixKey,
                              type.prefixMetrics, room);
    shell.prefixAt = QPointF(x, baseline - type.prefixMetrics.ascent());
    // Even an elided text can be wider than a very small room, so the width used is capped to keep
    // the remaining room from going below zero.
    const double used = std::min(shell.prefix.size().width(), room);
    x += used;
    room -= used;
  }
  // A prefix that used up the room leaves the label, and with it the strike-through, unset.
  if (room > 0) {
    shell.label = fittedLine(type.texts, fields.label, type.label, type.labelKey, label, room);
    shell.labelAt = QPointF(x, baseline - label.ascent());
    if (fields.completed && !shell.label.text().isEmpty()) {
      // strikeOutPos() is a distance above the baseline, and y grows downwards, hence the
      // subtraction.
      const double y = baseline - label.strikeOutPos();
      shell.strike = QLineF(x, y, x + shell.label.size().width(), y);
      shell.strikeWidth = std::max(1.0, label.lineWidth());
    }
  }
  shell.labelInk =
      inkOver(fields.foreground, fields.completed ? kCompletedInk : 1, fields.background);
  shell.prefixInk = inkOver(fields.foreground, kPrefixInk, fields.background);
  // The fields are moved last, since the texts and inks above are still read from them.
  shell.fields = std::move(fields);
  return shell;
}

// One chip to paint: where, how, its frame and its opacity.
struct ShellPaint {
  QRectF box;
  const ChipShell* shell = nullptr;
  std::optional<ShellBorder> border;
  double opacity = 1;
};
using ShellPaints = QVarLengthArray<ShellPaint, MonthDayCell::kMaxChips>;

// Shapes first, then each font's texts, so the painter changes fonts twice
// and not twice a chip.
void paintChipShells(QPainter& p, const ShellPaints& chips) {
  p.setPen(Qt::NoPen);
  for (const ShellPaint& c : chips) {
    const ShellFields& f = c.shell->fields;
    p.setOpacity(c.opacity);
    const double w = c.border ? c.border->width : 0;
    // Without a border `w` is 0 and the inner shape is the whole box. The corner radius shrinks by
    // the same width, which keeps the frame even around the corners.
    const QRectF inner = c.box.adjusted(w, w, -w, -w);
    if (c.border) {
      // Laid over the chip's own colour, as a stroke on it would show, and
      // opaque, which fills faster.
      const QColor& color = c.border->color;
      p.setBrush(color.alpha() == 255 ? color : composite(color, color.alphaF(), f.background));
      if (c.opacity == 1) {
        // Two fills cost less than a ring.
        p.drawRoundedRect(c.box, tokens::kRadiusXs, tokens::kRadiusXs);
      } else {
        // Faded, the frame's colour would show through the chip's.
        QPainterPath ring;
        ring.addRoundedRect(c.box, tokens::kRadiusXs, tokens::kRadiusXs);
        // A path fills by the odd-even rule by default, so the inner shape cuts a hole and only
        // the frame is painted.
        ring.addRoundedRect(inner, tokens::kRadiusXs - w, tokens::kRadiusXs - w);
        p.drawPath(ring);
      }
    }
    p.setBrush(f.background);
    p.drawRoundedRect(inner, tokens::kRadiusXs - w, tokens::kRadiusXs - w);
    f.stripe.paint(p, inner.topLeft(), inner.height());
  }
  bool fontSet = false;
  for (const ShellPaint& c : chips) {
    if (c.shell->prefix.text().isEmpty()) continue;
    // The font is set at the first chip that has a prefix and kept for the rest. This relies on
    // all chips in one call being fitted with the same fonts.
    if (!std::exchange(fontSet, true)) p.setFont(c.shell->prefixFont);
    p.setOpacity(c.opacity);
    p.setPen(c.shell->prefixInk);
    p.drawStaticText(c.box.topLeft() + c.shell->prefixAt, c.shell->prefix);
  }
  fontSet = false;
  for (const ShellPaint& c : chips) {
    if (c.shell->label.text().isEmpty()) continue;
    if (!std::exchange(fontSet, true)) p.setFont(c.shell->labelFont);
    p.setOpacity(c.opacity);
    p.setPen(c.shell->labelInk);
    p.drawStaticText(c.box.topLeft() + c.shell->labelAt, c.shell->label);
    if (!c.shell->strike.isNull()) {
      // The strike-through changes the pen after the text is drawn; the next chip sets its own pen
      // before its label.
      p.setPen(QPen(c.shell->labelInk, c.shell->strikeWidth));
      p.drawLine(c.shell->strike.translated(c.box.topLeft()));
    }
  }
}

// A dragged event chip under the pointer.
class ChipFeedback : public QWidget {
 public:
  // Takes its own copy of the shell, because the cell may throw its layout away while the drag is
  // still going on.
  ChipFeedback(ChipShell shell, std::optional<ShellBorder> border)
      : shell_(std::move(shell)), border_(std::move(border)) {
    setObjectName(QStringLiteral("monthChipFeedback"));
    setFixedSize(int(kFeedbackWidth), int(kChipHeight));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintChipShells(p, {{QRectF(rect()), &shell_, border_}});
  }

 private:
  ChipShell shell_;
  std::optional<ShellBorder> border_;
};

}  // namespace

// One event or task as laid out. `isEvent` and `id` identify it together, and the item is looked
// up again by id when it is tapped, so a chip does not keep it alive.
struct MonthDayCell::Chip {
  bool isEvent = false;
  QString id;
  QRectF box;
  ChipShell shell;
  // At rest; a selected event chip takes the selection's border instead.
  std::optional<ShellBorder> border;
};

// Everything painting and hit testing need, computed for one size and one current date. `size` and
// `today` are what layout() compares to decide whether the rest still holds.
struct MonthDayCell::Layout {
  QSize size;
  CalendarDay today;
  bool isToday = false;
  QRectF number;
  QFont numberFont;
  QStaticText numberText;
  QPointF numberAt;
  std::vector<Chip> chips;
  std::optional<QRectF> more;
  QFont moreFont;
  QStaticText moreText;
  QPointF moreAt;
  std::optional<Weather> weather;
  WeatherIcon weatherIcon = WeatherIcon::cloud;
  QFont tempFont;
  QStaticText temp;
  QPointF tempAt;
};

// --- MonthDayCell

MonthDayCell::MonthDayCell(AppState& app, DateTime day, bool inMonth, MonthRange* range,
                           std::function<void(DateTime)> onOpenDay, NewChapterDrag newChapter,
                           QWidget* parent)
    : ThemedView(parent),
      app_(app),
      day_(day),
      inMonth_(inMonth),
      range_(range),
      onOpenDay_(std::move(onOpenDay)),
      newChapter_(std::move(newChapter)) {
  setObjectName(QStringLiteral("monthDayCell-") + dayKey(day));
  setMouseTracking(true);
  new WebContextMenuScope(this);
  // Selection and range affect only what paintEvent() adds on top of the layout, so a repaint is
  // enough and the layout is kept.
  connect(&app_.selection(), &SelectionController::changed, this, qOverload<>(&QWidget::update));
  if (range_) connect(range_, &MonthRange::changed, this, qOverload<>(&QWidget::update));

  // takes() sets the hover tint as well as answering, so asking whether a payload is accepted also
  // lights the cell.
  new DropTarget(this, {.willAccept = [this](const DragPayload& payload,
                                             QPoint) { return takes(payload); },
                        .move = {},
                        .leave = [this] { setHover(Hover::none); },
                        .drop = [this](const DropDetails& drop) { dropped(drop.payload); }});
  // A drag can start only on a chip. A press on the number, the "more" row or the bare cell has a
  // negative target and is left to the mouse handlers.
  new DragSource(
      this, [this] { return chipPayload(); }, [this] { return chipFeedback(); },
      {.dimWhileDragging = false, .startsAt = [this](QPoint global) {
         return targetAt(mapFromGlobal(global)) >= 0;
       }});

  // A named child, so that tests can find and fire it.
  tipTimer_.setParent(this);
  tipTimer_.setObjectName(QStringLiteral("numberTip"));
  tipTimer_.setSingleShot(true);
  tipTimer_.setInterval(kNumberTipDelay);
  connect(&tipTimer_, &QTimer::timeout, this, [this] {
    // The tip is bound to the number's rectangle, so Qt hides it once the pointer leaves that
    // area.
    if (overNumber_) QToolTip::showText(tipAt_, kNumberTip, this, dayNumberRect().toAlignedRect());
  });
}

// Defined here because destroying the cached layout needs the complete Layout type.
MonthDayCell::~MonthDayCell() = default;

// The cache may be null; buildLayout() then uses one of its own for the length of the build. A
// different cache drops the layout.
void MonthDayCell::setTextCache(std::shared_ptr<MonthTextCache> texts) {
  if (texts == texts_) return;
  texts_ = std::move(texts);
  invalidate();
}

// Order matters: events take the first chip places and tasks the ones after them, so in a full
// cell tasks are the first to be hidden. `laneDepth` is the number of band rows kept free under
// the header.
void MonthDayCell::setItems(std::vector<std::shared_ptr<Event>> events,
                            std::vector<std::shared_ptr<Task>> tasks, int laneDepth) {
  events_ = std::move(events);
  tasks_ = std::move(tasks);
  laneDepth_ = laneDepth;
  invalidate();
}

// The base class handles the event first. The scopes are then looked up again, since a new parent
// can bring a different theme, weather source or drag manager.
bool MonthDayCell::event(QEvent* event) {
  const bool handled = ThemedView::event(event);
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) attachScopes();
  return handled;
}

// Finds the theme, weather and drag objects that apply here and connects to them. This can run
// repeatedly, so connections are made only when the object found is a new one; otherwise one
// change would call the cell several times.
void MonthDayCell::attachScopes() {
  ThemeScope* themes = ThemeScope::maybeOf(this);
  if (rebind(themes_, themes, this)) {
    if (themes) connect(themes, &ThemeScope::changed, this, &MonthDayCell::invalidate);
  }
  // Without a source the cell shows no weather.
  WeatherSource* weather = Scope<WeatherSource>::maybeOf(this);
  if (rebind(weather_, weather, this) && weather) {
    connect(weather, &WeatherSource::changed, this, &MonthDayCell::invalidate);
  }
  DragManager* drags = Scope<DragManager>::maybeOf(this);
  if (drags != drags_) {
    // Drops every connection from the old manager to this cell, both lambdas below included,
    // before the new one takes its place.
    if (drags_) disconnect(drags_, nullptr, this, nullptr);
    drags_ = drags;
    if (drags) {
      // A press that became a drag is no tap.
      connect(drags, &DragManager::dragStarted, this, [this] {
        // This runs for a drag begun anywhere, while the repaint below is limited to the cell the
        // drag came from, whose chip now has to fade.
        pressed_.reset();
        if (drags_->source() == this) update();
      });
      connect(drags, &DragManager::dragEnded, this, [this] {
        // Cells that have supplied no payload hold an empty id and skip the repaint when a drag
        // ends.
        if (dragged_.second.isEmpty()) return;
        dragged_ = {};
        update();
      });
    }
  }
  invalidate();
}

void MonthDayCell::invalidate() {
  layout_.reset();
  update();
}

QRectF MonthDayCell::dayNumberRect() const {
  return QRectF((width() - kHeaderHeight) / 2.0, 1, kHeaderHeight, kHeaderHeight);
}

QList<QRectF> MonthDayCell::chipRects() const {
  QList<QRectF> rects;
  for (const Chip& chip : layout().chips) rects.append(chip.box);
  return rects;
}

std::optional<QRectF> MonthDayCell::moreRect() const { return layout().more; }

std::optional<MonthDayCell::Weather> MonthDayCell::cellWeather() const { return layout().weather; }

// Rebuilds lazily when the layout was dropped, the size changed or the date moved on, so today's
// mark follows midnight at the next paint. A reference returned here is dangling after
// invalidate() or a later rebuild, so don't keep it across calls that could change the cell.
const MonthDayCell::Layout& MonthDayCell::layout() const {
  if (!layout_ || layout_->size != size() || layout_->today != CalendarDay::of(Clock::now()))
    layout_ = buildLayout();
  return *layout_;
}

std::unique_ptr<MonthDayCell::Layout> MonthDayCell::buildLayout() const {
  auto l = std::make_unique<Layout>();
  const Theme& t = theme();
  // The fallback cache ends with this function; the texts taken from it are copies and live on in
  // the layout.
  MonthTextCache own;
  MonthTextCache& texts = texts_ ? *texts_ : own;
  const ColorScheme& c = t.colors;
  const DateTime now = Clock::now();
  const DateTime today = dateOnly(now);
  l->size = size();
  l->today = CalendarDay::of(now);
  l->isToday = CalendarDay::of(day_) == l->today;

  l->number = dayNumberRect();
  l->numberFont = t.font(l->isToday ? kTodayText : kNumberText);
  l->numberText =
      texts.line(QString::number(CalendarDay::of(day_).day()), l->numberFont, l->numberFont.key());
  const QSizeF numberSize = l->numberText.size();
  l->numberAt = l->number.center() - QPointF(numberSize.width() / 2, numberSize.height() / 2);

  if (const auto summary = weather_ ? weather_->daySummary(day_) : std::nullopt) {
    Weather w;
    double right = width() - kWeatherInset;
    // Weather is laid out from the right edge inwards. At a width of 50 there is no temperature
    // and the icon starts at 50 - 3 - 11 = 36. At 100, a temperature 20 wide starts at 77 and the
    // icon sits to its left after a small gap.
    if (width() >= kWeatherTempWidth) {
      w.temp = weather_->formatTemp(summary->highC);
      l->tempFont = t.font(kTempText);
      const QFontMetricsF metrics(l->tempFont);
      l->temp = texts.line(w.temp, l->tempFont, l->tempFont.key());
      right -= metrics.horizontalAdvance(w.temp);
      l->tempAt = QPointF(right, kWeatherInset + (kWeatherIcon - metrics.height()) / 2);
      right -= tokens::kSpace2xs;
    }
    w.icon = QRectF(right - kWeatherIcon, kWeatherInset, kWeatherIcon, kWeatherIcon);
    l->weatherIcon = weatherIconFor(summary->code);
    l->weather = std::move(w);
  }

  const int total = int(events_.size() + tasks_.size());
  const MonthCellFit fit = monthCellFit(height(), laneDepth_, total);
  const double top = kHeaderHeight + kLaneRowHeight * laneDepth_;
  const double chipWidth = width() - 2 * tokens::kSpace2xs;
  const QColor primary = t.color(c.primary);
  // Fonts and metrics are made only if there is a chip to fit. The loop below runs under the same
  // condition, so dereferencing `type` there is valid.
  const std::optional<ChipType> type =
      fit.chips > 0 ? std::optional<ChipType>(std::in_place, t, texts) : std::nullopt;
  for (int i = 0; i < fit.chips; ++i) {
    Chip chip;
    chip.box = QRectF(tokens::kSpace2xs, top + i * kChipRowHeight, chipWidth, kChipHeight);
    ShellFields f;
    // Index i runs over events and then tasks: with 2 events, i = 3 is tasks_[1]. Fitting caps
    // `fit.chips` at the total, so neither list is overrun.
    if (i < int(events_.size())) {
      const Event& e = *events_[i];
      chip.isEvent = true;
      chip.id = e.id;
      const QColor base = t.color(e.isHard ? c.surfaceContainerHighest : c.primaryContainer);
      f.background =
          modeTint(app_, t, e.modeId, {.alpha = kEventTintAlpha, .base = base}).value_or(base);
      f.foreground =
          readableOn(f.background, t.color(e.isHard ? c.onSurfaceVariant : c.onSurface));
      f.stripe = pathStripe(app_, e.pathIds, {.radius = CornerRadii::left(tokens::kRadiusXs)});
      f.label = e.name;
      f.prefix = fmtTime(e.start) + u' ';
      const auto mode = modeColor(app_, e.modeId);
      // An event with a mode colour is framed in it; one without falls back to a fainter primary,
      // so event chips have a frame in either case.
      chip.border = ShellBorder{mode ? withAlpha(*mode, kModeBorder) : withAlpha(primary, kPlainBorder)};
    } else {
      const Task& task = *tasks_[i - events_.size()];
      chip.id = task.id;
      const QColor base = t.color(c.surfaceContainerHigh);
      f.background = modeTint(app_, t, task.modeId, {.base = base}).value_or(base);
      f.foreground = t.color(c.onSurface);
      f.stripe = pathStripe(app_, task.pathIds, {.radius = CornerRadii::left(tokens::kRadiusXs)});
      f.label = task.name;
      f.completed = task.isCompleted;
      // Being overdue is tested first and wins over being due today. A task that is neither has no
      // frame.
      if (task.isOverdue(today))
        chip.border = ShellBorder{t.color(c.error)};
      else if (task.isDueToday(today))
        chip.border = ShellBorder{habitAmber(t)};
    }
    chip.shell = fitChipShell(*type, std::move(f), chipWidth);
    l->chips.push_back(std::move(chip));
  }

  if (fit.moreHeight > 0) {
    l->more =
        QRectF(tokens::kSpace2xs, top + fit.chips * kChipRowHeight, chipWidth, fit.moreHeight);
    l->moreFont = t.font(kMoreText);
    l->moreText = texts.line(QStringLiteral("…"), l->moreFont, l->moreFont.key());
    const QSizeF moreSize = l->moreText.size();
    l->moreAt = l->more->center() - QPointF(moreSize.width() / 2, moreSize.height() / 2);
  }
  return l;
}

// Paints from back to front: tint, grid lines, number, weather, chips, "more" row. The order
// matters because the tint fills the whole cell and would otherwise lie over the rest.
void MonthDayCell::paintEvent(QPaintEvent*) {
  const Layout& l = layout();
  const Theme& t = theme();
  const ColorScheme& c = t.colors;
  QPainter p(this);
  const QRect box = rect();
  // A drop hover takes precedence over the new-chapter range, and a drop past the due date has its
  // own colour.
  if (hover_ == Hover::pastDue)
    p.fillRect(box, withAlpha(t.color(c.error), kPastDueTint));
  else if (hover_ == Hover::accepted || (range_ && range_->contains(day_)))
    p.fillRect(box, withAlpha(t.color(c.primary), kAcceptedTint));
  // Laid over the surface the grid stands on: an opaque colour fills at
  // a fraction of the cost of a translucent one.
  const QColor edge = composite(t.color(c.outlineVariant), kEdge, t.color(c.surface));
  // The cell draws just its left and bottom edges, so lines between neighbouring cells are not
  // doubled.
  p.fillRect(QRect(0, 0, 1, height() - 1), edge);
  p.fillRect(QRect(0, height() - 1, width(), 1), edge);

  // Set after the tint and the edges, so days of another month fade in their contents while the
  // grid lines keep full strength.
  const double opacity = inMonth_ ? 1 : kOtherMonth;
  p.setOpacity(opacity);
  p.setRenderHint(QPainter::Antialiasing);
  if (l.isToday) {
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(c.primary));
    p.drawEllipse(l.number);
  }
  p.setFont(l.numberFont);
  p.setPen(t.color(l.isToday ? c.onPrimary : c.onSurfaceVariant));
  p.drawStaticText(l.numberAt, l.numberText);

  const QColor quiet = t.color(c.onSurfaceVariant);
  if (l.weather) {
    paintWeatherIcon(p, l.weather->icon, l.weatherIcon, quiet);
    if (!l.weather->temp.isEmpty()) {
      p.setFont(l.tempFont);
      p.setPen(quiet);
      p.drawStaticText(l.tempAt, l.temp);
    }
  }

  const SelectionController& selection = app_.selection();
  const bool dragging = drags_ && drags_->source() == this;
  const ShellBorder selected{t.color(c.secondary), tokens::kStroke};
  ShellPaints chips;
  for (const Chip& chip : l.chips) {
    // Kind and id are both compared, so a task whose id equals the dragged event's is not faded
    // too.
    const bool carried = dragging && dragged_.first == chip.isEvent && dragged_.second == chip.id;
    // The selection frame replaces an event's own; task chips keep theirs even when selected. The
    // pointer to the shell is valid because the layout is not rebuilt while painting.
    chips.append({chip.box, &chip.shell,
                  chip.isEvent && selection.containsEvent(chip.id) ? selected : chip.border,
                  carried ? opacity * kDraggedSourceOpacity : opacity});
  }
  paintChipShells(p, chips);
  // paintChipShells() leaves the opacity of the last chip behind, which may be the faded one being
  // dragged.
  p.setOpacity(opacity);
  if (l.more) {
    p.setFont(l.moreFont);
    p.setPen(quiet);
    p.drawStaticText(l.moreAt, l.moreText);
  }
}

// --- Pointer

bool MonthDayCell::onDayNumber(QPointF at) const {
  // The number is hit as a circle, matching today's disc, so the corners of its square belong to
  // the cell.
  const QRectF number = dayNumberRect();
  return QLineF(number.center(), at).length() <= number.width() / 2;
}

// Returns a chip's index, or one of the named targets. Callers tell chips by a value of 0 or more,
// so the named ones must stay negative.
int MonthDayCell::targetAt(QPointF at) const {
  if (onDayNumber(at)) return onNumber;
  const Layout& l = layout();
  for (size_t i = 0; i < l.chips.size(); ++i)
    if (l.chips[i].box.contains(at)) return int(i);
  if (l.more && l.more->contains(at)) return onMore;
  return onCell;
}

// Acts only on a change, so moving about within the number does not restart the delay.
void MonthDayCell::setTipArmed(bool armed) {
  if (armed == overNumber_) return;
  overNumber_ = armed;
  if (armed) return tipTimer_.start();
  tipTimer_.stop();
  // The tooltip is shared by the whole application, so it is hidden only while it shows this
  // cell's text.
  if (QToolTip::isVisible() && QToolTip::text() == kNumberTip) QToolTip::hideText();
}

void MonthDayCell::leaveEvent(QEvent* event) {
  setTipArmed(false);
  ThemedView::leaveEvent(event);
}

// Only records the target; what it means is decided on move or release. chipPayload() also reads
// it to learn which chip is being dragged.
void MonthDayCell::mousePressEvent(QMouseEvent* e) {
  setTipArmed(false);
  if (e->button() != Qt::LeftButton) {
    // A chip's menu is no tap on what lies around the cell.
    if (targetAt(e->position()) >= 0) return e->accept();
    return ThemedView::mousePressEvent(e);
  }
  pressed_ = targetAt(e->position());
  pressAt_ = e->globalPosition().toPoint();
  pressFromTrackpad_ = !isNonTrackpadDevice(e->pointingDevice());
  e->accept();
}

void MonthDayCell::mouseMoveEvent(QMouseEvent* e) {
  const QPoint global = e->globalPosition().toPoint();
  if (!(e->buttons() & Qt::LeftButton)) {
    tipAt_ = global;
    setTipArmed(onDayNumber(e->position()));
    return;
  }
  // Qt keeps sending moves to the widget that was pressed while the button is held, so the drag is
  // followed by global position even over other cells.
  if (numberDragging_) {
    if (newChapter_.update) newChapter_.update(global);
    return;
  }
  // A new-chapter drag needs a press on the number, a device other than a trackpad and enough
  // movement. Distance is the sum of both axes: with a start distance of 10, a move of 6 and 5
  // begins one.
  if (pressed_ != onNumber || pressFromTrackpad_ ||
      (global - pressAt_).manhattanLength() < QApplication::startDragDistance())
    return;
  numberDragging_ = true;
  // Escape ends it wherever the focus is.
  qApp->installEventFilter(this);
  if (newChapter_.start) newChapter_.start(day_);
  // The update follows the start at once, so the range reaches the pointer's present day without
  // waiting for another move.
  if (newChapter_.update) newChapter_.update(global);
}

void MonthDayCell::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return ThemedView::mouseReleaseEvent(e);
  e->accept();
  if (numberDragging_) return endNumberDrag();
  // The target is the one under the press, not the release, and it is consumed here. A press that
  // became a chip drag has already been cleared and does nothing.
  const std::optional<int> target = std::exchange(pressed_, std::nullopt);
  if (!target || !rect().contains(e->position().toPoint())) return;
  if (*target == onNumber) {
    // A plain tap on the number runs the same gesture as a drag, with no update between, so it
    // concerns this day alone.
    if (newChapter_.start) newChapter_.start(day_);
    if (newChapter_.end) newChapter_.end();
    return;
  }
  const Layout& l = layout();
  // Checked again because the layout may have been rebuilt with fewer chips since the press. An
  // index that no longer exists falls through to opening the day, as do the bare cell and the
  // "more" row.
  if (*target >= 0 && *target < int(l.chips.size())) {
    const Chip& chip = l.chips[*target];
    if (chip.isEvent) return tapEventChip(chip.id, e->modifiers());
    return openTaskEditor(this, app_.taskById(chip.id));
  }
  if (onOpenDay_) onOpenDay_(day_);
}

// Shared by the mouse release and Escape. State is cleared before the callback, so code it runs
// finds the gesture over; with `pressed_` empty, a release that follows Escape is not taken as a
// tap.
void MonthDayCell::endNumberDrag() {
  numberDragging_ = false;
  pressed_.reset();
  qApp->removeEventFilter(this);
  if (newChapter_.end) newChapter_.end();
}

bool MonthDayCell::eventFilter(QObject* watched, QEvent* event) {
  if (numberDragging_ &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // Qt sends ShortcutOverride ahead of the key press. Accepting it keeps an Escape shortcut from
    // firing, and the press that follows ends the drag; returning true stops both from going
    // further.
    event->accept();
    if (event->type() == QEvent::KeyPress) endNumberDrag();
    return true;
  }
  return ThemedView::eventFilter(watched, event);
}

// Control or Meta toggles the event and Shift extends the selection to it. A plain tap on one of
// several selected events narrows the selection to that one; otherwise it opens the editor.
void MonthDayCell::tapEventChip(const QString& id, Qt::KeyboardModifiers modifiers) {
  SelectionController& s = app_.selection();
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return s.toggle(SelectionKind::Event, id);
  if (modifiers & Qt::ShiftModifier) {
    // The order comes from all the day's events, not the chips, so a range can include events that
    // did not fit in the cell.
    QStringList order;
    for (const auto& e : events_) order.append(e->id);
    return s.rangeTo(SelectionKind::Event, id, order);
  }
  if (s.count() > 1 && s.containsEvent(id)) return s.replace(SelectionKind::Event, {id});
  openEventEditor(this, app_.eventById(id));
}

void MonthDayCell::contextMenuEvent(QContextMenuEvent* e) {
  const int target = targetAt(e->pos());
  // Away from a chip the event is ignored, which lets Qt offer it to the parent widget.
  if (target < 0) return e->ignore();
  e->accept();
  const Chip& chip = layout().chips[target];
  if (!chip.isEvent) {
    if (const auto task = app_.taskById(chip.id)) showTaskCardMenu(this, app_, task, e->globalPos());
    return;
  }
  const auto event = app_.eventById(chip.id);
  // The layout holds just ids, so the event may have gone since it was built.
  if (!event) return;
  const EventList targets = eventDragSet(app_, event);
  if (targets.size() > 1)
    showEventMultiMenu(this, app_, QList<std::shared_ptr<Event>>(targets.begin(), targets.end()),
                       e->globalPos());
  else
    showEventBlockMenu(this, app_, event, e->globalPos());
}

// --- Drags and drops

DragPayload MonthDayCell::chipPayload() {
  const Layout& l = layout();
  if (!pressed_ || *pressed_ < 0 || *pressed_ >= int(l.chips.size())) return {};
  const Chip& chip = l.chips[*pressed_];
  dragged_ = {chip.isEvent, chip.id};
  return chip.isEvent ? DragPayload::of(EventDrag{chip.id}) : DragPayload::of(TaskDrag{chip.id});
}

QWidget* MonthDayCell::chipFeedback() {
  for (const Chip& chip : layout().chips) {
    if (chip.isEvent != dragged_.first || chip.id != dragged_.second) continue;
    if (!chip.isEvent) {
      const SelectionController& selection = app_.selection();
      // Dragging a selected task shows the size of the selection, and dragging any other shows 1:
      // with 3 selected, a task outside them still counts as one.
      const int count = selection.containsTask(chip.id) ? selection.count() : 1;
      return centeredDragFeedback(taskDragChip(this, chip.shell.fields.label, count));
    }
    const Theme& t = theme();
    const std::optional<ShellBorder> border =
        app_.selection().containsEvent(chip.id)
            ? ShellBorder{t.color(t.colors.secondary), tokens::kStroke}
            : chip.border;
    // The chip is fitted anew to the feedback's width of 140, as its texts in the cell may have
    // been cut shorter.
    MonthTextCache texts;
    return centeredDragFeedback(new ChipFeedback(
        fitChipShell(ChipType(t, texts), chip.shell.fields, kFeedbackWidth), border));
  }
  return nullptr;
}

// Tells whether a drop here would change anything and sets the tint to match. Refused are items
// that no longer exist, tasks already assigned to this day, hard events, and events that already
// start on it.
bool MonthDayCell::takes(const DragPayload& payload) {
  if (const auto* drag = payload.as<TaskDrag>()) {
    const auto task = app_.taskById(drag->taskId);
    if (task && !(task->assignedDate && sameDay(*task->assignedDate, day_))) {
      // A late day is still accepted, in the warning colour: a task due on the 10th can be dropped
      // on the 12th.
      const bool late = task->dueDate && dateOnly(*task->dueDate).isBefore(dateOnly(day_));
      setHover(late ? Hover::pastDue : Hover::accepted);
      return true;
    }
  } else if (const auto* drag = payload.as<EventDrag>()) {
    const auto event = app_.eventById(drag->eventId);
    if (event && !event->isHard && !sameDay(event->start, day_)) {
      setHover(Hover::accepted);
      return true;
    }
  }
  // A declining target hears no leave.
  setHover(Hover::none);
  return false;
}

void MonthDayCell::setHover(Hover hover) {
  if (hover == hover_) return;
  hover_ = hover;
  update();
}

void MonthDayCell::dropped(const DragPayload& payload) {
  // The items may have changed since the last hover, so the payload is tested again. Passing also
  // guarantees, for the code below, that it is a task or event drag whose item exists. The test
  // lights the cell, so the hover is cleared after it.
  if (!takes(payload)) return setHover(Hover::none);
  setHover(Hover::none);
  if (const auto* drag = payload.as<TaskDrag>()) {
    runCommand(app_, cmd::assignTasksToDay,
               {.tasks = dragSet(app_, app_.taskById(drag->taskId)), .when = dateOnly(day_)});
    return;
  }
  const auto event = app_.eventById(payload.as<EventDrag>()->eventId);
  // Hour and minute are read in local time: an event at 14:30 dropped on another day starts there
  // at 14:30. Seconds are not carried over.
  const DateTime from = event->start.toLocal();
  const CalendarDay to = CalendarDay::of(day_);
  // The wall-clock time on the new date, whatever the clocks did between.
  app_.setEventStart(event->id,
                     DateTime::local(to.year(), to.month(), to.day(), from.hour(), from.minute()));
}

}  // namespace lumenfold
