/*
 * Shows a month as rows of day cells with chapter bands over them, below a header and a banner of
 * invitations. MonthView waits in attachScopes until application state and theme are found; from
 * then on, rebuild fetches the events and tasks and passes them to the week rows. Rows are
 * recreated only when the shown days change, while bands are recreated on each refill. The cells,
 * the grid and the view share one range object, which carries the days marked while a chapter is
 * dragged or a new one is drawn out.
 */
#include "widgets/month/month_view.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "models/chapter.h"
#include "models/event.h"
#include "models/month_grid_math.h"
#include "models/task.h"
#include "state/app_state/app_state.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/chapter_invites.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/header_controls.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr double kPillRadius = 5;
constexpr TextStyle kPillText{11.5, 11.5 * 1.1, 600, 0};
constexpr int kPillVertical = 3;
constexpr TextStyle kInviteText{12.5, 12.5 * 1.2, 400, 0};

// Sunday comes first, so the days passed to each week row must start on a Sunday too.
const QStringList kWeekdays{QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                            QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                            QStringLiteral("Sat")};

// Compares in local time, so around midnight at the end of a month the answer follows the user's
// calendar and not UTC.
bool isCurrentMonth(DateTime month) {
  const DateTimeFields now = Clock::now().toLocal().fields();
  return month.year() == now.year && month.month() == now.month;
}

DateTime firstOfCurrentMonth() {
  const DateTimeFields now = Clock::now().toLocal().fields();
  return DateTime::local(now.year, now.month, 1);
}

// The chapter's name on the primary container, under the pointer while
// its band is dragged.
class ChapterPill : public QWidget {
 public:
  // The theme is kept by value: the pill is created without a parent, so it has no ancestors in
  // which to find a theme scope.
  ChapterPill(const Theme& theme, QString name) : theme_(theme), name_(std::move(name)) {
    const QFontMetricsF metrics(theme_.font(kPillText));
    // Rounded up, so that a fraction of a pixel does not cause the name to be elided when painted.
    setFixedSize(int(std::ceil(metrics.horizontalAdvance(name_))) + 2 * tokens::kSpaceMd,
                 int(std::ceil(kPillText.lineHeight)) + 2 * kPillVertical);
  }
  // The pill has no layout, so the default hint would be invalid; the fixed size takes its place.
  QSize sizeHint() const override { return size(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme_.color(theme_.colors.primaryContainer));
    p.drawRoundedRect(QRectF(rect()), kPillRadius, kPillRadius);
    const QFont font = theme_.font(kPillText);
    p.setFont(font);
    p.setPen(theme_.color(theme_.colors.onPrimaryContainer));
    const QRectF text = QRectF(rect()).adjusted(tokens::kSpaceMd, 0, -tokens::kSpaceMd, 0);
    p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine,
               QFontMetricsF(font).elidedText(name_, Qt::ElideRight, text.width()));
  }

 private:
  Theme theme_;
  QString name_;
};

// Sun to Sat over the seven columns.
class WeekdayRow : public QWidget {
 public:
  explicit WeekdayRow(QWidget* parent) : QWidget(parent) {}

  // Asks for no width, because the column layout stretches the row. The height includes the gap
  // that paintEvent leaves free below the labels.
  QSize sizeHint() const override {
    const Theme& t = ThemeScope::of(this);
    return {0, int(std::ceil(t.text.labelSmall.lineHeight)) + tokens::kSpace2xs};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setFont(t.font(t.text.labelSmall));
    p.setPen(t.color(t.colors.onSurfaceVariant));
    // The same fractional seventh that the week rows use, which keeps the names centred over their
    // columns.
    const double w = width() / 7.0;
    for (int i = 0; i < 7; ++i)
      p.drawText(QRectF(i * w, 0, w, height() - tokens::kSpace2xs), Qt::AlignCenter, kWeekdays[i]);
  }
};

}  // namespace

// --- MonthBand

MonthBand::MonthBand(AppState& app, std::shared_ptr<Chapter> chapter, int startColumn,
                     DateTime weekStart, bool openLeft, bool openRight, std::function<void()> onTap,
                     QWidget* parent)
    : StripBand(app, std::move(chapter), openLeft, openRight, parent),
      startColumn_(startColumn),
      weekStart_(weekStart),
      onTap_(std::move(onTap)) {
  // The parameter `chapter` has been moved into the base class and hides the accessor, hence the
  // explicit `this->`.
  setObjectName(QStringLiteral("monthBand-") + this->chapter()->id);
  new DragSource(
      this,
      [this] {
        // Reads grabOffset_ when the payload is asked for, so it carries the value stored by the
        // latest left press.
        return DragPayload::of(ChapterDrag{this->chapter(), grabOffset_});
      },
      [this] { return centeredDragFeedback(dragFeedback()); });
}

