/*
 * Draws one task as a card and turns taps, drags and drops on it into changes of the app state. A
 * layout measured for one width is cached by that width, and painting, hit tests, size hints and
 * the placing of child widgets all read it, so they agree on where things are. Changes of task,
 * theme, mode or hovering task clear the cache before anything is measured again. The app state
 * and the theme come from scopes above the card, and until both are found the layout is empty and
 * nothing is painted. A press is only remembered and acted on at release, while a drag sets a
 * hover state that later decides what its drop does.
 */
#include "widgets/tasks/task_card.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "models/task.h"
#include "state/app_state/app_state.h"
#include "state/controllers/settings_controller.h"
#include "state/services/task/task_service.h"
#include "state/shares/shares_service.h"
#include "util/dates.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/browser_guard.h"
#include "widgets/kit/dialog_kit.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/dwell_drag_target.h"
#include "widgets/kit/editor_intents.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_drags.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/tags/tag_drag.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/sharing/shared_task_views.h"
#include "widgets/tags/tag_drag_apply.h"
#include "widgets/tasks/batch_stack.h"
#include "widgets/tasks/task_menus.h"

namespace lumenfold {
namespace {

constexpr double kPadLeft = 10;
constexpr double kPadRight = tokens::kSpaceMd;
constexpr double kCheckBoxSize = 18;
// The check box's tap area reaches this far around the box.
constexpr double kCheckBoxSlop = 3;
constexpr double kNameSize = 13;
constexpr double kSmallSize = 11;
constexpr double kSubtaskSize = 12.5;
constexpr double kSubtaskHandle = 14;
constexpr double kSubtaskCheck = 15;
constexpr double kEditButton = 28;
constexpr int kEditIcon = 17;
constexpr std::chrono::milliseconds kCycleSnack{2000};

const QString kEllipsis = QStringLiteral("…");
// A done prerequisite keeps one light blue under every accent.
const QColor kLightBlue(0x03, 0xa9, 0xf4);

QFont styleFont(const Theme& t, double size, int weight = 400) {
  return t.font(TextStyle{size, size * 1.35, weight, 0});
}

// Text wrapped at word boundaries to `width` (its first line `indent`
// narrower), a word wider than its line cut with an ellipsis, and the
// whole cut to `maxLines` with an ellipsis on the last line kept.
struct Paragraph {
  // QTextLayout cannot be copied; held by pointer, a finished paragraph can still be moved into
  // the card's layout and its subtask rows.
  std::unique_ptr<QTextLayout> layout;
  // Lines to draw. After a cut this is the limit, while the text layout may hold one line more.
  int lines = 0;
  bool cut = false;
  // Height of the counted lines; the extra line made past a limit is not in it.
  double height = 0;
  // Some line held a word wider than itself; the first line did.
  bool overflowed = false;
  bool firstOverflowed = false;
};

// Lays the text out up to four times: as it is, with the first word moved below the indent, with
// too-wide words elided, and with the last line elided. Each pass works on the text the one before
// produced, so the layout returned can hold ellipses and line separators that `text` lacks. A
// given maxLines must be at least 1, since the line at maxLines - 1 is read.
Paragraph layOut(const QString& text, const QFont& font, double width, double indent,
                 std::optional<int> maxLines) {
  const auto lineWidth = [&](int index) { return std::max(1.0, width - (index == 0 ? indent : 0)); };
  // Makes a fresh layout for each call. It takes lines until the text runs out or one line more
  // than maxLines exists.
  auto run = [&](const QString& t) {
    Paragraph p;
    p.layout = std::make_unique<QTextLayout>(t, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    p.layout->setTextOption(option);
    // Without the cache QTextLayout drops its shaping at endLayout and would have to shape the
    // text again when it is drawn.
    p.layout->setCacheEnabled(true);
    p.layout->beginLayout();
    double y = 0;
    for (;;) {
      QTextLine line = p.layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(lineWidth(p.lines));
      line.setPosition(QPointF(p.lines == 0 ? indent : 0, y));
      // Word wrap does not break inside a word, so a natural width beyond the line's means one
      // word did not fit. The half pixel absorbs rounding.
      if (line.naturalTextWidth() > line.width() + 0.5) {
        p.overflowed = true;
        if (p.lines == 0) p.firstOverflowed = true;
      }
      ++p.lines;
      // The line past the limit is made just to learn that text is left over. Stopping before y
      // grows keeps it out of the height.
      if (maxLines && p.lines > *maxLines) {
        p.cut = true;
        break;
      }
      y += line.height();
    }
    p.layout->endLayout();
    if (p.cut) p.lines = *maxLines;
    p.height = y;
    return p;
  };
  QString shown = text;
  Paragraph first = run(shown);
  const QFontMetricsF metrics(font);
  // Moving down helps only if the word fits a line without the indent: at width 100 and indent 26,
  // a word of 90 overflows 74 but fits 100. A word of 120 stays beside the box and is elided
  // below. The separator put in front leaves the indented line empty, and that empty line still
  // counts towards maxLines.
  if (first.firstOverflowed && indent > 0 &&
      metrics.horizontalAdvance(text.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty)) <=
          lineWidth(1)) {
    // A first word too wide beside the check box starts below it.
    shown = QChar(QChar::LineSeparator) + shown;
    first = run(shown);
  }
  if (first.overflowed) {
    // Each line as wrapped, the too-wide ones elided, kept apart by line
    // separators so the next layout breaks where this one did.
    QStringList lines;
    // After a cut the last line made is the one past the limit. It is left out here, because the
    // whole rest of the text is appended for it below.
    const int whole = first.layout->lineCount() - (first.cut ? 1 : 0);
    for (int i = 0; i < whole; ++i) {
      const QTextLine line = first.layout->lineAt(i);
      // Trimming also removes a line separator at the line's end; kept, it would double with the
      // one the join puts in.
      QString part = shown.mid(line.textStart(), line.textLength()).trimmed();
      if (line.naturalTextWidth() > line.width() + 0.5)
        part = metrics.elidedText(part, Qt::ElideRight, lineWidth(i));
      lines.append(part);
    }
    // Keeps all the remaining text, so the next run goes over the limit again and reports the cut.
    if (first.cut) lines.append(shown.mid(first.layout->lineAt(first.layout->lineCount() - 1)
                                              .textStart()));
    shown = lines.join(QChar::LineSeparator);
    first = run(shown);
  }
  if (!first.cut) return first;
  // The last line shown takes the rest of the text, elided.
  const QTextLine last = first.layout->lineAt(*maxLines - 1);
  const int start = last.textStart();
  const QString tail = QFontMetricsF(font).elidedText(shown.mid(start).simplified(), Qt::ElideRight,
                                                      last.width());
  Paragraph cut = run(shown.left(start) + tail);
  // The shortened text now fits the limit, so run no longer sees a cut. The flag is set by hand
  // because buildLayout adds its ellipsis row by it.
  cut.cut = true;
  return cut;
}

// Goes by para.lines and not by the layout's own count, which may include a line past the limit.
// The ink is the painter's current pen, so callers set that first; the font is the layout's.
void drawParagraph(QPainter& p, const Paragraph& para, QPointF at) {
  for (int i = 0; i < para.lines; ++i) para.layout->lineAt(i).draw(&p, at);
}

// Empty for a payload that is no TaskDrag. Callers treat that the same as a task that can't be
// found.
std::optional<QString> dragTaskId(const DragPayload& payload) {
  if (const auto* drag = payload.as<TaskDrag>()) return drag->taskId;
  return std::nullopt;
}

// One painted chip per drag.
class TaskDragChipView : public QWidget {
 public:
  static constexpr int kPadAcross = 14;
  static constexpr int kPadDown = 10;
  static constexpr int kBadgeRadius = 10;
  // Clear margin on all four sides, inside the widget, for the shadow to fall on.
  static constexpr int kShadowRoom = 10;
  static constexpr int kMaxNameWidth = 320;

