/*
 * Holds the calendar settings dialogs: subscribing to a feed, picking a provider's calendars,
 * choosing a date range, and two exports, with the spinner, error line and tag checklist they use.
 * A show function makes its dialog, runs it through answerOf and hands back what the dialog's
 * getter reads after acceptance, or an empty answer when it was cancelled. The export dialogs
 * record unchecked tags instead of checked ones, and checkedTagIds turns that record into the
 * answer. Subscribing is the exception in that it does its work while the dialog is open and
 * accepts only once that succeeds.
 */
#include "pages/settings/calendar_dialogs.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTextCharFormat>
#include <QTimerEvent>
#include <QVBoxLayout>

#include "models/calendar.h"
#include "models/tag.h"
#include "state/app_state/app_state.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "state/controllers/settings_controller.h"
#include "util/error.h"
#include "util/format.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/calendar_refresh_scope.h"
#include "widgets/kit/chip.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/snack_bar.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kSubscribeWidth = 420;
constexpr int kTagListMaxHeight = 160;
constexpr int kTagDotSize = 12;
constexpr int kSpinnerSize = 16;
// One frame every 16 ms at 6 degrees makes 60 frames, or about 0.96 s, for a full turn.
constexpr int kSpinnerTurnMs = 16;
constexpr int kSpinnerStep = 6;  // degrees a frame

const QString kGhostTitle = QStringLiteral("Ghost these events");
const QString kGhostSubtitle =
    QStringLiteral("Outline-only \"nice to know\" — skipped by analytics and Do Now");

QDate toQDate(CalendarDay day) { return QDate(day.year(), day.month(), day.day()); }
CalendarDay fromQDate(QDate date) { return CalendarDay(date.year(), date.month(), date.day()); }

QString quoted(const QString& name) { return QStringLiteral("\"") + name + QStringLiteral("\""); }

// A check-box row, box first, with a muted line under its text.
QWidget* checkRow(QCheckBox* box, const QString& subtitle) {
  auto* row = new QWidget;
  QVBoxLayout* column = bareColumn(row, 0);
  column->addWidget(box);
  QLabel* below = mutedLine(subtitle);
  // Indents the line by the width of the check mark plus a gap, so it starts under the box's text.
  below->setContentsMargins(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 6, 0, 0, 0);
  column->addWidget(below);
  return row;
}

// A switch row whose subtitle line shows only when there is one.
SwitchTile* switchRow(const QString& title, const QString& subtitle, bool on) {
  auto* tile = new SwitchTile(title, subtitle, on);
  if (subtitle.isEmpty()) {
    for (QLabel* label : tile->findChildren<QLabel*>())
      if (label->text().isEmpty()) label->hide();
  }
  return tile;
}

// Modes come first, then labels. The checklist shows this order, and checkedTagIds walks the same
// list, so a tag has to be in here to be shown or answered.
std::vector<std::shared_ptr<Tag>> modeThenLabelTags(const AppState& app) {
  std::vector<std::shared_ptr<Tag>> tags = app.tagsOfKind(TagKind::Mode);
  for (const std::shared_ptr<Tag>& tag : app.tagsOfKind(TagKind::Label)) tags.push_back(tag);
  return tags;
}

// The checklist of an export dialog, bound to its unchecked set; null
// without tags.
TagChecklist* addTagChecklist(const AppState& app, QSet<QString>& unchecked, QVBoxLayout* column,
                              std::function<void()> changed = {}) {
  // With no tags there is nothing to choose, so the dialog gets no heading or empty list either.
  if (modeThenLabelTags(app).empty()) return nullptr;
  // Made inside the dialog, so that its rows find the theme as they are
  // measured.
  auto* list = new TagChecklist(app, {}, [&unchecked, changed](const QString& id, bool on) {
    // Runs on later toggles, when this function has long returned, so the set must outlive the
    // list; both callers pass a member of the dialog that holds it. Boxes start checked, which an
    // empty set stands for.
    if (on) {
      unchecked.remove(id);
    } else {
      unchecked.insert(id);
    }
    if (changed) changed();
  }, column->parentWidget());
  column->addWidget(list);
  return list;
}