QWidget* MonthBand::dragFeedback() const {
  return new ChapterPill(ThemeScope::of(this), chapter()->name);
}

void MonthBand::mousePressEvent(QMouseEvent* event) {
  StripBand::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The column under the pointer, counted from the band's own first column.
  const double w = parentWidget() ? parentWidget()->width() / 7.0 : 0;
  // Adding the inset that MonthWeekRow::place takes off the band's left edge makes column borders
  // line up again. In a row 700 px wide, a press 150 px into the band falls in its column 1.
  // Without a usable parent width the first column is assumed.
  const int column =
      w > 0 ? std::clamp(int(std::floor((event->position().x() + tokens::kSpace2xs) / w)), 0, 6)
            : 0;
  const DateTimeFields f = weekStart_.fields();
  // Counts in calendar days and not in hours, so a clock change in the week does no harm. The day
  // number may run past the end of the month; DateTime::local has to carry it over.
  const DateTime grabbed = DateTime::local(f.year, f.month, f.day + column + startColumn_);
  // Remembers which day of the chapter was taken hold of, so the drop can put that day under the
  // pointer and not the chapter's start.
  grabOffset_ = ChapterDrag::grabbedOn(chapter(), grabbed).grabOffset;
}

void MonthBand::tapped() {
  if (onTap_) onTap_();
}

// --- MonthWeekRow

MonthWeekRow::MonthWeekRow(AppState& app, MonthView& view, QList<DateTime> days,
                           DateTime shownMonth, QWidget* parent)
    : QWidget(parent), app_(app), view_(view), days_(std::move(days)) {
  // Cells live as long as the row, and only their contents change later. They also get the shared
  // range and the callbacks for drawing out a new chapter. Days of neighbouring months are told
  // apart by comparing the month.
  for (const DateTime& day : days_) {
    auto* cell = new MonthDayCell(app_, day, day.month() == shownMonth.month(), view_.range_,
                                  view_.onOpenDay_, view_.newChapterDrag(), this);
    cells_.append(cell);
  }
}

void MonthWeekRow::setItems(const QList<std::vector<std::shared_ptr<Event>>>& events,
                            const QList<std::vector<std::shared_ptr<Task>>>& tasks) {
  // placed_ and bands_ are refilled in the same order, because place() pairs them by index.
  // `events` and `tasks` need an entry for each cell, in cell order.
  placed_.clear();
  const auto chapters = app_.chaptersIntersecting(days_.first(), days_.last());
  // Counts the lanes to reserve over each column. A band in lane 1 over columns 2 to 4 makes the
  // depth 2 there, even where lane 0 is empty.
  QList<int> depth(7, 0);
  for (const ChapterLane& lane : chapterBandLanes(chapters, days_.first())) {
    const ChapterColumns columns = chapterBinCols(*lane.chapter, days_);
    placed_.push_back({lane.chapter, lane.lane, columns});
    for (int c = columns.first; c <= columns.last; ++c)
      depth[c] = std::max(depth[c], lane.lane + 1);
  }
  for (int i = 0; i < cells_.size(); ++i) {
    // Set before the items, so that the cell already has the current cache when its contents
    // arrive.
    cells_[i]->setTextCache(view_.texts_);
    cells_[i]->setItems(events[i], tasks[i], depth[i]);
  }

  // A drop on a band rebuilds the row after the band's own handler.
  for (MonthBand* band : bands_) {
    // Hidden at once, since the deletion waits for the event loop and the old band would otherwise
    // show beside the new one.
    band->hide();
    band->deleteLater();
  }
  bands_.clear();
  for (const Placed& placed : placed_) {
    // Captured by value below, so the band's tap callback keeps the chapter alive.
    std::shared_ptr<Chapter> chapter = placed.chapter;
    auto* band = new MonthBand(
        app_, chapter, placed.columns.first, days_.first(), placed.columns.startsBefore,
        placed.columns.endsAfter, [this, chapter] { view_.editChapter(chapter); }, this);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    band->show();
    bands_.push_back(band);
  }
  // New bands have no geometry yet, and refilling a row does not by itself cause a resize.
  place();
}