  // Fill and ink are chosen by the same test, so a theme without a primaryContainer gets the
  // primary pair and the two colours still belong together.
  TaskDragChipView(const Theme& t, const QString& name, int count)
      : count_(count),
        font_(t.font(t.text.bodyMedium)),
        badgeFont_(styleFont(t, kSmallSize, 500)),
        fill_(t.color(t.colors.primaryContainer ? t.colors.primaryContainer : t.colors.primary)),
        ink_(t.color(t.colors.primaryContainer ? t.colors.onPrimaryContainer : t.colors.onPrimary)),
        badge_(t.color(t.colors.primary)),
        badgeInk_(t.color(t.colors.onPrimary)),
        shadow_(t.color(t.colors.shadow)) {
    // name_ is declared before font_, so it can't be elided in the initializer list; here the font
    // is ready.
    name_ = QFontMetrics(font_).elidedText(name, Qt::ElideRight, kMaxNameWidth);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("taskDragChip"));
    setProperty("count", count);
    // Must come after name_ is set, because the size is measured from the elided name.
    setFixedSize(sizeHint());
  }

  // A name 100 wide and 18 high with count 1 gives 100 + 28 + 20 = 148 by 18 + 20 + 20 = 58. A
  // count above 1 adds the gap and the badge's 20 to the width and makes the content at least 20
  // high.
  QSize sizeHint() const override {
    const QFontMetrics m(font_);
    int w = 2 * kPadAcross + m.horizontalAdvance(name_);
    int h = m.height();
    if (count_ > 1) {
      w += tokens::kSpaceMd + 2 * kBadgeRadius;
      h = std::max(h, 2 * kBadgeRadius);
    }
    return {w + 2 * kShadowRoom, h + 2 * kPadDown + 2 * kShadowRoom};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF card = paintRaisedCard(p, rect(), kShadowRoom, 6, 8, fill_, shadow_);
    p.setFont(font_);
    p.setPen(ink_);
    const QRectF text = card.adjusted(kPadAcross, 0, -kPadAcross, 0);
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name_);
    if (count_ <= 1) return;
    // Measured from the text area's right end, so the badge stands in the room sizeHint added for
    // it and does not cover the name.
    const QPointF centre(text.right() - kBadgeRadius, card.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(badge_);
    p.drawEllipse(centre, kBadgeRadius, kBadgeRadius);
    p.setPen(badgeInk_);
    p.setFont(badgeFont_);
    p.drawText(QRectF(centre.x() - kBadgeRadius, centre.y() - kBadgeRadius, 2 * kBadgeRadius,
                      2 * kBadgeRadius),
               Qt::AlignCenter, QString::number(count_));
  }

 private:
  int count_;
  QString name_;
  QFont font_;
  QFont badgeFont_;
  QColor fill_;
  QColor ink_;
  QColor badge_;
  QColor badgeInk_;
  QColor shadow_;
};

// A subtask's name on a raised card, under the pointer while it is dragged
// out.
class SubtaskDragChip : public QWidget {
 public:
  static constexpr int kShadowRoom = 8;

  // The name is not shortened here: the chip grows as wide as the name needs.
  SubtaskDragChip(const Theme& t, const QString& name)
      : name_(name),
        font_(styleFont(t, kSubtaskSize)),
        fill_(t.color(t.colors.surfaceContainerHigh)),
        ink_(t.color(t.colors.onSurface)),
        shadow_(t.color(t.colors.shadow)) {
    setAttribute(Qt::WA_TranslucentBackground);
    const QFontMetrics m(font_);
    // The text is drawn centred, so 20 and 12 come out as 10 on either side and 6 above and below.
    // A name 80 wide makes the widget 80 + 20 + 16 = 116.
    setFixedSize(m.horizontalAdvance(name_) + 20 + 2 * kShadowRoom, m.height() + 12 + 2 * kShadowRoom);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QRectF card = paintRaisedCard(p, rect(), kShadowRoom, 4, 6, fill_, shadow_);
    p.setPen(ink_);
    p.setFont(font_);
    p.drawText(card, Qt::AlignCenter, name_);
  }

 private:
  QString name_;
  QFont font_;
  QColor fill_;
  QColor ink_;
  QColor shadow_;
};

}  // namespace

QWidget* subtaskDragFeedback(const Theme& theme, const QString& name) {
  return centeredDragFeedback(new SubtaskDragChip(theme, name));
}

// Everything the card paints, laid out for one width.
struct TaskCard::Layout {
  int width = 0;
  int height = 0;
  // The painted box in widget coordinates, without the margin a standalone card keeps above and
  // below it.
  QRectF card;
  CornerRadii corners;
  PathStripe stripe;
  QColor fill;
  std::optional<QRectF> checkBox;
  Paragraph name;
  QPointF namePos;
  // Top left of an extra row under a cut name that holds a lone ellipsis; empty when the name
  // fits.
  std::optional<QPointF> ellipsisLine;
  QFont nameFont;
  QColor nameInk;
  // The shared-task badge's place at the name row's end.
  std::optional<QRectF> badge;

  struct Prereq {
    QString text;
    QPointF pos;
    QColor ink;
    bool italic = false;
  };
  std::vector<Prereq> prereqs;
  QFont prereqFont;

  struct SubtaskRow {
    TaskPtr subtask;
    QRectF handle;
    QRectF check;
    // From the check mark's left edge to the end of the widest text line. A press further right
    // belongs to the card.
    QRectF tap;
    Paragraph text;
    QPointF textPos;
  };
  std::vector<SubtaskRow> subtasks;
  QFont subtaskFont;

  GoalChip goal;
  QPointF goalPos;
  LabelChips labels;
  QPointF labelsPos;
  QString estimate;
  QRectF estimateBox;
  QFont smallFont;
  // Empty on mobile and where no task editor is offered; placeChildren then deletes the button.
  std::optional<QRectF> editButton;
};

// The grip of a subtask row: the card paints it, this takes its drags.
class TaskCard::SubtaskHandle : public QWidget {
 public:
  // The id stays fixed for the handle's life: a row that changes its subtask gets a new handle
  // from placeChildren.
  SubtaskHandle(TaskCard* card, QString subtaskId) : QWidget(card), card_(card), id_(subtaskId) {
    setCursor(Qt::OpenHandCursor);
    setObjectName(QStringLiteral("subtaskHandle"));
    setToolTip(QStringLiteral("Drag out to make this a full task"));
    new HoverToolTip(this);
    new DragSource(
        this,
        [this] { return DragPayload::of(SubtaskDrag{card_->task()->id, id_}); },
        [this] {
          // Looked up when the drag starts, so the chip shows the current name, or an empty one if
          // the subtask can't be found.
          const TaskPtr sub = card_->app_ ? card_->app_->taskById(id_) : nullptr;
          return subtaskDragFeedback(ThemeScope::of(card_), sub ? sub->name : QString());
        },
        {});
  }

  const QString& subtaskId() const { return id_; }

 protected:
  // A press here is a drag, never a tap on the card.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }

 private:
  TaskCard* card_;
  QString id_;
};