// Runs the dialog; once it is accepted, what `read` makes of it.
template <class D, class Answer>
QCoro::Task<std::optional<Answer>> answerOf(D* made, Answer (D::*read)() const) {
  DialogHandle<D> dialog(made);
  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // A dismissed dialog may give no result at all; that differs from Accepted too and ends as no
  // answer.
  if (result != QDialog::Accepted || !dialog) co_return std::nullopt;
  // The getter runs while the handle is still in scope, so the answer is read from a living dialog
  // and carried out by value.
  co_return (dialog.get()->*read)();
}

}  // namespace

// --- Small parts.

ProgressCircle::ProgressCircle(int size, double stroke, QWidget* parent)
    : QWidget(parent), stroke_(stroke) {
  setFixedSize(size, size);
  // Lets clicks fall through to the widget the circle is laid over.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressCircle::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(t.color(t.colors.primary), stroke_, Qt::SolidLine, Qt::FlatCap));
  // A pen is centred on its path, so the arc is drawn in by half the stroke; at stroke 2 that is 1
  // pixel on each side, and the line is not clipped at the edge.
  const double inset = stroke_ / 2;
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
  // minus sign makes the circle turn clockwise: at turn 90 the start is -1440, six o'clock. The
  // span of 270 degrees leaves a quarter open.
  p.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -turn_ * 16, 270 * 16);
}

void ProgressCircle::showEvent(QShowEvent* event) {
  // The timer runs only between show and hide, so a hidden spinner causes no wake-ups. Zero stands
  // for no timer, and the test keeps a repeated show event from starting a second one.
  if (!timer_) timer_ = startTimer(kSpinnerTurnMs);
  QWidget::showEvent(event);
}

void ProgressCircle::hideEvent(QHideEvent* event) {
  if (timer_) killTimer(timer_);
  timer_ = 0;
  QWidget::hideEvent(event);
}

void ProgressCircle::timerEvent(QTimerEvent*) {
  // Wraps to stay within a turn: 354 + 6 becomes 0.
  turn_ = (turn_ + kSpinnerStep) % 360;
  update();
}

ErrorText::ErrorText(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  // Messages can carry text from outside the app, so markup in them is shown as written and not
  // rendered.
  setTextFormat(Qt::PlainText);
}

bool ErrorText::event(QEvent* event) {
  // Shown too: a row may be polished before it joins the page.
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange ||
      event->type() == QEvent::Show) {
    if (rebind(themes_, ThemeScope::maybeOf(this), this) && themes_) {
      connect(themes_, &ThemeScope::changed, this, &ErrorText::recolor);
    }
    recolor();
  }
  return QLabel::event(event);
}

void ErrorText::recolor() {
  if (!themes_) return;
  const Theme& t = themes_->theme();
  // The application's style sheet draws labels past a palette colour.
  setStyleSheet(QStringLiteral("color: %1;").arg(t.color(t.colors.error).name()));
}

// Tells "nothing unchecked" apart from "nothing checked". With tags A, B and C, no unchecked tag
// gives nullopt, B unchecked gives {A, C}, and all three unchecked give an empty set. Callers must
// keep the last two cases distinct from the first.
std::optional<QSet<QString>> checkedTagIds(const AppState& app, const QSet<QString>& unchecked) {
  if (unchecked.isEmpty()) return std::nullopt;
  QSet<QString> ids;
  for (const std::shared_ptr<Tag>& tag : modeThenLabelTags(app))
    if (!unchecked.contains(tag->id)) ids.insert(tag->id);
  return ids;
}

QString withoutExceptionPrefix(QString text) {
  const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
  // 11 is the length of "Exception: ", so "Exception: timed out" becomes "timed out". Only the
  // first occurrence is cut, and text without it comes back unchanged.
  if (at >= 0) text.remove(at, 11);
  return text;
}

// --- The tag checklist.

