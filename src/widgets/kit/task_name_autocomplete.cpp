/*
 * Shows a card of matching templates and tasks under a line edit while it has the focus, and hands
 * the picked one to the owner's handler. Text changes and the field's focus, show and hide events
 * lead to sync(), which asks matches() for the cached suggestions and then hides the panel or
 * fills it with fresh rows. place() sets the panel's geometry from the field's position and the
 * card height that rebuild() worked out, so it has to run after rebuild(). A tap on a row and the
 * Tab key end in the same pickTask() and pickTemplate(). The panel is a child of the field's
 * window, not of the field, so the field's ancestors are watched too.
 */
#include "widgets/kit/task_name_autocomplete.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "models/task.h"
#include "models/template.h"
#include "state/services/task/task_name_suggestions.h"
#include "util/dates.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/drag_manager.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tap_tracker.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kElevation = 4;
// Room around the card for its shadow, which falls mostly downwards.
constexpr int kShadowRoom = 6;
constexpr int kShadowRoomAbove = 4;
// rebuild() stacks the rows by this height and layoutRows() sizes them by it, so both must use the
// same value.
constexpr int kRowHeight = 36;

// Dates other than today and tomorrow, past ones included, are written out by fmtDate().
QString whereLabel(const Task& task, DateTime today) {
  if (!task.assignedDate) return QStringLiteral("Backlog");
  if (sameDay(*task.assignedDate, today)) return QStringLiteral("Today");
  if (sameDay(*task.assignedDate, today.addDays(1))) return QStringLiteral("Tomorrow");
  return fmtDate(*task.assignedDate);
}

// Tomorrow has a label of its own but no glyph of its own; it shares the event glyph with the
// other dates.
Glyph whereGlyph(const Task& task, DateTime today) {
  if (!task.assignedDate) return Glyph::moveToInboxOutlined;
  if (sameDay(*task.assignedDate, today)) return Glyph::today;
  return Glyph::event;
}

// One suggestion: icon, name and a trailing note; a tap picks it.
class SuggestionRow : public ThemedView {
 public:
  SuggestionRow(Glyph glyph, QString name, QString trailing, std::function<void()> onTap,
                QWidget* parent)
      : ThemedView(parent),
        glyph_(glyph),
        name_(std::move(name)),
        trailing_(std::move(trailing)),
        onTap_(std::move(onTap)) {
    // A press that took the focus from the field would make sync() hide the panel before the
    // release could pick.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which the hover fill in
    // paintEvent() relies on.
    setAttribute(Qt::WA_Hover);
    setAccessibleName(name_);
    setAccessibleDescription(trailing_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(t.color(t.colors.onSurface), kHoverLayer));
      p.drawRoundedRect(QRectF(rect()).adjusted(tokens::kSpaceXs, 0, -tokens::kSpaceXs, 0), 4, 4);
    }
    const QColor ink = t.color(t.colors.primary);
    // The icon is rendered again only when the theme's primary colour changes, not on each paint.
    if (icon_.isNull() || iconInk_ != ink) {
      icon_ = glyphIcon(glyph_, ink, tokens::kIconSm)
                  .pixmap(tokens::kIconSm, tokens::kIconSm, QIcon::Normal);
      iconInk_ = ink;
    }
    double x = tokens::kSpaceLg;
    p.drawPixmap(QPointF(x, (height() - tokens::kIconSm) / 2.0), icon_);
    x += tokens::kIconSm + tokens::kSpaceLg;