// The footer's edit button: a compact icon button that opens the task
// editor. The card lays it out; the button paints itself, takes its clicks
// and shows its tip.
class TaskCard::EditButton : public QWidget {
 public:
  explicit EditButton(TaskCard* card) : QWidget(card), card_(card) {
    setObjectName(QStringLiteral("taskEditButton"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the HoverEnter and HoverLeave events on which event() repaints the hover disc.
    setAttribute(Qt::WA_Hover);
    new HoverToolTip(this);
  }

  void setTip(const QString& tip) {
    setToolTip(tip);
    setAccessibleName(tip);
  }
  // A press that became a drag of the card is no click.
  void cancelPress() {
    pressed_ = false;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!card_->themes_) return;
    const Theme& t = card_->themes_->theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (pressed_ || underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(t.color(t.colors.onSurface), pressed_ ? 0.12 : kHoverLayer));
      p.drawEllipse(QRectF(rect()));
    }
    const QRect icon((width() - kEditIcon) / 2, (height() - kEditIcon) / 2, kEditIcon, kEditIcon);
    glyphIcon(Glyph::editOutlined, t.color(t.colors.onSurfaceVariant), kEditIcon).paint(&p, icon);
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave) update();
    return QWidget::event(e);
  }
  // A press here is the button's, never a tap on the card.
  void mousePressEvent(QMouseEvent* e) override {
    e->accept();
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    e->accept();
    // The exchange stands first so that pressed_ is cleared whatever the other tests say. A click
    // needs the left button pressed and released with the pointer still inside; after cancelPress
    // the release does nothing.
    const bool click = std::exchange(pressed_, false) && e->button() == Qt::LeftButton &&
                       rect().contains(e->position().toPoint());
    update();
    if (click) openTaskEditor(card_, card_->task());
  }

 private:
  TaskCard* card_;
  bool pressed_ = false;
};

// The strip along the card's bottom that takes a task held there for the
// card's batch. Clicks pass through to the card.
class TaskCard::BatchStrip : public QWidget {
 public:
  explicit BatchStrip(TaskCard* card) : QWidget(card), card_(card) {
    setObjectName(QStringLiteral("batchStrip-") + card->task()->id);
    // One strip takes two kinds of drop. An armed one opens the batch dialog, and a quick one adds
    // a dependency, just as a drop on the card's body does.
    dwell_ = new DwellDragTarget(
        this, {.takes = payloadIs<TaskDrag>,
               .refusalFor = [this](const DragPayload& p) { return refusal(p); },
               .acceptRefused = false,
               .onArmedDrop = [this](const DropDetails& d) { dropArmed(d); },
               .onDrop = [this](const DropDetails& d) { dropQuick(d); },
               .onRefusedDrop = {}});
  }

  DwellState state() const { return dwell_->state(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const DwellState look = dwell_->state();
    if (look == DwellState::idle) return;
    QPainter p(this);
    batchAppendUnderline(p, rect(), ThemeScope::of(this), look);
  }

 private:
  // A task that can't be found, or the card's own, is refused with an empty text. For other tasks
  // the app state gives the answer, which may carry a reason.
  std::optional<QString> refusal(const DragPayload& payload) {
    AppState* app = card_->app_;
    const std::optional<QString> id = dragTaskId(payload);
    const TaskPtr dragged = app && id ? app->taskById(*id) : nullptr;
    if (!dragged || dragged->id == card_->task()->id) return QString();
    return app->batchAppendRefusal(dragged, card_->task());
  }
  // The task is looked up again at the drop, as it may have gone since the drag began; then
  // nothing happens.
  void dropArmed(const DropDetails& details) {
    AppState* app = card_->app_;
    const std::optional<QString> id = dragTaskId(details.payload);
    if (const TaskPtr dragged = app && id ? app->taskById(*id) : nullptr)
      showBatchAppendDialog(card_, dragged, card_->task());
  }
  void dropQuick(const DropDetails& details) {
    AppState* app = card_->app_;
    const std::optional<QString> id = dragTaskId(details.payload);
    if (const TaskPtr dragged = app && id ? app->taskById(*id) : nullptr)
      dropDependencyOn(card_, *app, dragged, card_->task());
  }

  TaskCard* card_;
  DwellDragTarget* dwell_;
};

// fields.task must not be null, as its id is read at once. The scopes are not looked up here but
// in event(), when the card is being put into a widget tree.
TaskCard::TaskCard(Fields fields, QWidget* parent) : QWidget(parent), fields_(std::move(fields)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Names and chips wrap, so a narrower card is taller, and a parent layout has to ask for the
  // height by width.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setObjectName(QStringLiteral("taskCard-") + fields_.task->id);
  // The margin and the space outside rounded corners stay unpainted, so Qt must go on painting
  // what lies behind the card.
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  new WebContextMenuScope(this);
  dropTarget_ = new DropTarget(
      this, {.willAccept = [this](const DragPayload& p, QPoint at) { return willAccept(p, at); },
             .move = {},
             .leave = [this] { setHover(Hover::none, std::nullopt); },
             .drop = [this](const DropDetails& d) { dropOn(d.payload, d.position); }});
  // Named children, so that tests can find and fire them.
  longPress_.setParent(this);
  longPress_.setObjectName(QStringLiteral("longPress"));
  longPress_.setSingleShot(true);
  longPress_.setInterval(kDragHoldDelay);
  // The flag tells the release that follows that this press is used up; without it the card would
  // be toggled and then tapped as well.
  connect(&longPress_, &QTimer::timeout, this, [this] {
    longPressed_ = true;
    toggleSelf();
  });
  mobileTap_.setParent(this);
  mobileTap_.setObjectName(QStringLiteral("mobileTap"));
  // Has no interval of its own: the release that starts it passes the system's double click time.
  mobileTap_.setSingleShot(true);
  connect(&mobileTap_, &QTimer::timeout, this, [this] { openTaskEditor(this, fields_.task); });
}

TaskCard::~TaskCard() = default;

// fields.task must not be null. The drag source and the child widgets are brought in line with the
// new fields as well as the layout, since the new position may forbid some of them.
void TaskCard::setFields(Fields fields) {
  // A tap waiting to open the editor was on the card's former task.
  if (fields.task->id != fields_.task->id) mobileTap_.stop();
  fields_ = std::move(fields);
  // A long list hands a card on to another task as it scrolls.
  setObjectName(QStringLiteral("taskCard-") + fields_.task->id);
  syncDragSource();
  syncStrip();
  // Has to come before invalidate, because the layout makes the name narrower by the badge's
  // width.
  syncBadge();
  invalidate();
}

// A change of parent may come while the tree above is still incomplete, so missing scopes are
// tolerated then. Polish comes before the first showing, and by then the scopes are required.
bool TaskCard::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange) attachScopes(false);
  if (e->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(e);
}

// May run many times. It compares what it finds with what it holds, and on a difference drops the
// old connections before making new ones, so that no change is handled twice.
void TaskCard::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  // With one of the two missing, all members stay as they were and a later call tries again.
  if (!app || !themes) return;
  SettingsController* settings = SettingsScope::maybeOf(this);
  LayoutScope* layoutScope = LayoutScope::maybeOf(this);
  // Without the cloud's sharing service no badge is drawn.
  CloudSessionScope* cloud = CloudSessionScope::maybeOf(this);
  SharesService* shares = cloud ? &cloud->shares() : nullptr;
  if (app == app_ && themes == themes_ && settings == settings_ && layoutScope == layoutScope_ &&
      shares == shares_)
    return;
  // shares_ is not listed because its connection has the badge as its context and goes when
  // syncBadge deletes the badge.
  for (QObject* old : {static_cast<QObject*>(app_.data()), static_cast<QObject*>(themes_.data()),
                       static_cast<QObject*>(settings_.data()),
                       static_cast<QObject*>(layoutScope_.data())})
    if (old) disconnect(old, nullptr, this, nullptr);
  // The buses and the selection are objects of their own, so disconnecting the app state does not
  // cover them.
  if (app_) {
    for (const ChangeBus* bus : {&app_->itemsBus(), &app_->tagsBus(), &app_->projectsBus()})
      disconnect(bus, nullptr, this, nullptr);
    disconnect(&app_->selection(), nullptr, this, nullptr);
  }
  app_ = app;
  themes_ = themes;
  settings_ = settings;
  layoutScope_ = layoutScope;
  shares_ = shares;
  for (const ChangeBus* bus : {&app->itemsBus(), &app->tagsBus(), &app->projectsBus()})
    connect(bus, &ChangeBus::changed, this, &TaskCard::onModelChanged);
  // A selection changes no measurement, so a repaint does and the cached layouts stay.
  connect(&app->selection(), &SelectionController::changed, this, qOverload<>(&QWidget::update));
  connect(themes, &ThemeScope::changed, this, &TaskCard::invalidate);
  if (settings) connect(settings, &SettingsController::changed, this, &TaskCard::syncStrip);
  if (layoutScope)
    connect(layoutScope, &LayoutScope::mobileChanged, this, [this] {
      // The mode decides the default check box, the drag axis and the edit button, so the drag
      // source and the layout both follow it.
      mobile_ = LayoutScope::of(this);
      syncDragSource();
      invalidate();
    });
  // A press that became a drag is no tap, even when the drag is cancelled
  // before the release.
  DragManager* drags = Scope<DragManager>::maybeOf(this);
  if (drags != drags_) {
    if (drags_) disconnect(drags_, nullptr, this, nullptr);
    drags_ = drags;
    if (drags)
      connect(drags, &DragManager::dragStarted, this, [this] {
        // With pressAt_ empty, the release at the end of the drag returns without acting.
        pressAt_.reset();
        longPress_.stop();
        mobileTap_.stop();
        if (editButton_) editButton_->cancelPress();
      });
  }
  // Read before the calls below, since the drag source and the layout depend on it.
  mobile_ = LayoutScope::of(this);
  syncDragSource();
  syncStrip();
  syncBadge();
  invalidate();
}