TagChecklist::TagChecklist(const AppState& app, const QHash<QString, bool>& checked,
                           OnChange onChange, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("tagChecklist"));
  const std::vector<std::shared_ptr<Tag>> tags = modeThenLabelTags(app);
  QVBoxLayout* column = bareColumn(this, tokens::kSpaceMd);
  // Without tags the widget hides itself and has no boxes.
  if (tags.empty()) {
    hide();
    return;
  }
  auto* heading = new QLabel(QStringLiteral("Include tags"));
  QFont large = heading->font();
  large.setWeight(QFont::Medium);
  heading->setFont(large);
  column->addWidget(heading);

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* rows = new QWidget;
  QVBoxLayout* rowColumn = bareColumn(rows, 2);
  for (const std::shared_ptr<Tag>& tag : tags) {
    auto* row = new QWidget;
    QHBoxLayout* line = bareRow(row, tokens::kSpaceMd);
    auto* box = new QCheckBox;
    // A tag absent from the map counts as checked. The export dialogs pass an empty map and so
    // start with everything included. This also comes before the connection below, so filling in
    // the start state does not call onChange.
    box->setChecked(checked.value(tag->id, true));
    box->setAccessibleName(tag->name);
    line->addWidget(box);
    line->addWidget(new TagColorDot(tag->colorValue, kTagDotSize));
    auto* name = new QLabel;
    name->setTextFormat(Qt::PlainText);
    name->setMinimumWidth(0);
    // A long name gives way to the dot and the kind instead of widening the dialog; the tooltip
    // carries it in full.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setText(tag->name);
    name->setToolTip(tag->name);
    line->addWidget(name, 1);
    QLabel* kind = mutedLine(tag->kind == TagKind::Mode ? QStringLiteral("mode")
                                                        : QStringLiteral("label"));
    kind->setWordWrap(false);
    line->addWidget(kind);
    rowColumn->addWidget(row);
    boxes_.insert(tag->id, box);
    // The id is captured by value, because the loop's tag is gone by the time a box is toggled.
    connect(box, &QCheckBox::toggled, this,
            [onChange, id = tag->id](bool on) { onChange(id, on); });
  }
  scroll->setWidget(rows);
  // Taking the rows, the area fills them with the window colour.
  rows->setAutoFillBackground(false);
  // As tall as the rows, up to the cap, measured once the rows are dressed.
  scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
  // A short list takes the height of its rows; a longer one stops at 160 and scrolls.
  scroll->setMaximumHeight(kTagListMaxHeight);
  column->addWidget(scroll);
}

// --- Subscribe.