void MonthWeekRow::place() {
  const double w = width() / 7.0;
  for (int i = 0; i < cells_.size(); ++i) {
    // Rounds the edges and takes the width as their difference, so the cells leave no gaps. At 100
    // px the edges are 0, 14, 29, 43, 57, 71, 86 and 100.
    const int left = int(std::round(i * w));
    cells_[i]->setGeometry(left, 0, int(std::round((i + 1) * w)) - left, height());
  }
  for (std::size_t i = 0; i < bands_.size(); ++i) {
    const Placed& placed = placed_[i];
    // Bands use the same rounded column edges, pulled in on both sides so that neighbours in a
    // lane stay apart.
    const int left = int(std::round(placed.columns.first * w)) + tokens::kSpace2xs;
    const int right = int(std::round((placed.columns.last + 1) * w)) - tokens::kSpace2xs;
    bands_[i]->setGeometry(left, kBandTop + kLaneHeight * placed.lane, right - left,
                           MonthBand::kHeight);
  }
}

void MonthWeekRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

// --- MonthView::Grid

// The rows of weeks, sharing the height; takes a dragged chapter band and
// moves the chapter to the days under the pointer.
class MonthView::Grid : public QWidget {
 public:
  // The drop callbacks run during the drag: moving previews the new span in the shared range,
  // leaving clears it, and dropping changes the dates.
  explicit Grid(MonthView& view) : QWidget(&view), view_(view) {
    setObjectName(QStringLiteral("monthGrid"));
    new DropTarget(
        this,
        {.willAccept = [](const DragPayload& payload, QPoint) { return payload.is<ChapterDrag>(); },
         .move = [this](const DragPayload& payload, QPoint at) { preview(payload, at); },
         .leave = [this] { view_.range_->set(std::nullopt); },
         .drop = [this](const DropDetails& drop) { moveChapter(drop); }});
  }

  // `at` is in the grid's own coordinates. Gives nothing outside the grid or before any weeks
  // exist, which also keeps the divisions below away from zero.
  std::optional<DateTime> dayAtLocal(QPoint at) const {
    const auto& weeks = view_.weeks_;
    if (weeks.isEmpty() || width() <= 0 || height() <= 0) return std::nullopt;
    if (at.x() < 0 || at.y() < 0 || at.x() >= width() || at.y() >= height()) return std::nullopt;
    const int column = std::clamp(int(std::floor(at.x() / (width() / 7.0))), 0, 6);
    const auto rows = int(weeks.size());
    // With six rows in 600 px, y 250 falls in row 2. The clamp catches rounding at the far edge.
    const int row = std::clamp(int(std::floor(at.y() / (double(height()) / rows))), 0, rows - 1);
    return weeks[row]->days()[column];
  }

  void place() {
    const auto& weeks = view_.weeks_;
    const auto rows = double(weeks.size());
    for (int i = 0; i < weeks.size(); ++i) {
      // Neighbouring rows share a rounded edge, so the leftover pixels are spread over the rows.
      // With no weeks the loop does not run and nothing is divided by zero.
      const int top = int(std::round(i * height() / rows));
      weeks[i]->setGeometry(0, top, width(), int(std::round((i + 1) * height() / rows)) - top);
    }
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    place();
  }

 private:
  void preview(const DragPayload& payload, QPoint at) {
    // The preview spans the whole chapter as it would land. Where there is no day, the range is
    // cleared so that no stale preview remains.
    if (const std::optional<DateTime> day = dayAtLocal(at))
      view_.range_->set(payload.as<ChapterDrag>()->spanDroppedOn(*day));
    else
      view_.range_->set(std::nullopt);
  }

  void moveChapter(const DropDetails& drop) {
    // Cleared before the checks, so the preview disappears even when the drop changes nothing.
    view_.range_->set(std::nullopt);
    const std::optional<DateTime> day = dayAtLocal(drop.position);
    const auto* drag = drop.payload.as<ChapterDrag>();
    if (!day || !drag || !view_.app_) return;
    // Looked up again by id, because the chapter may have been removed or replaced since the drag
    // began; if it is gone, the drop is ignored.
    const std::shared_ptr<Chapter> chapter = view_.app_->chapterById(drag->chapter->id);
    if (!chapter) return;
    const auto [start, end] = drag->spanDroppedOn(*day);
    view_.app_->setChapterDates(chapter, start, end);
  }