// A task the store no longer knows keeps its last record, so the card can go on painting.
void TaskCard::onModelChanged() {
  // The store may hold a newer record under the same id.
  if (const TaskPtr fresh = app_ ? app_->taskById(fields_.task->id) : nullptr)
    fields_.task = fresh;
  syncBadge();
  invalidate();
}

// The cache is cleared first, because updateGeometry leads the parent layout to ask for heights
// again and placeChildren reads the layout at once. References got from layoutFor do not survive
// this call.
void TaskCard::invalidate() {
  layouts_.clear();
  updateGeometry();
  placeChildren();
  update();
}

bool TaskCard::mobile() const { return mobile_; }

// An explicit setting in the fields wins; without one the box shows on the desktop and not on
// mobile.
bool TaskCard::withCheckbox() const { return fields_.withCheckbox.value_or(!mobile_); }

// A card that belongs to a batch has no drag source of its own. A standalone one keeps its source
// for as long as it stays standalone.
void TaskCard::syncDragSource() {
  const bool wanted = fields_.position == BatchPosition::none;
  if (!wanted) {
    // The member is null before the object is destroyed, so nothing can reach a half-deleted
    // source through it.
    delete std::exchange(dragSource_, nullptr);
    return;
  }
  DragSourceOptions options;
  if (mobile_ || kTouchPlatform) options.axis = DragAxis::horizontal;
  // The source can stay when the card changes hands, because its callbacks read fields_ when a
  // drag starts and not when it was made.
  if (dragSource_) {
    dragSource_->setOptions(options);
    return;
  }
  dragSource_ = new DragSource(
      this, [this] { return DragPayload::of(TaskDrag{fields_.task->id}); },
      [this] {
        const SelectionController& selection = app_->selection();
        // With three tasks selected, dragging one of them shows 3, while dragging a fourth shows
        // 1. The payload names this card's task alone in both cases.
        const int count = selection.containsTask(fields_.task->id) ? selection.count() : 1;
        return centeredDragFeedback(taskDragChip(this, fields_.task->name, count));
      },
      options);
}

// Without a settings scope the strip is treated as switched off.
void TaskCard::syncStrip() {
  const bool wanted = fields_.position == BatchPosition::none && settings_ &&
                      settings_->batchDragEnabled();
  if (!wanted) {
    delete std::exchange(strip_, nullptr);
    return;
  }
  if (!strip_) {
    strip_ = new BatchStrip(this);
    // Qt leaves a child hidden when it is added to a parent already on screen, so it has to be
    // shown by hand.
    strip_->show();
  }
  placeChildren();
}

void TaskCard::syncBadge() {
  if (!shares_ || !fields_.task->shareId) {
    delete std::exchange(badge_, nullptr);
    return;
  }
  // The same badge can go on serving another task, but not another service, so a new service means
  // a new badge.
  if (badge_ && badge_->shares() == shares_) {
    badge_->setTask(fields_.task);
    return;
  }
  delete badge_;
  badge_ = new SharedTaskBadge(*shares_, fields_.task, this);
  // The badge follows the service first; then the name makes room for it.
  connect(shares_, &SharesService::changed, badge_, [this] { invalidate(); });
  badge_->show();
}

// The reference holds until the cache is cleared or its entry is dropped. When four widths are
// stored, one goes before a fifth is added, so don't keep a reference while asking for other
// widths.
const TaskCard::Layout& TaskCard::layoutFor(int width) const {
  auto found = layouts_.find(width);
  if (found != layouts_.end()) return *found->second;
  // A few widths at most: the shown one and those the list asks about.
  if (layouts_.size() >= 4) layouts_.erase(layouts_.begin());
  return *layouts_.emplace(width, buildLayout(width)).first->second;
}