SubscribeDialog::SubscribeDialog(QWidget* context) : ModalDialog(context) {
  setObjectName(QStringLiteral("subscribeDialog"));
  const QString title = QStringLiteral("Subscribe to a calendar");
  setWindowTitle(title);
  QVBoxLayout* column = dialogColumn(this, title);
  fitContentWidth(this, column, kSubscribeWidth);
  url_ = new QLineEdit;
  url_->setObjectName(QStringLiteral("feedUrlField"));
  name_ = new QLineEdit;
  name_->setObjectName(QStringLiteral("feedNameField"));
  column->addWidget(captioned(QStringLiteral("Feed URL (.ics / webcal)"), url_));
  column->addWidget(captioned(QStringLiteral("Name (optional)"), name_));
  const SettingsController* settings = SettingsScope::maybeOf(context);
  // The box exists only when the setting offers it, which is why subscribe() tests the pointer
  // before reading it.
  if (settings && settings->ghostToggleEnabled()) {
    ghost_ = new QCheckBox(kGhostTitle);
    column->addWidget(checkRow(ghost_, kGhostSubtitle));
  }
  QLabel* hint = mutedLine(QStringLiteral(
      "Where to find it:\n"
      "· Google Calendar: Settings → your calendar → Integrate calendar → \"Secret address in "
      "iCal format\"\n"
      "· Todoist: Settings → Calendars → \"Export Todoist calendar feed\"\n"
      "· Apple/iCloud: share the calendar as a public link (webcal://…)"));
  // A top-level dialog does not grow for wrapped text on its own.
  hint->setMinimumHeight(hint->heightForWidth(kSubscribeWidth));
  column->addWidget(hint);
  error_ = new ErrorText;
  error_->setObjectName(QStringLiteral("subscribeError"));
  error_->hide();
  column->addWidget(error_);

  subscribe_ = filledButton(QStringLiteral("Subscribe"));
  subscribe_->setObjectName(QStringLiteral("subscribeButton"));
  addCancelConfirmRow(this, column, QStringLiteral("Cancel"), subscribe_, [this] {
    [[maybe_unused]] QCoro::Task<> run = subscribe();
  });
  // Found by object name, so this has to stay after the call that adds the button row; setBusy
  // needs the pointer.
  cancel_ = findChild<QPushButton*>(QStringLiteral("cancelButton"));
  // A child of the button, so it is drawn on top of it and moves with it.
  spinner_ = new ProgressCircle(kSpinnerSize, 2, subscribe_);
  spinner_->hide();
  for (QLineEdit* field : {url_, name_}) {
    connect(field, &QLineEdit::returnPressed, this, [this] {
      [[maybe_unused]] QCoro::Task<> run = subscribe();
    });
  }
  // Enter belongs to the fields; the button would run a second time.
  subscribe_->setAutoDefault(false);
  subscribe_->setDefault(false);
  url_->setFocus(Qt::OtherFocusReason);
}

// Asks isHidden and not isVisible: the latter is also false while the dialog itself is not on
// screen, which would lose a message that has been set.
QString SubscribeDialog::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void SubscribeDialog::setBusy(bool busy) {
  busy_ = busy;
  subscribe_->setEnabled(!busy);
  cancel_->setEnabled(!busy);
  if (busy) {
    // Keeps the label's width while the circle stands in for it.
    subscribe_->setMinimumWidth(subscribe_->width());
    subscribe_->setText(QString());
    // Centres the circle: on a button 100 wide it sits at (100 - 16) / 2 = 42.
    spinner_->move((subscribe_->width() - spinner_->width()) / 2,
                   (subscribe_->height() - spinner_->height()) / 2);
    spinner_->show();
  } else {
    spinner_->hide();
    subscribe_->setText(QStringLiteral("Subscribe"));
  }
}

QCoro::Task<> SubscribeDialog::subscribe() {
  // Disabling the button is not enough, since Enter in either field also leads here.
  if (busy_) co_return;
  const QString url = url_->text().trimmed();
  // A blank address is ignored without a message, and the dialog stays as it is.
  if (url.isEmpty()) co_return;
  CalendarRefreshService& service = CalendarRefreshScope::of(this);
  setBusy(true);
  error_->clear();
  error_->hide();
  // The dialog can be closed or deleted while the feed is being fetched. Both outcomes below test
  // for that first and then leave its widgets alone.
  const QPointer<SubscribeDialog> self(this);
  std::shared_ptr<Calendar> calendar;
  try {
    QCoro::Task<std::shared_ptr<Calendar>> subscribing =
        service.subscribe(url, ghost_ && ghost_->isChecked(), name_->text());
    calendar = co_await subscribing;
  } catch (const Error& e) {
    if (!self || !self->isVisible()) co_return;
    // The dialog stays open with the typed address, ready for another try.
    setBusy(false);
    error_->setText(withoutExceptionPrefix(e.message()));
    // Has to follow setText, because the height is computed from the new text; adjustSize then
    // makes room for the line.
    error_->setMinimumHeight(error_->heightForWidth(kSubscribeWidth));
    error_->show();
    adjustSize();
    co_return;
  }
  if (!self || !self->isVisible()) co_return;
  // Stored before accept(), because the waiting answerOf reads it through created() once the
  // dialog has closed.
  created_ = calendar;
  // Looked up while the dialog is still open. After accept() only locals are used, so the message
  // does not depend on the dialog living on.
  SnackBarMessenger* messenger = SnackBarMessenger::maybeOf(this);
  accept();
  if (messenger && calendar) {
    messenger->showSnackBar(QStringLiteral("Subscribed: ") + QString::number(calendar->items.size()) +
                            QStringLiteral(" events from ") + calendar->name);
  }
}