    const QFont trailingFont = t.font(t.text.labelSmall);
    // The note is measured first and gets its full width; the name takes what is left and is
    // elided to fit.
    const int trailingWidth = QFontMetrics(trailingFont).horizontalAdvance(trailing_);
    const double trailingLeft = width() - tokens::kSpaceLg - trailingWidth;
    p.setFont(trailingFont);
    p.setPen(t.color(t.colors.onSurfaceVariant));
    p.drawText(QRectF(trailingLeft, 0, trailingWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
               trailing_);

    const QFont nameFont = t.font(t.text.bodyMedium);
    // A long note in a narrow row could make the difference negative; zero then leaves the name no
    // room.
    const double nameWidth = std::max(0.0, trailingLeft - tokens::kSpaceMd - x);
    p.setFont(nameFont);
    p.setPen(t.color(t.colors.onSurface));
    p.drawText(QRectF(x, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(name_, Qt::ElideRight, int(nameWidth)));
  }
  void mousePressEvent(QMouseEvent* event) override { tap_.press(event); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // release() comes first in the test, so the tracker hears of a release outside the row as
    // well, which then picks nothing.
    if (!tap_.release(event) || !rect().contains(event->position().toPoint())) return;
    // The pick may rebuild the panel and take this row with it.
    const std::function<void()> pick = onTap_;
    // The copy also keeps the captured task or template alive, since the pick methods receive it
    // by reference.
    pick();
  }

 private:
  Glyph glyph_;
  QString name_;
  QString trailing_;
  std::function<void()> onTap_;
  TapTracker tap_;
  QPixmap icon_;
  QColor iconInk_;
};

// The raised card under the field. It never takes the focus: a click on it
// keeps the focus in the field, which it names as its proxy.
class SuggestionPanel : public ThemedView {
 public:
  explicit SuggestionPanel(QWidget* parent) : ThemedView(parent) {
    setObjectName(QStringLiteral("taskNameSuggestions"));
    setFocusPolicy(Qt::NoFocus);
  }

  // The card's rectangle inside the panel.
  QRect card() const {
    // Takes off the margins that place() adds, so a panel 110 high holds a card of 110 - 4 - 6 =
    // 100.
    return rect().adjusted(kShadowRoom, kShadowRoomAbove, -kShadowRoom, -kShadowRoom);
  }
  int cardHeight() const { return cardHeight_; }

  // Stacks the rows from the card's top: templates, then a heading and the tasks if there are any.
  // With a space s and a heading h high, two templates and one task give tops s and s + 36, a
  // heading at 2s + 72, the task at 3s + 72 + h and a card 4s + 108 + h high.
  void rebuild(const std::vector<SuggestionRow*>& templateRows,
               const std::vector<SuggestionRow*>& taskRows) {
    for (const Placed& placed : rows_) {
      // A row's own mouse handler may have led here, so its deletion waits for the event loop;
      // hiding takes it out of sight at once.
      placed.row->hide();
      placed.row->deleteLater();
    }
    rows_.clear();
    int y = tokens::kSpaceXs;
    for (SuggestionRow* row : templateRows) {
      rows_.push_back({row, y});
      y += kRowHeight;
    }
    // Without the reset a list of templates alone would still be painted with the heading of the
    // list before it.
    headingTop_.reset();
    if (!taskRows.empty()) {
      headingTop_ = y + tokens::kSpaceXs;
      y = *headingTop_ + headingHeight() + tokens::kSpaceXs;
      for (SuggestionRow* row : taskRows) {
        rows_.push_back({row, y});
        y += kRowHeight;
      }
    }
    cardHeight_ = y + tokens::kSpaceXs;
    // A new list of the same height brings no resize event, so the rows are laid out here too; if
    // place() then changes the size, resizeEvent() lays them out again.
    layoutRows();
    update();
  }

  // Where the heading's text box starts, from the card's top.
  std::optional<int> headingTop() const { return headingTop_; }