// Works down the card with y as a cursor: name row, prerequisites, subtasks, footer. Each part
// starts where the one above ended. Before the scopes are attached it returns a bare layout of
// height 0.
std::shared_ptr<TaskCard::Layout> TaskCard::buildLayout(int width) const {
  ++layoutPasses_;
  auto l = std::make_shared<Layout>();
  l->width = width;
  if (!app_ || !themes_) return l;
  AppState& app = *app_;
  const Theme& t = themes_->theme();
  const Task& task = *fields_.task;
  const bool standalone = fields_.position == BatchPosition::none;
  // Cards in a batch get no margin, so they can join edge to edge.
  const double margin = standalone ? tokens::kSpaceXs : 0;
  switch (fields_.position) {
    case BatchPosition::none:
    case BatchPosition::folded:
      l->corners = CornerRadii::all(kCornerRadius);
      break;
    case BatchPosition::first:
      // The order is top left, top right, bottom right, bottom left: the first card of a batch is
      // rounded at the top and square where the next one joins it.
      l->corners = {kCornerRadius, kCornerRadius, 0, 0};
      break;
    case BatchPosition::middle:
      break;
  }
  l->fill = modeTint(app, t, task.modeId).value_or(t.color(t.colors.surfaceContainerLow));
  double left = 0;
  // The stripe takes its width from the left and moves all the content over. Without a visible
  // path the content starts at the plain padding.
  if (hasVisiblePath(app, task.pathIds, task.goalId)) {
    l->stripe = pathStripe(app, task.pathIds, {.goalId = task.goalId});
    left = tokens::kCardStripe;
  }
  const double x0 = left + kPadLeft;
  const double inner = std::max(1.0, width - x0 - kPadRight);
  double y = margin + tokens::kSpaceSm;

  // Name row, the check box inline before the first line.
  l->nameFont = styleFont(t, kNameSize, 600);
  l->nameFont.setStrikeOut(task.isCompleted);
  const QColor onSurface = t.color(t.colors.onSurface);
  // Completed is tested before scheduled, so a task that is both takes the completed ink.
  l->nameInk = task.isCompleted              ? withAlpha(onSurface, 0.51)
               : app.taskIsScheduled(task) ? withAlpha(onSurface, 0.45)
                                             : onSurface;
  const double indent = withCheckbox() ? kCheckBoxSize + tokens::kSpaceSm : 0;
  const QSizeF badgeSize = badge_ ? QSizeF(badge_->sizeHint()) : QSizeF(0, 0);
  // The badge's width is taken from all the lines of the name, not just from the first beside it.
  const double nameWidth = std::max(1.0, inner - badgeSize.width());
  std::optional<int> maxLines = fields_.maxNameLines;
  if (maxLines) {
    // Counting characters proves most names fit without measuring them.
    const double s = t.textScaler.scale(kNameSize);
    if (s > 0 && !task.name.contains(QLatin1Char('\n')) &&
        std::floor(nameWidth / s) * *maxLines >= task.name.size())
      maxLines.reset();
  }
  l->name = layOut(task.name, l->nameFont, nameWidth, indent, maxLines);
  const double firstLine = l->name.lines > 0 ? l->name.layout->lineAt(0).height() : 0;
  const double rowTop = y;
  l->namePos = QPointF(x0, y + std::max(0.0, (kCheckBoxSize - firstLine) / 2));
  double nameBottom = l->namePos.y() + l->name.height;
  // The row for the lone ellipsis has to be added to the height here, or the parts below would be
  // drawn over it.
  if (l->name.cut) {
    l->ellipsisLine = QPointF(x0, nameBottom);
    nameBottom += QFontMetricsF(l->nameFont).lineSpacing();
  }
  if (withCheckbox()) {
    const double boxTop = rowTop + std::max(0.0, (firstLine - kCheckBoxSize) / 2);
    l->checkBox = QRectF(x0, boxTop, kCheckBoxSize, kCheckBoxSize);
    nameBottom = std::max(nameBottom, boxTop + kCheckBoxSize);
  }
  if (badge_) {
    l->badge = QRectF(QPointF(x0 + inner - badgeSize.width(), rowTop), badgeSize);
    // The name, the box and the badge share one row; the next part starts under whichever reaches
    // lowest.
    nameBottom = std::max(nameBottom, l->badge->bottom());
  }
  y = nameBottom;

  // Prerequisites, and the task hovering to become one.
  l->prereqFont = styleFont(t, kSmallSize);
  std::vector<Layout::Prereq> prereqs;
  // Ids the store doesn't know are left out without a trace on the card.
  for (const QString& id : task.dependencyIds) {
    if (const TaskPtr dep = app.taskById(id))
      prereqs.push_back({dep->name, {},
                         dep->isCompleted ? kLightBlue : withAlpha(onSurface, 0.45),
                         false});
  }
  // Shows in italics what a drop would add, so the card can grow while a task hovers over it. The
  // card's own task and one already listed add nothing.
  if (hoverTaskId_ && *hoverTaskId_ != task.id && !task.dependencyIds.contains(*hoverTaskId_)) {
    if (const TaskPtr hovering = app.taskById(*hoverTaskId_))
      prereqs.push_back({hovering->name, {}, withAlpha(t.color(t.colors.primary), 0.55), true});
  }
  if (!prereqs.empty()) {
    y += 2;
    QFont italic = l->prereqFont;
    italic.setItalic(true);
    double x = 0;
    double lineHeight = QFontMetricsF(l->prereqFont).height();
    for (Layout::Prereq& pre : prereqs) {
      const QFontMetricsF m(pre.italic ? italic : l->prereqFont);
      // Cut to the full inner width first, so a name alone on a line is sure to fit.
      pre.text = m.elidedText(pre.text, Qt::ElideRight, inner);
      const double w = m.horizontalAdvance(pre.text);
      // With inner 200, a name of 120 followed by one of 90 wraps. The x > 0 test keeps the first
      // name of a line where it is, so a very wide one leaves no empty line above it.
      if (x > 0 && x + w > inner) {
        x = 0;
        y += lineHeight;
      }
      // drawText at a point puts the baseline there, hence the ascent.
      pre.pos = QPointF(x0 + x, y + m.ascent());
      x += w + tokens::kSpaceMd;
    }
    // The loop adds a line's height when it wraps; the last line is still owed one.
    y += lineHeight;
    l->prereqs = std::move(prereqs);
  }

  // Subtask rows.
  const AppState::TaskList subtasks = app.shownSubtasksOf(task);
  if (!subtasks.empty()) {
    y += 2;
    l->subtaskFont = styleFont(t, kSubtaskSize);
    const double rowLeft = x0 + 8;
    const double rowWidth = inner - 8 - 4;
    for (const TaskPtr& sub : subtasks) {
      Layout::SubtaskRow row;
      row.subtask = sub;
      QFont font = l->subtaskFont;
      font.setStrikeOut(sub->isCompleted);
      // The text starts 14 + 4 + 15 + 6 = 39 right of the row. With inner 200 the row is 188 wide,
      // which leaves 149 for the text.
      const double textLeft = rowLeft + kSubtaskHandle + 4 + kSubtaskCheck + 6;
      row.text = layOut(sub->name, font, std::max(1.0, rowLeft + rowWidth - textLeft), 0,
                        std::nullopt);
      // Grip, check mark and text are centred on the taller of check mark and text. A name of
      // several lines therefore has its check mark halfway down.
      const double h = std::max(kSubtaskCheck, row.text.height);
      const double top = y + 2;
      row.handle = QRectF(rowLeft, top + (h - kSubtaskHandle) / 2, kSubtaskHandle, kSubtaskHandle);
      row.check = QRectF(rowLeft + kSubtaskHandle + 4, top + (h - kSubtaskCheck) / 2,
                         kSubtaskCheck, kSubtaskCheck);
      row.textPos = QPointF(textLeft, top + (h - row.text.height) / 2);
      // The widest line as really set, not the width on offer, bounds the tap area.
      double textWidth = 0;
      for (int i = 0; i < row.text.lines; ++i)
        textWidth = std::max(textWidth, row.text.layout->lineAt(i).naturalTextWidth());
      row.tap = QRectF(row.check.left(), top, textLeft + textWidth - row.check.left(), h);
      y = top + h + 2;
      l->subtasks.push_back(std::move(row));
    }
  }

  // Footer: the chips in a wrap, then the estimate and, on the desktop,
  // the edit button once there is an editor to open.
  y += 4;
  l->smallFont = styleFont(t, kSmallSize);
  l->estimate = QString::number(task.estimatedMinutes) + QLatin1Char('m');
  const QFontMetricsF small(l->smallFont);
  const double estimateWidth = small.horizontalAdvance(l->estimate);
  // Asks for an editor each time a layout is built, so the button appears only where a click would
  // open something.
  const bool editable = !mobile_ && offersEditor(this, EditorIntents::Kind::taskEditor);
  // A narrow card puts the edit button under the estimate: side by side they
  // would overlap, and the estimate would run out of the card.
  const bool editBeside = editable && estimateWidth + tokens::kSpaceXs + kEditButton <= inner;
  // Zero when the button goes below, so the estimate moves to the right edge and the chips gain
  // the room.
  const double editWidth = editBeside ? tokens::kSpaceXs + kEditButton : 0;
  const double chipsWidth = std::max(1.0, inner - estimateWidth - editWidth - 4);
  if (fields_.showGoal && task.goalId) l->goal = goalChip(app, t, task.goalId);
  if (!task.labelIds.isEmpty())
    l->labels = labelChips(app, t, task.labelIds, {.maxWidth = chipsWidth});
  QSizeF wrap(0, 0);
  const QSizeF goalSize = l->goal.isEmpty() ? QSizeF(0, 0) : l->goal.size();
  const QSizeF labelSize = l->labels.isEmpty() ? QSizeF(0, 0) : l->labels.size();
  // A goal chip of 80 and labels of 100 need 184 with the gap: in a chips width of 150 the labels
  // go below the goal, in 200 they stand beside it.
  if (!l->goal.isEmpty() && !l->labels.isEmpty() &&
      goalSize.width() + 4 + labelSize.width() > chipsWidth) {
    l->goalPos = QPointF(x0, y);
    l->labelsPos = QPointF(x0, y + goalSize.height() + 2);
    wrap = QSizeF(std::max(goalSize.width(), labelSize.width()),
                  goalSize.height() + 2 + labelSize.height());
  } else {
    // Side by side, the lower of the two is centred on the taller. A missing chip has size 0, so
    // this branch serves one chip or none as well.
    const double run = std::max(goalSize.height(), labelSize.height());
    l->goalPos = QPointF(x0, y + (run - goalSize.height()) / 2);
    const double labelsX = l->goal.isEmpty() ? x0 : x0 + goalSize.width() + 4;
    l->labelsPos = QPointF(labelsX, y + (run - labelSize.height()) / 2);
    wrap = QSizeF(labelsX - x0 + labelSize.width(), run);
  }
  const double footer = std::max({wrap.height(), small.height(), editBeside ? kEditButton : 0.0});
  // Ends where the edit button's gap begins, or at the inner right edge when no button stands
  // beside it.
  l->estimateBox =
      QRectF(x0 + std::max(0.0, inner - editWidth - estimateWidth), y, estimateWidth, footer);
  if (editBeside) {
    l->editButton =
        QRectF(x0 + inner - kEditButton, y + (footer - kEditButton) / 2, kEditButton, kEditButton);
  } else if (editable) {
    l->editButton = QRectF(x0 + inner - kEditButton, y + footer, kEditButton, kEditButton);
  }
  // Chips that stack higher than the text and button set the footer's height themselves; lower
  // ones are centred in it.
  if (wrap.height() < footer) {
    l->goalPos.ry() += (footer - wrap.height()) / 2;
    l->labelsPos.ry() += (footer - wrap.height()) / 2;
  }
  // A button placed under the estimate is not part of `footer` and needs its own 28 here.
  y += footer + (editable && !editBeside ? kEditButton : 0.0) + tokens::kSpaceSm;

  l->card = QRectF(0, margin, width, y - margin);
  // Both margins are in the height, which is rounded up: 65.3 becomes 66, so the bottom edge isn't
  // cut off.
  l->height = static_cast<int>(std::ceil(y + margin));
  return l;
}