QCoro::Task<std::shared_ptr<Calendar>> showSubscribeDialog(QWidget* context) {
  QCoro::Task<std::optional<std::shared_ptr<Calendar>>> running =
      answerOf(new SubscribeDialog(context), &SubscribeDialog::created);
  const std::optional<std::shared_ptr<Calendar>> created = co_await running;
  // Folds the two empty cases into one: a cancelled dialog gives a null pointer, like an accepted
  // one without a calendar.
  co_return created.value_or(std::shared_ptr<Calendar>());
}

// --- Provider picker.

ProviderPickerDialog::ProviderPickerDialog(QWidget* context, QList<ProviderOffer> offered,
                                           QSet<QString> subscribed)
    : ModalDialog(context), offered_(std::move(offered)) {
  setObjectName(QStringLiteral("providerPickerDialog"));
  const QString title = QStringLiteral("Choose calendars");
  setWindowTitle(title);
  QVBoxLayout* column = dialogColumn(this, title);
  QVBoxLayout* rows = scrollingColumn(this, column, kMaxHeight);
  rows->setSpacing(4);
  for (const ProviderOffer& offer : offered_) {
    const bool already = subscribed.contains(offer.id);
    // The primary calendar starts picked unless it is subscribed already. Such a calendar shows as
    // checked but locked and stays out of the picked set, so it is not handed back for a second
    // subscription.
    if (offer.primary && !already) picked_.insert(offer.id);
    auto* box = new QCheckBox;
    box->setAccessibleName(offer.name);
    // Set before the toggled connection is made, so the start state does not run the handler; the
    // set was filled by hand above.
    box->setChecked(already || picked_.contains(offer.id));
    box->setEnabled(!already);
    boxes_.insert(offer.id, box);
    auto* row = new QWidget;
    QHBoxLayout* line = bareRow(row, 8);
    line->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QWidget;
    QVBoxLayout* textColumn = bareColumn(texts, 0);
    auto* name = new QLabel;
    name->setTextFormat(Qt::PlainText);
    name->setText(name->fontMetrics().elidedText(offer.name, Qt::ElideRight, kMaxWidth - 48));
    name->setToolTip(offer.name);
    textColumn->addWidget(name);
    const QString subtitle = already ? QStringLiteral("Already subscribed")
                             : offer.primary ? QStringLiteral("Primary")
                                             : QString();
    if (!subtitle.isEmpty()) textColumn->addWidget(mutedLine(subtitle));
    line->addWidget(texts, 1);
    rows->addWidget(row);
    connect(box, &QCheckBox::toggled, this, [this, id = offer.id](bool on) {
      if (on) {
        picked_.insert(id);
      } else {
        picked_.remove(id);
      }
      // Subscribe needs at least one new pick, so it goes grey when the last one is taken off. The
      // same rule sets its first state below.
      subscribe_->setEnabled(!picked_.isEmpty());
    });
  }
  const SettingsController* settings = SettingsScope::maybeOf(context);
  if (settings && settings->ghostToggleEnabled()) {
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    rows->addWidget(divider);
    ghost_ = new QCheckBox(kGhostTitle);
    rows->addWidget(checkRow(ghost_, kGhostSubtitle));
  }
  fitContentWidth(this, column, kMaxWidth);

  subscribe_ = filledButton(QStringLiteral("Subscribe"));
  subscribe_->setObjectName(QStringLiteral("subscribeButton"));
  subscribe_->setEnabled(!picked_.isEmpty());
  addCancelConfirmRow(this, column, QStringLiteral("Cancel"), subscribe_, [this] { accept(); });
}