  MonthView& view_;
};

// --- MonthView::InviteBanner

// Invitations to other people's chapters, each with its answers; nothing
// without a sharing service.
class MonthView::InviteBanner : public QWidget {
 public:
  explicit InviteBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("chapterInviteBanner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Takes no room in the column until rebuild() finds a pending invitation.
    hide();
  }

  // `invites` may be null, which leaves the banner empty. MonthView calls this once, so the signal
  // is not connected twice.
  void attach(ChapterInvites* invites) {
    invites_ = invites;
    if (invites_) connect(invites_, &ChapterInvites::changed, this, [this] { rebuild(); });
    rebuild();
  }

  void rebuild() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Taking an item from the layout leaves its widget alive, so both are disposed of. The widget
    // is deleted later, as a rebuild may be reached from a click on one of its own buttons.
    while (QLayoutItem* item = column->takeAt(0)) {
      if (QWidget* w = item->widget()) w->deleteLater();
      delete item;
    }
    const QList<ChapterInvite> pending =
        invites_ ? invites_->pendingChapterInvites() : QList<ChapterInvite>();
    for (const ChapterInvite& invite : pending) column->addWidget(card(invite));
    setVisible(!pending.isEmpty());
  }

 private:
  QWidget* card(const ChapterInvite& invite) {
    const Theme& t = ThemeScope::of(this);
    auto* outer = new QWidget(this);
    auto* pad = new QHBoxLayout(outer);
    pad->setContentsMargins(12, 0, 12, 4);
    auto* card = new QWidget(outer);
    card->setObjectName(QStringLiteral("chapterInvite-") + invite.shareId);
    card->setAttribute(Qt::WA_StyledBackground);
    // The object name serves as the selector, which keeps the background and rounded corners off
    // the card's children.
    card->setStyleSheet(
        QStringLiteral("#%1 { background-color: %2; border-radius: 8px; }")
            .arg(card->objectName(), t.color(t.colors.surfaceContainerHigh).name()));
    pad->addWidget(card);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 4, 8, 4);
    row->setSpacing(0);
    auto* icon = new QLabel(card);
    icon->setPixmap(
        glyphIcon(Glyph::groupOutlined, t.color(t.colors.onSurfaceVariant), tokens::kIconMd)
            .pixmap(tokens::kIconMd, tokens::kIconMd));
    row->addWidget(icon);
    row->addSpacing(8);
    auto* text = new ElidedLabel(card);
    text->setFont(t.font(kInviteText));
    text->setFullText(QStringLiteral("Chapter invitation: ") + invite.name);
    row->addWidget(text, 1);
    auto* decline = new QPushButton(QStringLiteral("Decline"), card);
    decline->setFlat(true);
    auto* accept = new QPushButton(QStringLiteral("Accept"), card);
    accept->setProperty("tonal", true);
    row->addWidget(decline);
    row->addSpacing(4);
    row->addWidget(accept);
    // Copied for the handlers, because the invitation belongs to a list that ends with rebuild().
    const QString shareId = invite.shareId;
    // The handler keeps no hold on the returned task; the outcome shows through the service's own
    // notification.
    connect(decline, &QPushButton::clicked, this,
            [this, shareId] { [[maybe_unused]] auto task = answer(shareId, false); });
    connect(accept, &QPushButton::clicked, this,
            [this, shareId] { [[maybe_unused]] auto task = answer(shareId, true); });
    return outer;
  }

  // The service notifies when the invitation is gone, and tells of its
  // own failures.
  QCoro::Task<> answer(QString shareId, bool accept) {
    // `shareId` is a parameter by value and the service a local pointer, so both live in the
    // coroutine. After the await nothing touches the banner, which may be gone by then.
    const QPointer<ChapterInvites> service = invites_;
    if (!service) co_return;
    if (accept)
      co_await service->acceptInvite(shareId);
    else
      co_await service->declineInvite(shareId);
  }

  QPointer<ChapterInvites> invites_;
};

// --- MonthView