QSize TaskCard::sizeHint() const {
  // Before the first resize there is no width to go by, so 320 stands in.
  const int w = width() > 0 ? width() : 320;
  return {w, heightForWidth(w)};
}

QSize TaskCard::minimumSizeHint() const { return {120, heightForWidth(120)}; }

int TaskCard::heightForWidth(int width) const { return layoutFor(width).height; }

QRect TaskCard::checkBoxRect() const {
  const Layout& l = layoutFor(width());
  return l.checkBox ? l.checkBox->toAlignedRect() : QRect();
}

QRect TaskCard::estimateRect() const { return layoutFor(width()).estimateBox.toAlignedRect(); }

// Empty without a goal chip. An empty rectangle contains no point, so the release handler can test
// it as it is.
QRect TaskCard::goalChipRect() const {
  const Layout& l = layoutFor(width());
  return l.goal.isEmpty() ? QRect() : QRectF(l.goalPos, l.goal.size()).toAlignedRect();
}

std::pair<int, bool> TaskCard::nameLines() const {
  const Layout& l = layoutFor(width());
  return {l.name.lines, l.name.cut};
}

// Reads the laid out text, not the task's name, so ellipses are included. When the first word was
// moved below the check box, the first entry can be empty.
QStringList TaskCard::nameLineTexts() const {
  const Layout& l = layoutFor(width());
  QStringList texts;
  for (int i = 0; i < l.name.lines; ++i) {
    const QTextLine line = l.name.layout->lineAt(i);
    texts.append(l.name.layout->text().mid(line.textStart(), line.textLength()).trimmed());
  }
  return texts;
}

QList<QRect> TaskCard::subtaskHandleRects() const {
  QList<QRect> rects;
  for (const Layout::SubtaskRow& row : layoutFor(width()).subtasks)
    rects.append(row.handle.toAlignedRect());
  return rects;
}

QList<QRect> TaskCard::subtaskTapRects() const {
  QList<QRect> rects;
  for (const Layout::SubtaskRow& row : layoutFor(width()).subtasks)
    rects.append(row.tap.toAlignedRect());
  return rects;
}

void TaskCard::resizeEvent(QResizeEvent*) { placeChildren(); }

// Brings the child widgets in line with the layout at the current width. It can run at any time,
// and does nothing before the app state is attached or while the card has no width.
void TaskCard::placeChildren() {
  if (!app_ || width() <= 0) return;
  const Layout& l = layoutFor(width());
  // One handle per subtask row, reused while the ids stay.
  std::vector<SubtaskHandle*> kept;
  for (size_t i = 0; i < l.subtasks.size(); ++i) {
    const QString& id = l.subtasks[i].subtask->id;
    // A handle is reused when the same place still has the same id. Going from a, b, c to a, c
    // keeps a, makes a new handle for c, and deletes the old b and c. Taking it out with the
    // exchange leaves null behind, so the loop below spares it.
    SubtaskHandle* handle = i < handles_.size() && handles_[i]->subtaskId() == id
                                ? std::exchange(handles_[i], nullptr)
                                : new SubtaskHandle(this, id);
    // Reaches two pixels past the painted grip on each side, to make it easier to grab.
    handle->setGeometry(l.subtasks[i].handle.toAlignedRect().adjusted(-2, -2, 2, 2));
    handle->show();
    kept.push_back(handle);
  }
  for (SubtaskHandle* old : handles_) delete old;
  handles_ = std::move(kept);
  if (l.editButton) {
    if (!editButton_) editButton_ = new EditButton(this);
    // An estimate of 0 marks a microtask; willAccept uses the same test to keep tasks from being
    // absorbed into one.
    editButton_->setTip(fields_.task->estimatedMinutes == 0 ? QStringLiteral("Edit microtask")
                                                            : QStringLiteral("Edit task"));
    editButton_->setGeometry(l.editButton->toAlignedRect());
    editButton_->show();
  } else {
    delete std::exchange(editButton_, nullptr);
  }
  if (badge_ && l.badge) badge_->setGeometry(l.badge->toAlignedRect());
  if (strip_) {
    const int h = kBatchStripHeight + (kTouchPlatform ? 6 : 0);
    // Lined up with the card's bottom edge and not the widget's, which lies lower by the margin.
    strip_->setGeometry(0, qRound(l.card.bottom()) - h, width(), h);
    // Goes above the other children so that a drag held at the bottom reaches the strip first.
    strip_->raise();
    // The strip takes drops only; the button over it keeps its clicks.
    if (editButton_) editButton_->raise();
  }
}