ProviderPicks ProviderPickerDialog::picks() const {
  ProviderPicks out;
  out.ghost = ghost_ && ghost_->isChecked();
  // Walks the offers and not the set, which has no order of its own: picking C and then A out of
  // A, B, C gives A, C.
  for (const ProviderOffer& offer : offered_) {
    if (picked_.contains(offer.id)) out.ids << offer.id;
  }
  return out;
}

QCoro::Task<std::optional<ProviderPicks>> showProviderPicker(QWidget* context,
                                                            QList<ProviderOffer> offered,
                                                            QSet<QString> subscribed) {
  QCoro::Task<std::optional<ProviderPicks>> running = answerOf(
      new ProviderPickerDialog(context, std::move(offered), std::move(subscribed)),
      &ProviderPickerDialog::picks);
  co_return co_await running;
}

// --- Date range.

QCoro::Task<std::optional<std::pair<CalendarDay, CalendarDay>>> pickDateRange(
    QWidget* context, std::pair<CalendarDay, CalendarDay> initial, CalendarDay firstDate,
    CalendarDay lastDate) {
  DialogHandle<ModalDialog> dialog(new ModalDialog(context));
  dialog->setObjectName(QStringLiteral("dateRangeDialog"));
  QVBoxLayout* column = dialogColumn(dialog.get(), QStringLiteral("Select range"));
  auto* shown = new QLabel;
  shown->setObjectName(QStringLiteral("rangeLabel"));
  column->addWidget(shown);
  // Clamping needs firstDate to be no later than lastDate. The end is then clamped from this
  // start, so the range cannot run backwards: with bounds of 1 January to 31 December, a range
  // from 20 December to 10 January becomes 20 to 31 December.
  const CalendarDay clampedFirst = std::clamp(initial.first, firstDate, lastDate);
  QCalendarWidget* calendar = pickerCalendar(firstDate, lastDate, clampedFirst);
  calendar->setObjectName(QStringLiteral("rangePicker"));
  column->addWidget(calendar);
  QPushButton* save = textButton(QStringLiteral("Save"));
  addCancelConfirmRow(dialog.get(), column, QStringLiteral("Cancel"), save);

  const Theme& theme = ThemeScope::of(context);
  const QColor rangeFill = theme.color(theme.colors.primaryContainer);
  const QColor rangeInk = theme.color(theme.colors.onPrimaryContainer);
  struct Range {
    CalendarDay first;
    // Empty between the first and the second click, while the range is still open.
    std::optional<CalendarDay> last;
  };
  // Shared, because the handlers below capture by copy and the coroutine reads the result after
  // the dialog has closed; a plain local would give each of them its own range.
  auto range = std::make_shared<Range>(
      Range{clampedFirst, std::clamp(initial.second, clampedFirst, lastDate)});
  // Kept behind a pointer so that the copies of the lambda work on one list; the dialog's
  // destroyed signal frees it.
  auto* highlighted = new QList<QDate>;
  const auto show = [=] {
    // The days marked last time are reset first, or an earlier range would stay coloured under the
    // new one.
    for (const QDate& day : *highlighted) calendar->setDateTextFormat(day, QTextCharFormat());
    highlighted->clear();
    QTextCharFormat marked;
    marked.setBackground(rangeFill);
    marked.setForeground(rangeInk);
    const CalendarDay end = range->last.value_or(range->first);
    // A long range is marked only where it can be seen.
    const CalendarDay pageStart(calendar->yearShown(), calendar->monthShown(), 1);
    // A month page shows six weeks, beginning at most a week before the first. For March 2025 the
    // window runs from 22 February to 15 April, so even a range of years marks 53 days at most per
    // redraw.
    const CalendarDay from = std::max(range->first, pageStart.addDays(-7));
    const CalendarDay to = std::min(end, pageStart.addDays(45));
    for (CalendarDay day = from; day <= to; day = day.addDays(1)) {
      calendar->setDateTextFormat(toQDate(day), marked);
      highlighted->append(toQDate(day));
    }
    shown->setText(fmtDate(range->first.toLocalMidnight()) + QStringLiteral(" – ") +
                   (range->last ? fmtDate(range->last->toLocalMidnight()) : QString()));
    save->setEnabled(range->last.has_value());
  };
  const auto pick = [=](QDate date) {
    const CalendarDay day = fromQDate(date);
    // A click on a finished range, or before its start, begins a new one; otherwise it sets the
    // end. From 3–10, a click on 5 opens a range at 5 and a click on 8 closes it as 5–8. Clicking
    // 5 twice gives a single day.
    if (range->last || day < range->first) {
      range->first = day;
      range->last.reset();
    } else {
      range->last = day;
    }
    show();
  };
  QObject::connect(calendar, &QCalendarWidget::clicked, dialog.get(), pick);
  // Enter on a day arrives as activated, so the range can be chosen from the keyboard as well.
  QObject::connect(calendar, &QCalendarWidget::activated, dialog.get(), pick);
  // Only days near the page on show are marked, so turning the page has to mark again.
  QObject::connect(calendar, &QCalendarWidget::currentPageChanged, dialog.get(),
                   [show](int, int) { show(); });
  QObject::connect(dialog.get(), &QObject::destroyed, [highlighted] { delete highlighted; });
  show();
  calendar->setFocus(Qt::OtherFocusReason);

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // Save is disabled while the range is open; the test on the end still stands guard over the
  // dereference below.
  if (result != QDialog::Accepted || !dialog || !range->last) co_return std::nullopt;
  co_return std::pair{range->first, *range->last};
}