 protected:
  void resizeEvent(QResizeEvent*) override { layoutRows(); }
  void paintEvent(QPaintEvent*) override {
    const Theme& t = theme();
    QPainter p(this);
    // The box reaches above the widget so the card sits kShadowRoomAbove down.
    const QRect box = rect().adjusted(0, kShadowRoomAbove - kShadowRoom, 0, 0);
    paintRaisedCard(p, box, kShadowRoom, kElevation, tokens::kRadiusSm,
                    t.color(t.colors.surfaceContainerHigh), t.color(t.colors.shadow));
    if (!headingTop_) return;
    const QRect c = card();
    p.setFont(t.font(t.text.labelSmall));
    p.setPen(t.color(t.colors.onSurfaceVariant));
    p.drawText(QRect(c.left() + tokens::kSpaceLg, c.top() + *headingTop_,
                     c.width() - 2 * tokens::kSpaceLg, headingHeight()),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Already exists"));
  }

 private:
  struct Placed {
    SuggestionRow* row;
    int top;
  };

  int headingHeight() const {
    const Theme& t = theme();
    // Rounds up so that the text box is not shorter than the scaled line: 16 at a factor of 1.1 is
    // 17.6 and becomes 18.
    return int(std::ceil(t.textScaler.scale(t.text.labelSmall.lineHeight)));
  }
  void layoutRows() {
    const QRect c = card();
    for (const Placed& placed : rows_) {
      placed.row->setGeometry(c.left(), c.top() + placed.top, c.width(), kRowHeight);
      // Children added to a parent that is already visible stay hidden until they are shown.
      placed.row->show();
    }
  }

  std::vector<Placed> rows_;
  std::optional<int> headingTop_;
  int cardHeight_ = 0;
};

}  // namespace

TaskNameAutocomplete::TaskNameAutocomplete(QLineEdit* field, Handlers handlers)
    : QObject(field), fieldRef_(field), handlers_(std::move(handlers)) {
  // A field not yet shown may have no settled width, so the default stays until its first resize
  // event.
  if (field->isVisible()) fieldWidth_ = field->width();
  focused_ = field->hasFocus();
  field->installEventFilter(this);
  connect(field, &QLineEdit::textChanged, this, &TaskNameAutocomplete::sync);
  // The field may already hold text and the focus, which no later signal would report.
  sync();
}

// The panel belongs to the window and would outlive this object, with rows that call back into it.
// The guard is null if the window has already deleted it.
TaskNameAutocomplete::~TaskNameAutocomplete() {
  if (!panel_) return;
  panel_->hide();
  panel_->deleteLater();
}

const TaskNameAutocomplete::Matches& TaskNameAutocomplete::matches() {
  if (!field()) return lastMatches_;
  const QString text = field()->text();
  if (matchedText_ == text) return lastMatches_;
  // Stored before the early return below, so a field without an AppState also answers from the
  // cache, with no matches, until its text or focus changes.
  matchedText_ = text;
  ++matchesMade_;
  lastMatches_ = {};
  AppState* app = AppScope::maybeOf(field());
  if (!app) return lastMatches_;
  if (handlers_.onPickTemplate) {
    std::optional<std::vector<std::shared_ptr<Template>>> pool;
    // An empty list from the handler counts as an answer; only a missing one falls back to the
    // active templates.
    if (handlers_.templatePool) pool = handlers_.templatePool(*app);
    lastMatches_.templates = templateSuggestions(text, pool ? *pool : app->activeTemplates());
  }
  std::vector<std::shared_ptr<Task>> pool;
  if (handlers_.taskPool) {
    pool = handlers_.taskPool(*app);
  } else {
    pool = app->backlog();
    const auto assigned = app->assignedTasks();
    pool.insert(pool.end(), assigned.begin(), assigned.end());
  }
  lastMatches_.tasks = taskNameSuggestions(text, pool);
  return lastMatches_;
}

QLineEdit* TaskNameAutocomplete::field() const {
  return qobject_cast<QLineEdit*>(fieldRef_.data());
}

QWidget* TaskNameAutocomplete::panel() const {
  return panel_ && panel_->isVisible() ? panel_.data() : nullptr;
}

// Serves the field and its ancestors alike. Only a Tab press that picked something is swallowed;
// other events go on to their receiver.
bool TaskNameAutocomplete::eventFilter(QObject* watched, QEvent* event) {
  if (!field()) return false;
  if (watched != fieldRef_.data()) {
    // An ancestor moved the field along, or was resized and moves it once
    // its layouts settle.
    if (event->type() == QEvent::Move) place();
    // Passing this object as the context drops the call if it is destroyed before the timer fires.
    if (event->type() == QEvent::Resize)
      QTimer::singleShot(0, this, &TaskNameAutocomplete::place);
    return false;
  }
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      focused_ = event->type() == QEvent::FocusIn;
      // The tasks and templates may have changed while the text did not, so the next matches() has
      // to ask for them again.
      matchedText_.reset();
      sync();
      break;
    case QEvent::KeyPress: {
      const auto* key = static_cast<QKeyEvent*>(event);
      // A held Tab picks nothing on its repeats, and Shift+Tab arrives as Key_Backtab, so it still
      // moves the focus back.
      if (key->key() != Qt::Key_Tab || key->isAutoRepeat() || !field()->hasFocus()) break;
      const Matches& found = matches();
      // Templates stand above the tasks in the panel, so Tab picks the top row.
      if (!found.templates.empty()) {
        pickTemplate(found.templates.front());
        return true;
      }
      if (!found.tasks.empty()) {
        pickTask(found.tasks.front());
        return true;
      }
      break;
    }
    case QEvent::Resize:
      fieldWidth_ = field()->width();
      place();
      break;
    case QEvent::Move:
      place();
      break;
    case QEvent::Show:
    case QEvent::Hide:
      sync();
      break;
    default:
      break;
  }
  return false;
}