void TaskCard::paintEvent(QPaintEvent*) {
  if (!app_ || !themes_) return;
  const Layout& l = layoutFor(width());
  const Theme& t = themes_->theme();
  const Task& task = *fields_.task;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);

  const QPainterPath shape = roundedRect(l.card, l.corners);
  // The clip lasts until the matching restore. Outline and selection frame are drawn after it,
  // outside the clip.
  p.save();
  // Only the stripe runs into the rounded corners; a rectangle clips the
  // rest at a fraction of a path's cost.
  if (l.stripe.isEmpty())
    p.setClipRect(l.card);
  else
    p.setClipPath(shape);
  p.fillPath(shape, l.fill);
  if (!l.stripe.isEmpty()) l.stripe.paint(p, l.card.topLeft(), l.card.height());

  // Check box, with the ring of a task about to be absorbed.
  if (l.checkBox) {
    const QRectF box = l.checkBox->adjusted(1, 1, -1, -1);
    if (task.isCompleted) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(t.colors.primary));
      p.drawRoundedRect(box, 2, 2);
      QPen tick(t.color(t.colors.onPrimary), 2);
      tick.setCapStyle(Qt::RoundCap);
      tick.setJoinStyle(Qt::RoundJoin);
      p.setPen(tick);
      // The points are measured from the corner of the box's inner 16 by 16 square, so a change of
      // kCheckBoxSize needs new ones.
      p.drawPolyline(QPolygonF({box.topLeft() + QPointF(3.5, 8), box.topLeft() + QPointF(6.5, 11),
                                box.topLeft() + QPointF(12.5, 4.5)}));
    } else {
      p.setPen(QPen(t.color(t.colors.onSurfaceVariant), 2));
      p.setBrush(Qt::NoBrush);
      // A pen 2 wide spreads 1 to each side of its line. Drawn one pixel further in, the empty box
      // ends at the same outer edge as the filled one.
      p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
    if (hover_ == Hover::checkBox) {
      p.setPen(QPen(t.color(t.colors.primary), 2));
      p.setBrush(Qt::NoBrush);
      // 18 / 2 + 3 = 12, so the ring goes around the box without touching its sides.
      const double r = kCheckBoxSize / 2 + 3;
      p.drawEllipse(l.checkBox->center(), r, r);
    }
  }

  p.setPen(l.nameInk);
  drawParagraph(p, l.name, l.namePos);
  if (l.ellipsisLine) {
    p.setFont(l.nameFont);
    p.drawText(*l.ellipsisLine + QPointF(0, QFontMetricsF(l.nameFont).ascent()), kEllipsis);
  }

  if (!l.prereqs.empty()) {
    QFont italic = l.prereqFont;
    italic.setItalic(true);
    for (const Layout::Prereq& pre : l.prereqs) {
      p.setFont(pre.italic ? italic : l.prereqFont);
      p.setPen(pre.ink);
      p.drawText(pre.pos, pre.text);
    }
  }

  const QColor onSurface = t.color(t.colors.onSurface);
  for (const Layout::SubtaskRow& row : l.subtasks) {
    p.drawPixmap(row.handle.topLeft(), glyphIcon(Glyph::dragIndicator, withAlpha(onSurface, 0.4),
                                                 int(kSubtaskHandle))
                                           .pixmap(int(kSubtaskHandle)));
    const bool done = row.subtask->isCompleted;
    p.drawPixmap(row.check.topLeft(),
                 glyphIcon(done ? Glyph::checkBoxChecked : Glyph::checkBoxOutline,
                           done ? t.color(t.colors.primary) : withAlpha(onSurface, 0.5),
                           int(kSubtaskCheck))
                     .pixmap(int(kSubtaskCheck)));
    p.setPen(withAlpha(onSurface, done ? 0.51 : 0.8));
    drawParagraph(p, row.text, row.textPos);
  }

  if (!l.goal.isEmpty()) l.goal.paint(p, l.goalPos);
  if (!l.labels.isEmpty()) l.labels.paint(p, l.labelsPos);
  p.setFont(l.smallFont);
  p.setPen(withAlpha(onSurface, 0.5));
  p.drawText(l.estimateBox, Qt::AlignRight | Qt::AlignVCenter, l.estimate);
  p.restore();

  // Outline: a drop first, then overdue, then due today.
  const DateTime today = dateOnly(Clock::now().toLocal());
  QColor edge = withAlpha(neutralOutlineVariant(t), 0.4);
  double edgeWidth = 1;
  // A drop aimed at the check box does not count here: it has its ring, and the edge keeps its due
  // colour.
  if (hover_ == Hover::card) {
    edge = t.color(t.colors.primary);
    edgeWidth = 2;
  } else if (task.isOverdue(today)) {
    edge = t.color(t.colors.error);
    edgeWidth = 1.5;
  } else if (task.isDueToday(today)) {
    edge = habitAmber(t);
    edgeWidth = 1.5;
  }
  // The edge lies inside the shape: the band between it and the shape
  // drawn in by the edge's width, filled rather than stroked and clipped.
  const CornerRadii& c = l.corners;
  // An inner corner shrinks with the edge: radius 8 under an edge of 2 becomes 6, which keeps the
  // band equally wide around the bend. Square corners stay at 0.
  const auto less = [edgeWidth](double r) { return std::max(0.0, r - edgeWidth); };
  QPainterPath band = shape;
  band.addPath(roundedRect(l.card.adjusted(edgeWidth, edgeWidth, -edgeWidth, -edgeWidth),
                           {less(c.topLeft), less(c.topRight), less(c.bottomRight),
                            less(c.bottomLeft)}));
  // The inner shape lies within the outer one. With the odd-even rule the area inside both is left
  // out, so just the ring between them is filled.
  band.setFillRule(Qt::OddEvenFill);
  p.fillPath(band, edge);

  // Cards in a batch draw no selection frame of their own.
  if (fields_.position == BatchPosition::none && app_->selection().containsTask(task.id)) {
    const QColor primary = t.color(t.colors.primary);
    const QRectF frame = l.card.adjusted(1, 1, -1, -1);
    p.setPen(QPen(primary, 2));
    p.setBrush(withAlpha(primary, 0.06));
    p.drawRoundedRect(frame, kCornerRadius, kCornerRadius);
  }
}

// --- Pointer

bool TaskCard::selectionMode() const {
  // A selection of another kind does not count, so on mobile it doesn't turn a tap into a toggle.
  // Needs app_ to be set.
  const SelectionController& s = app_->selection();
  return s.kind() == SelectionKind::Task && s.isNotEmpty();
}

// No value means the card stands for its own task alone; a list means that selecting it selects
// the whole batch.
std::optional<QStringList> TaskCard::batchIds() const {
  if (!fields_.batchTasks) return std::nullopt;
  QStringList ids;
  for (const TaskPtr& t : *fields_.batchTasks) ids.append(t->id);
  return ids;
}

// A batch is switched as a whole. With a of a, b, c selected, the first call adds b and c, and the
// next one, finding all three selected, takes all three out.
void TaskCard::toggleSelf() {
  SelectionController& s = app_->selection();
  const std::optional<QStringList> batch = batchIds();
  if (!batch) return s.toggle(SelectionKind::Task, fields_.task->id);
  const bool all = std::all_of(batch->begin(), batch->end(),
                               [&](const QString& id) { return s.containsTask(id); });
  for (const QString& id : *batch)
    if (all || !s.containsTask(id)) s.toggle(SelectionKind::Task, id);
}

// The modifiers are tested in order: Control or Meta toggles, Shift extends a range, and a plain
// tap replaces the selection or clears it if it already was just this card or its batch.
void TaskCard::tap(Qt::KeyboardModifiers modifiers) {
  SelectionController& s = app_->selection();
  const QString& id = fields_.task->id;
  if (modifiers & (Qt::ControlModifier | Qt::MetaModifier)) return toggleSelf();
  if (modifiers & Qt::ShiftModifier) {
    // Without the order of the surrounding tasks there is no range to span, so Shift falls back to
    // a toggle.
    if (!fields_.orderedTasks) return toggleSelf();
    QStringList order;
    for (const TaskPtr& t : *fields_.orderedTasks) order.append(t->id);
    return s.rangeTo(SelectionKind::Task, id, order);
  }
  if (const std::optional<QStringList> batch = batchIds()) {
    // Compared as sets, so the order in which the batch was selected doesn't matter.
    const QSet<QString> selected(s.ids().begin(), s.ids().end());
    const QSet<QString> members(batch->begin(), batch->end());
    if (s.kind() == SelectionKind::Task && selected == members) return s.clear();
    return s.replace(SelectionKind::Task, *batch);
  }
  // Must stand before the next test. With a, b and c selected, a tap on a leaves a alone; the next
  // line would clear all three.
  if (s.count() > 1 && s.containsTask(id)) return s.replace(SelectionKind::Task, {id});
  if (s.containsTask(id)) return s.clear();
  s.replace(SelectionKind::Task, {id});
}

void TaskCard::mousePressEvent(QMouseEvent* e) {
  // Other buttons, and presses before the scopes are attached, go to QWidget, which passes them on
  // to the parent.
  if (e->button() != Qt::LeftButton || !app_) return QWidget::mousePressEvent(e);
  pressAt_ = e->position().toPoint();
  longPressed_ = false;
  if (mobile_) longPress_.start();
  e->accept();
}