// --- iCalendar export.

ExportDialog::ExportDialog(QWidget* context, const std::optional<QString>& calendarName)
    : ModalDialog(context), app_(&AppScope::of(context)) {
  setObjectName(QStringLiteral("exportDialog"));
  const QString title = calendarName ? QStringLiteral("Export ") + quoted(*calendarName) +
                                           QStringLiteral(" to .ics")
                                     : QStringLiteral("Export to .ics");
  setWindowTitle(title);
  first_ = CalendarDay::of(Clock::now().toLocal());
  // The last day is part of the range, so the default covers 31 days: 1 March to 31 March, for
  // instance.
  last_ = first_.addDays(30);

  QVBoxLayout* outer = dialogColumn(this, title);
  fitContentWidth(this, outer, kContentWidth);
  QVBoxLayout* column = scrollingColumn(this, outer);
  column->setSpacing(10);
  rangeButton_ = textButton(QString());
  rangeButton_->setObjectName(QStringLiteral("rangeButton"));
  const Theme* theme = ThemeScope::maybeOf(context) ? &ThemeScope::of(context) : nullptr;
  if (theme) rangeButton_->setIcon(glyphIcon(Glyph::dateRange, theme->color(theme->colors.primary)));
  column->addWidget(rangeButton_, 0, Qt::AlignLeft);
  soft_ = switchRow(QStringLiteral("Soft events"), QString(), true);
  hard_ = switchRow(QStringLiteral("Hard events"), QString(), true);
  chapters_ = switchRow(QStringLiteral("Chapters"), QStringLiteral("As all-day events"), true);
  expand_ = switchRow(QStringLiteral("Expand recurring"),
                      QStringLiteral("Write each occurrence up to a year ahead"), false);
  for (SwitchTile* tile : {soft_, hard_, chapters_, expand_}) {
    column->addWidget(tile);
    connect(tile->toggle(), &QAbstractButton::toggled, this, [this] { updateExport(); });
  }
  tags_ = addTagChecklist(*app_, unchecked_, column);
  column->addStretch(1);

  export_ = filledButton(QStringLiteral("Export"));
  export_->setObjectName(QStringLiteral("exportButton"));
  addCancelConfirmRow(this, outer, QStringLiteral("Cancel"), export_);
  connect(rangeButton_, &QPushButton::clicked, this, [this] {
    [[maybe_unused]] QCoro::Task<> run = pickRange();
  });
  showRange();
}

void ExportDialog::showRange() {
  rangeButton_->setText(buttonText(fmtDate(first_.toLocalMidnight()) + QStringLiteral(" – ") +
                                   fmtDate(last_.toLocalMidnight())));
}