void TaskNameAutocomplete::sync() {
  if (!field()) return;
  // hasMatches() is asked last, so a field that is hidden or without the focus costs no matching.
  // It also refreshes lastMatches_, from which the rows below are made.
  if (!focused_ || !field()->isVisible() || !hasMatches()) {
    if (panel_ && panel_->isVisible()) panel_->hide();
    return;
  }
  QWidget* window = field()->window();
  // The field has moved to another window: the old panel and the filters on the old ancestors have
  // to go.
  if (panel_ && panel_->parentWidget() != window) {
    for (const QPointer<QWidget>& ancestor : ancestors_)
      if (ancestor) ancestor->removeEventFilter(this);
    ancestors_.clear();
    panel_->hide();
    panel_->deleteLater();
  }
  // After deleteLater() the guard still points to the old panel, so the parent is compared again.
  if (!panel_ || panel_->parentWidget() != window) {
    auto* panel = new SuggestionPanel(window);
    panel->setFocusProxy(field());
    panel_ = panel;
    // The walk takes in the window itself and stops there, so a dialog's parent is not watched.
    for (QWidget* w = field()->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
      w->installEventFilter(this);
      ancestors_.push_back(w);
    }
  }
  auto* panel = static_cast<SuggestionPanel*>(panel_.data());

  AppState* app = AppScope::maybeOf(field());
  // One value for all rows, so that a task's label and glyph are judged by the same day.
  const DateTime today = logicalToday(app ? app->dayStartMinutes() : 0);
  std::vector<SuggestionRow*> templateRows;
  for (const auto& tmpl : lastMatches_.templates) {
    // The callback holds its own shared pointer, so the template outlives a renewal of
    // lastMatches_.
    auto* row = new SuggestionRow(Glyph::copyOutlined, tmpl->name,
                                  fmtDurationShort(std::chrono::minutes(tmpl->estimatedMinutes)),
                                  [this, tmpl] { pickTemplate(tmpl); }, panel);
    row->setObjectName(QStringLiteral("templateSuggestion-") + tmpl->id);
    templateRows.push_back(row);
  }
  std::vector<SuggestionRow*> taskRows;
  for (const auto& task : lastMatches_.tasks) {
    auto* row = new SuggestionRow(whereGlyph(*task, today), task->name, whereLabel(*task, today),
                                  [this, task] { pickTask(task); }, panel);
    row->setObjectName(QStringLiteral("taskSuggestion-") + task->id);
    taskRows.push_back(row);
  }
  // rebuild() sets the card height that place() reads, and the panel is shown only once it is in
  // position.
  panel->rebuild(templateRows, taskRows);
  place();
  panel->show();
  panel->raise();
}

void TaskNameAutocomplete::place() {
  if (!field() || !panel_) return;
  auto* panel = static_cast<SuggestionPanel*>(panel_.data());
  const QPoint cardTopLeft =
      field()->mapTo(panel->parentWidget(), QPoint(0, field()->height() + tokens::kSpaceXs));
  // The card, not the panel, lines up with the field. For a card at (20, 50), 280 wide and 100
  // high, the panel goes to (14, 46) and measures 292 by 110.
  panel->setGeometry(cardTopLeft.x() - kShadowRoom, cardTopLeft.y() - kShadowRoomAbove,
                     fieldWidth_ + 2 * kShadowRoom,
                     panel->cardHeight() + kShadowRoomAbove + kShadowRoom);
}

// The panel is hidden before the handler runs, so a sync() that the handler sets off by changing
// the text can show it again.
void TaskNameAutocomplete::pickTask(const std::shared_ptr<Task>& task) {
  if (panel_) panel_->hide();
  // The reference may point into lastMatches_, which a new text replaces; the handler takes its
  // argument by value and so holds its own copy.
  if (handlers_.onPickTask) handlers_.onPickTask(task);
}

void TaskNameAutocomplete::pickTemplate(const std::shared_ptr<Template>& tmpl) {
  if (panel_) panel_->hide();
  if (handlers_.onPickTemplate) handlers_.onPickTemplate(tmpl);
}

}  // namespace lumenfold