void TaskCard::mouseReleaseEvent(QMouseEvent* e) {
  longPress_.stop();
  // The press is used up whatever follows, so one press can't act twice.
  const std::optional<QPoint> at = std::exchange(pressAt_, std::nullopt);
  if (e->button() != Qt::LeftButton || !at || !app_ || longPressed_ ||
      !rect().contains(e->position().toPoint()))
    return;
  const Layout& l = layoutFor(width());
  // What was hit is decided by where the press began, not where it ended; the release only has to
  // be on the card. The slop makes the 18 box a 24 square.
  if (l.checkBox && l.checkBox->adjusted(-kCheckBoxSlop, -kCheckBoxSlop, kCheckBoxSlop,
                                         kCheckBoxSlop)
                        .contains(*at)) {
    toggleTaskDone(this, *app_, fields_.task->id);
    return;
  }
  for (const Layout::SubtaskRow& row : l.subtasks) {
    if (row.tap.contains(*at)) {
      toggleTaskDone(this, *app_, row.subtask->id);
      return;
    }
  }
  if (fields_.task->goalId && offersEditor(this, EditorIntents::Kind::goalPage) && goalChipRect().contains(*at))
    return openGoalPage(this, *fields_.task->goalId);
  if (!mobile_) return tap(e->modifiers());
  // While tasks are selected a tap toggles at once. Otherwise opening the editor waits for the
  // double click time to pass.
  if (selectionMode()) return toggleSelf();
  // A second tap may follow and complete the task instead.
  if (offersEditor(this, EditorIntents::Kind::taskEditor)) mobileTap_.start(QApplication::doubleClickInterval());
}

void TaskCard::mouseDoubleClickEvent(QMouseEvent* e) {
  // The desktop has no double tap: the second click is a click of its own.
  if (!mobile_ || selectionMode() || e->button() != Qt::LeftButton)
    return mousePressEvent(e);
  // The second release still arrives after this event. Clearing the press keeps it from acting,
  // and stopping the timer keeps the first tap from opening the editor.
  pressAt_.reset();
  mobileTap_.stop();
  toggleTaskDone(this, *app_, fields_.task->id);
}

void TaskCard::contextMenuEvent(QContextMenuEvent* e) {
  if (!app_) return;
  // An ignored event would go on to the parent widget as well.
  e->accept();
  showTaskCardMenu(this, *app_, fields_.task, e->globalPos());
}

// --- Drops

bool TaskCard::willAccept(const DragPayload& payload, QPoint at) {
  // Besides answering, this sets the hover state that dropOn later relies on, so each way out sets
  // it for the payload in hand.
  if (!app_) return false;
  if (payload.is<TagChipDrag>()) {
    setHover(Hover::card, std::nullopt);
    return true;
  }
  const std::optional<QString> id = dragTaskId(payload);
  const TaskPtr dragged = id ? app_->taskById(*id) : nullptr;
  const Task& own = *fields_.task;
  // A payload without a known task, or the card's own task, also has to clear the look left by an
  // earlier position.
  if (!dragged || dragged->id == own.id) {
    setHover(Hover::none, std::nullopt);
    return false;
  }
  const Layout& l = layoutFor(width());
  // Tested before the batch check, so a task of the same batch can still be absorbed through the
  // box. On a microtask the box counts as part of the card's body.
  if (l.checkBox && own.estimatedMinutes != 0 &&
      l.checkBox->adjusted(-kCheckBoxSlop, -kCheckBoxSlop, kCheckBoxSlop, kCheckBoxSlop)
          .contains(at)) {
    setHover(Hover::checkBox, std::nullopt);
    return true;
  }
  if (own.batchId && dragged->batchId == own.batchId) {
    setHover(Hover::none, std::nullopt);
    return false;
  }
  // Passing the id makes the next layout list the task among the prerequisites.
  setHover(Hover::card, dragged->id);
  return true;
}

void TaskCard::dropOn(const DragPayload& payload, QPoint at) {
  // Saved first, because the next line resets it. This state, and not the drop's position, tells
  // an absorb from a dependency, so the drop does what the ring or outline showed.
  const Hover was = hover_;
  setHover(Hover::none, std::nullopt);
  if (!app_) return;
  AppState& app = *app_;
  if (const auto* chip = payload.as<TagChipDrag>())
    return applyTagDragToTask(this, app, *chip, fields_.task->id);
  const std::optional<QString> id = dragTaskId(payload);
  const TaskPtr dragged = id ? app.taskById(*id) : nullptr;
  // The task may have gone between the last move and the drop.
  if (!dragged) return;
  Q_UNUSED(at);
  if (was == Hover::checkBox) return app.absorbAsSubtask(dragged, fields_.task);
  dropDependencyOn(this, app, dragged, fields_.task);
}

void TaskCard::setHover(Hover hover, std::optional<QString> taskId) {
  // A moving drag asks again and again with the same answer; returning here saves a layout each
  // time.
  if (hover == hover_ && taskId == hoverTaskId_) return;
  // The name of the hovering task takes up room in the card, so a change of id needs new
  // measurements. A change of look alone needs a repaint.
  const bool relayout = taskId != hoverTaskId_;
  hover_ = hover;
  hoverTaskId_ = std::move(taskId);
  if (relayout) {
    invalidate();
  } else {
    update();
  }
}

// --- Helpers shared with other views

HoverToolTip::HoverToolTip(QWidget* widget) : QObject(widget), widget_(widget) {
  // Starts on entering the widget and shows the tip when it runs out, provided the pointer is
  // still there and there is a tip. Being a child of the widget, this object is deleted along with
  // it.
  timer_.setSingleShot(true);
  timer_.setInterval(kHoverTipDelay);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (widget_->underMouse() && !widget_->toolTip().isEmpty())
      QToolTip::showText(QCursor::pos(), widget_->toolTip(), widget_);
  });
  widget->installEventFilter(this);
}

bool HoverToolTip::eventFilter(QObject*, QEvent* e) {
  switch (e->type()) {
    case QEvent::Enter:
      // An empty tip starts no timer.
      if (!widget_->toolTip().isEmpty()) timer_.start();
      break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
      // A press also ends the wait, so no tip comes up over a click or a drag until the pointer
      // enters again.
      timer_.stop();
      QToolTip::hideText();
      break;
    case QEvent::ToolTip:
      return true;  // only the hover timer shows it
    default:
      break;
  }
  // Everything but the ToolTip event goes on to the widget unchanged.
  return false;
}

// The chip has no parent, so the caller takes it over. The context is used just to find the theme.
QWidget* taskDragChip(const QWidget* context, const QString& name, int count) {
  return new TaskDragChipView(ThemeScope::of(context), name, count);
}

// Makes the target wait for the dragged task. If B already depends on A, dropping B on A would
// make A wait for B too: addDependency refuses, dependsOn(B, A) holds, and the cycle message
// appears.
void dropDependencyOn(QWidget* context, AppState& state, const std::shared_ptr<Task>& dragged,
                      const std::shared_ptr<Task>& target) {
  if (!dragged || !target || dragged->id == target->id) return;
  // The reason for a refusal is worked out afterwards, because addDependency tells no more than
  // whether it worked.
  if (state.addDependency(dragged, target)) return;
  // Only a cycle is worth a word; the other refusals are the model's own.
  const bool cycle = state.canEditShare(target->shareId) &&
                     !target->dependencyIds.contains(dragged->id) &&
                     state.taskService().dependsOn(*dragged, *target);
  if (!cycle) return;
  // Without a context or a messenger above it, the refusal stays silent.
  if (SnackBarMessenger* messenger = context ? SnackBarMessenger::maybeOf(context) : nullptr)
    messenger->showSnackBar(QStringLiteral("Can't add dependency — it would create a cycle."),
                            kCycleSnack);
}

}  // namespace lumenfold