void ExportDialog::updateExport() {
  // Expanding recurring events only changes how events are written, so that switch alone does not
  // enable the export; one of the three kinds must be on.
  export_->setEnabled(soft_->toggle()->isChecked() || hard_->toggle()->isChecked() ||
                      chapters_->toggle()->isChecked());
}

QCoro::Task<> ExportDialog::pickRange() {
  const QPointer<ExportDialog> self(this);
  QCoro::Task<std::optional<std::pair<CalendarDay, CalendarDay>>> picking =
      pickDateRange(this, {first_, last_}, kExportFirstDay, kExportLastDay);
  const auto chosen = co_await picking;
  // Cancelling the picker keeps the earlier range, and a dialog deleted meanwhile is left alone.
  if (!chosen || !self) co_return;
  first_ = chosen->first;
  last_ = chosen->second;
  showRange();
}

ExportOptions ExportDialog::options() const {
  ExportOptions options;
  options.rangeStart = first_.toLocalMidnight();
  // The end is the midnight after the last day, so that the whole day falls inside: a range ending
  // 31 March ends at 1 April 00:00. The day is added before the conversion to local time, which
  // stays right when the clocks change and a day is not 24 hours long.
  options.rangeEnd = last_.addDays(1).toLocalMidnight();
  options.softEvents = soft_->toggle()->isChecked();
  options.hardEvents = hard_->toggle()->isChecked();
  options.chapters = chapters_->toggle()->isChecked();
  options.expandRecurring = expand_->toggle()->isChecked();
  // With the app state gone the tag list cannot be read, and the field keeps its default.
  if (app_) options.tagIds = checkedTagIds(*app_, unchecked_);
  return options;
}

QCoro::Task<std::optional<ExportOptions>> showExportDialog(QWidget* context,
                                                           std::optional<QString> calendarName) {
  QCoro::Task<std::optional<ExportOptions>> running =
      answerOf(new ExportDialog(context, calendarName), &ExportDialog::options);
  co_return co_await running;
}

// --- Task-list export.

TaskListExportDialog::TaskListExportDialog(QWidget* context,
                                           const std::optional<QString>& calendarName)
    : ModalDialog(context), app_(&AppScope::of(context)) {
  setObjectName(QStringLiteral("taskListExportDialog"));
  const QString title = calendarName ? QStringLiteral("Export ") + quoted(*calendarName) +
                                           QStringLiteral(" task list")
                                     : QStringLiteral("Export task list");
  setWindowTitle(title);
  QVBoxLayout* column = dialogColumn(this, title);
  fitContentWidth(this, column, kContentWidth);
  column->addWidget(dialogBody(
      calendarName ? QStringLiteral("Writes the calendar's tasks (with subtasks, completion, and "
                                    "due dates) to a .lumenlist file.")
                   : QStringLiteral("Writes all your tasks (with subtasks, completion, and due "
                                    "dates) to a .lumenlist file.")));
  // Unlike the other export, there is no kind to switch off, so the button stays enabled; with
  // every tag unchecked the choice carries an empty set.
  tags_ = addTagChecklist(*app_, unchecked_, column);
  QPushButton* confirm = filledButton(QStringLiteral("Export"));
  confirm->setObjectName(QStringLiteral("exportButton"));
  addCancelConfirmRow(this, column, QStringLiteral("Cancel"), confirm);
}

TaskListExportChoice TaskListExportDialog::choice() const {
  // A vanished app state gives the same answer as nothing unchecked.
  return TaskListExportChoice{app_ ? checkedTagIds(*app_, unchecked_) : std::nullopt};
}

QCoro::Task<std::optional<TaskListExportChoice>> showTaskListExportDialog(
    QWidget* context, std::optional<QString> calendarName) {
  QCoro::Task<std::optional<TaskListExportChoice>> running =
      answerOf(new TaskListExportDialog(context, calendarName), &TaskListExportDialog::choice);
  co_return co_await running;
}

}  // namespace lumenfold