MonthView::MonthView(std::function<void(DateTime)> onOpenDay, QWidget* parent)
    : QWidget(parent),
      onOpenDay_(std::move(onOpenDay)),
      shownMonth_(firstOfCurrentMonth()),
      range_(new MonthRange(this)) {
  // Builds only the frame. Colours, icons and weeks come from attachScopes, since the view may not
  // yet sit under the widgets that provide them.
  setObjectName(QStringLiteral("monthView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(0);
  previous_ = headerIconButton(QStringLiteral("Previous month"), header);
  thisMonth_ = new QPushButton(QStringLiteral("This month"), header);
  thisMonth_->setFlat(true);
  thisMonth_->setCursor(Qt::PointingHandCursor);
  title_ = new ElidedLabel(header);
  title_->setObjectName(QStringLiteral("monthTitle"));
  title_->setAlignment(Qt::AlignCenter);
  next_ = headerIconButton(QStringLiteral("Next month"), header);
  row->addWidget(previous_);
  row->addWidget(thisMonth_);
  row->addWidget(title_, 1);
  row->addWidget(next_);
  connect(previous_, &QToolButton::clicked, this, [this] { shiftMonths(-1); });
  connect(next_, &QToolButton::clicked, this, [this] { shiftMonths(1); });
  connect(thisMonth_, &QPushButton::clicked, this, &MonthView::showCurrentMonth);
  column->addWidget(header);

  banner_ = new InviteBanner(this);
  column->addWidget(banner_);
  weekdays_ = new WeekdayRow(this);
  column->addWidget(weekdays_);
  column->addWidget(new HairlineDivider(Qt::Horizontal, this));
  grid_ = new Grid(*this);
  // The only stretched item in the column, so the grid gets all the height the others leave.
  column->addWidget(grid_, 1);
}

MonthView::~MonthView() = default;

bool MonthView::event(QEvent* event) {
  // A change of parent merely tries, because the new parent may itself not be in the full tree
  // yet. Polish comes before the first showing, when the scopes have to be there.
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void MonthView::attachScopes(bool required) {
  // Runs to its end once: later calls return here, so the signals below are connected a single
  // time. If either scope is missing nothing is kept, and the next event tries again.
  if (app_) return;
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  if (!app || !themes) return;
  // Must precede the rebuild() below, which stops early while app_ is null.
  app_ = app;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus(), &app->tagsBus()})
    connect(bus, &ChangeBus::changed, this, [this] { rebuildLater_.request(); });
  connect(themes, &ThemeScope::changed, this, &MonthView::restyle);
  banner_->attach(ChapterInvites::maybeOf(this));
  restyle();
  rebuild();
}

void MonthView::restyle() {
  const Theme& t = ThemeScope::of(this);
  const QColor ink = t.color(t.colors.onSurfaceVariant);
  previous_->setIcon(glyphIcon(Glyph::chevronLeft, ink, 24));
  next_->setIcon(glyphIcon(Glyph::chevronRight, ink, 24));
  QFont font = t.font(t.text.titleMedium);
  font.setWeight(QFont::Weight(600));
  title_->setFont(font);
  showTitle();
  // The cards have the theme's colours written into their style sheets and icons, so they are made
  // anew.
  banner_->rebuild();
  update();
}

void MonthView::shiftMonths(int months) {
  // December plus one is month 13 and January minus one is month 0; DateTime::local has to carry
  // these into the next or previous year. Day 1 exists in every month, so no shift can spill over.
  shownMonth_ = DateTime::local(shownMonth_.year(), shownMonth_.month() + months, 1);
  rebuild();
}

void MonthView::showCurrentMonth() {
  shownMonth_ = firstOfCurrentMonth();
  rebuild();
}

// The current month's title is in the primary colour, and "This month"
// has nowhere to go.
void MonthView::showTitle() {
  const bool current = isCurrentMonth(shownMonth_);
  title_->setFullText(fmtMonthYear(shownMonth_));
  thisMonth_->setEnabled(!current);
  // The theme may still be missing, as the header buttons work before the scopes are attached; the
  // text is set regardless.
  if (const ThemeScope* themes = ThemeScope::maybeOf(this)) {
    const Theme& t = themes->theme();
    title_->setInk(t.color(current ? t.colors.primary : t.colors.onSurface));
  }
}

// Serves both a change of month and a change of data. Before the scopes are attached it only
// updates the title.
void MonthView::rebuild() {
  showTitle();
  if (!app_) return;

  const QList<DateTime> days = monthGridDays(shownMonth_);
  // With the same days, the rows and cells are kept and only refilled, so a data change does not
  // destroy a cell in the middle of a gesture.
  if (days != builtDays_) {
    // A drop on a cell or band of the old month is still on the stack.
    for (MonthWeekRow* week : weeks_) {
      week->hide();
      week->deleteLater();
    }
    weeks_.clear();
    // Each row takes seven days, and the loops below index by week and day, so the number of days
    // must be a multiple of seven.
    for (qsizetype i = 0; i < days.size(); i += 7) {
      auto* week = new MonthWeekRow(*app_, *this, days.mid(i, 7), shownMonth_, grid_);
      week->show();
      weeks_.append(week);
    }
    builtDays_ = days;
  }
  const auto events = app_->eventsForDays(days);
  const auto tasks = app_->tasksForDays(days);
  // A fresh cache for each rebuild, shared by the cells, so texts kept for the previous contents
  // are not carried over.
  texts_ = std::make_shared<MonthTextCache>();
  for (int w = 0; w < weeks_.size(); ++w) {
    QList<std::vector<std::shared_ptr<Event>>> weekEvents;
    QList<std::vector<std::shared_ptr<Task>>> weekTasks;
    // Picks the week's slice out of the month: week 2 takes entries 14 to 20. Events and tasks
    // must be in the order of `days`.
    for (int d = w * 7; d < w * 7 + 7; ++d) {
      weekEvents.append(
          std::vector<std::shared_ptr<Event>>(events[d].events.begin(), events[d].events.end()));
      weekTasks.append(tasks[d].tasks);
    }
    weeks_[w]->setItems(weekEvents, weekTasks);
  }
  // Newly made rows have no geometry, and the grid itself may not change size.
  grid_->place();
}

QWidget* MonthView::grid() const { return grid_; }
QWidget* MonthView::inviteBanner() const { return banner_; }

// Also finds the days of neighbouring months that fill up the first and last week. Null when the
// day is not in the grid.
MonthDayCell* MonthView::cellOf(DateTime day) const {
  for (MonthWeekRow* week : weeks_)
    for (MonthDayCell* cell : week->cells())
      if (sameDay(cell->day(), day)) return cell;
  return nullptr;
}

std::optional<DateTime> MonthView::dayAt(QPoint global) const {
  return grid_->dayAtLocal(grid_->mapFromGlobal(global));
}

// The callbacks hold `this`; they go to cells that are descendants of the view. Positions are
// global because the drag leaves the cell in which it started.
NewChapterDrag MonthView::newChapterDrag() {
  return {.start = [this](DateTime day) { dragStart(day); },
          .update = [this](QPoint global) { dragUpdate(global); },
          .end = [this] { dragEnd(); }};
}

void MonthView::dragStart(DateTime day) {
  // The time of day is dropped, so that comparing with the grid's days in dragUpdate compares
  // dates.
  anchor_ = current_ = dateOnly(day);
  publishRange();
}

void MonthView::dragUpdate(QPoint global) {
  const std::optional<DateTime> day = dayAt(global);
  // Outside the grid the last day stays selected, and movement within one day publishes nothing.
  if (day && day != current_) {
    current_ = day;
    publishRange();
  }
}

void MonthView::publishRange() {
  if (!anchor_ || !current_) {
    range_->set(std::nullopt);
    return;
  }
  // Orders the two ends, so dragging backwards from the 12th to the 9th marks the 9th to the 12th.
  range_->set(std::pair{std::min(*anchor_, *current_), std::max(*anchor_, *current_)});
}

void MonthView::dragEnd() {
  // The state is emptied before the callback runs, so whatever it starts finds no drag in
  // progress. A drag that stays on its first day passes that day as both start and end.
  const std::optional<DateTime> anchor = std::exchange(anchor_, std::nullopt);
  const std::optional<DateTime> current = std::exchange(current_, std::nullopt);
  range_->set(std::nullopt);
  if (anchor && current && onNewChapter_)
    onNewChapter_(std::min(*anchor, *current), std::max(*anchor, *current));
}

void MonthView::editChapter(const std::shared_ptr<Chapter>& chapter) {
  if (onEditChapter_) onEditChapter_(chapter);
}

void MonthView::mousePressEvent(QMouseEvent* event) {
  // Only presses that nothing inside took reach the view.
  tap_.press(event);
  // Accepting the press makes the view receive the matching release; an ignored press would pass
  // on to the parent.
  event->accept();
}

void MonthView::mouseReleaseEvent(QMouseEvent* event) {
  // A tap on empty space clears the selection. The tap is ended first, so its state is settled
  // even while app_ is null.
  if (tap_.release(event) && app_) app_->selection().clear();
}

}  // namespace lumenfold
