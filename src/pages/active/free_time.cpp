/*
 * Fills the panel with the next event and a countdown to it, or a note that nothing is scheduled,
 * above a field that starts an event at once and a strip of suggested tasks. FreeTimeView takes
 * its data through refresh() and setNow(), and both end in sync(), which does nothing until the
 * model and theme have been found. From there the content and the strip are rebuilt only when what
 * they show differs, while the countdown text is set each time. Starting an event or a task may
 * first ask the user in a dialog, so those paths are coroutines that must expect their widget to
 * be gone when the answer comes.
 */
#include "pages/active/free_time.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "models/event.h"
#include "models/task.h"
#include "pages/active/view_parts.h"
#include "state/app_state/app_state.h"
#include "state/app_state/do_now_suggestions.h"
#include "state/controllers/settings_controller.h"
#include "util/format.h"
#include "widgets/dialogs/prompt_dialogs.h"
#include "widgets/events/map_pin_button.h"
#include "widgets/kit/app_scope.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/tag_visuals.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Used for the length of a new event and for the wording of the overlap question, so the two stay
// in step.
constexpr int kNewEventMinutes = 30;
constexpr int kFreeIconSize = 72;
constexpr int kPinSize = 22;
constexpr double kUpNextSpacing = 3;
constexpr int kStripLineHeight = 48;
constexpr int kSuggestionNameMax = 200;
constexpr int kCloseInset = 10;
constexpr int kSuggestionStart = 16;
constexpr int kSuggestionEnd = 2;
constexpr int kLockIconSize = 32;

// Result codes past Accepted; Rejected stays "no answer".
constexpr int kCodeOffset = 10;

// Cuts towards zero: 12 minutes 40 seconds give 12, and anything under a minute gives 0.
int wholeMinutes(Duration d) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::minutes>(d).count());
}

QLabel* namedLabel(const QString& name, const QString& text = QString()) {
  auto* label = new QLabel(text);
  label->setObjectName(name);
  return label;
}

// One suggestion: an outlined stadium tinted by the task's mode, with the
// name and a close icon in a row.
class SuggestionButton : public QAbstractButton {
 public:
  SuggestionButton(const std::shared_ptr<Task>& task, bool wrap, QWidget* parent)
      : QAbstractButton(parent), wrap_(wrap) {
    // The strip's restyle() finds the task of a button by this name, so the two places must build
    // it alike.
    setObjectName(QStringLiteral("suggestion-") + task->id);
    setCursor(Qt::PointingHandCursor);
    // text() keeps the full name; restyle() derives the label from it, shortened or not.
    setText(task->name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kSuggestionStart, 0, kSuggestionEnd, 0);
    row->setSpacing(2);
    name_ = new QLabel;
    name_->setObjectName(QStringLiteral("suggestionName"));
    // Lets a press on the name reach the button beneath, which would otherwise not be clicked
    // there.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!wrap) name_->setMaximumWidth(kSuggestionNameMax);
    row->addWidget(name_);
    close_ = new QToolButton;
    close_->setObjectName(QStringLiteral("dismissSuggestion"));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    // The inset widens the target around the small icon. Half of this side is the border radius,
    // which makes the button's shape round.
    const int side = tokens::kIconSm + 2 * kCloseInset;
    close_->setFixedSize(side, side);
    close_->setIconSize(QSize(tokens::kIconSm, tokens::kIconSm));
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: %1px; }")
                              .arg(side / 2));
    row->addWidget(close_);
  }

  QToolButton* closeButton() const { return close_; }

  void restyle(const Theme& theme, const QColor& background) {
    background_ = background;
    outline_ = theme.color(theme.colors.outline);
    // The text colour is chosen against the tint, since the background differs from one button to
    // the next.
    const QColor text = readableOn(background, theme.color(theme.colors.onSurface));
    const QFont font = theme.font(theme.text.labelLarge);
    styleLabel(name_, font, text);
    // A wrapping strip shows the whole name. The single line cuts it at 200 pixels with an
    // ellipsis, measured in the font that was just set.
    name_->setText(wrap_ ? this->text()
                         : QFontMetrics(font).elidedText(this->text(), Qt::ElideRight,
                                                         kSuggestionNameMax));
    close_->setIcon(
        glyphIcon(Glyph::close, theme.color(theme.colors.onSurfaceVariant), tokens::kIconSm));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Half the height as radius turns the short ends into half circles, whatever height the layout
    // gives.
    const double radius = box.height() / 2;
    p.setPen(QPen(outline_, 1));
    p.setBrush(background_);
    p.drawRoundedRect(box, radius, radius);
    // Hovering and pressing lay a thin veil of the text colour over the fill, 8% and 12% strong,
    // so the effect shows on light and dark tints alike.
    if (isDown() || underMouse()) {
      QColor layer = name_->palette().color(QPalette::WindowText);
      layer.setAlphaF(isDown() ? 0.12 : 0.08);
      p.setPen(Qt::NoPen);
      p.setBrush(layer);
      p.drawRoundedRect(box, radius, radius);
    }
  }
  // The hover state is read in paintEvent(), so entering and leaving must ask for a repaint.
  void enterEvent(QEnterEvent* event) override {
    QAbstractButton::enterEvent(event);
    update();
  }
  void leaveEvent(QEvent* event) override {
    QAbstractButton::leaveEvent(event);
    update();
  }

 private:
  bool wrap_;
  QLabel* name_;
  QToolButton* close_;
  QColor background_;
  QColor outline_;
};

}  // namespace

// --- The hard-overlap question

QCoro::Task<std::optional<HardOverlapChoice>> askHardOverlap(QWidget* parent, const Event& hard) {
  // Counts whole minutes, so this is 0 when the locked event starts in less than a minute and 0 or
  // less once it has begun. In those cases no shorter event fits, and the dialog offers only to
  // cancel or overlap.
  const int minutesUntil = wholeMinutes(hard.start - Clock::now());
  const QString title = QStringLiteral("Runs into a locked event");
  const QString text = u'"' + hard.name + QStringLiteral("\" is locked at ") +
                       fmtTimeRange(hard.start, hard.end()) + QStringLiteral(". A ") +
                       QString::number(kNewEventMinutes) +
                       QStringLiteral("-minute event starting now would overlap it.");

  DialogHandle<ModalDialog> dialog(new ModalDialog(parent));
  dialog->setObjectName(QStringLiteral("hardOverlapDialog"));
  dialog->setWindowTitle(title);
  dialog->setMinimumWidth(320);
  dialog->setMaximumWidth(440);
  auto* column = dialogColumn(dialog.get(), QString());
  auto* lock = new QLabel;
  lock->setPixmap(glyphIcon(Glyph::lockClosed, dialog->palette().color(QPalette::WindowText),
                            kLockIconSize)
                      .pixmap(kLockIconSize, kLockIconSize));
  column->addWidget(lock, 0, Qt::AlignHCenter);
  column->addWidget(dialogTitle(title));
  column->addWidget(dialogBody(text));

  QPushButton* cancel = textButton(QStringLiteral("Cancel"));
  QPushButton* overlap = textButton(QStringLiteral("Overlap anyway"));
  QObject::connect(cancel, &QPushButton::clicked, dialog.get(),
                   [d = dialog.get()] { d->done(QDialog::Rejected); });
  // Builds a click handler for one choice. Adding the offset keeps the codes clear of QDialog's
  // own Rejected (0) and Accepted (1).
  const auto answer = [d = dialog.get()](HardOverlapChoice choice) {
    return [d, choice] { d->done(kCodeOffset + static_cast<int>(choice)); };
  };
  QObject::connect(overlap, &QPushButton::clicked, dialog.get(),
                   answer(HardOverlapChoice::overlap));
  if (minutesUntil > 0) {
    QPushButton* shorten = filledButton(QStringLiteral("Shorten to ") +
                                        QString::number(minutesUntil) + QStringLiteral(" min"));
    QObject::connect(shorten, &QPushButton::clicked, dialog.get(),
                     answer(HardOverlapChoice::shorten));
    column->addLayout(dialogButtonRow({cancel, overlap, shorten}));
  } else {
    column->addLayout(dialogButtonRow({cancel, overlap}));
  }

  QCoro::Task<std::optional<int>> running = runModal(dialog.get());
  const std::optional<int> result = co_await running;
  // A missing result and any code below the offset count as no answer, so closing the dialog is
  // the same as Cancel. Other codes have the offset taken off to give back the choice.
  if (!result || *result < kCodeOffset) co_return std::nullopt;
  co_return static_cast<HardOverlapChoice>(*result - kCodeOffset);
}

// --- UnscheduledTasksStrip

UnscheduledTasksStrip::UnscheduledTasksStrip(std::vector<std::shared_ptr<Task>> tasks,
                                             std::function<void(const QString&)> onDismiss,
                                             bool wrap, QWidget* parent)
    : QWidget(parent), tasks_(std::move(tasks)), onDismiss_(std::move(onDismiss)), wrap_(wrap) {
  setObjectName(QStringLiteral("unscheduledTasksStrip"));
  QWidget* host = this;
  QLayout* line = nullptr;
  // With wrapping, the buttons flow over several lines directly in the strip. Without it they
  // stand in one row inside a scroll area of fixed height, and host becomes the widget in that
  // area.
  if (wrap_) {
    line = new FlowLayout(this, tokens::kSpaceMd);
  } else {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kStripLineHeight);
    // Neither the viewport nor the row paints a background, so the panel shows through between the
    // buttons.
    scroll->viewport()->setAutoFillBackground(false);
    host = new QWidget;
    host->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(tokens::kSpaceMd);
    // This stretch stays the last item and keeps a short row of buttons at the left.
    row->addStretch(1);
    line = row;
    scroll->setWidget(host);
    outer->addWidget(scroll);
  }
  line->setContentsMargins(0, 0, 0, 0);
  for (const std::shared_ptr<Task>& task : tasks_) {
    auto* button = new SuggestionButton(task, wrap_, host);
    if (auto* row = qobject_cast<QHBoxLayout*>(line)) {
      // The index count() - 1 is that of the stretch, so each button goes in just before it and
      // the tasks keep their order: the first lands at 0, the second at 1.
      row->insertWidget(row->count() - 1, button);
    } else {
      line->addWidget(button);
    }
    // The id is copied into the handler, which therefore does not depend on the task list.
    connect(button->closeButton(), &QToolButton::clicked, this,
            [this, id = task->id] { onDismiss_(id); });
    // The returned task object is dropped on purpose: a QCoro coroutine starts at once and runs on
    // without it.
    connect(button, &QAbstractButton::clicked, this,
            [this, task] { [[maybe_unused]] auto run = schedule(task); });
  }
}

// Binds to the theme at the first Polish, when the strip has its place in the widget tree and the
// scope can be looked up. Later ones find themes_ set and skip this.
bool UnscheduledTasksStrip::event(QEvent* event) {
  if (event->type() == QEvent::Polish && !themes_) {
    themes_ = &Scope<ThemeScope>::of(this);
    connect(themes_, &ThemeScope::changed, this, &UnscheduledTasksStrip::restyle);
    restyle();
  }
  return QWidget::event(event);
}

void UnscheduledTasksStrip::restyle() {
  // A strip taken off the view waits for its deletion without a model.
  AppState* app = AppScope::maybeOf(this);
  if (!app) return;
  const Theme& theme = themes_->theme();
  const QColor plain = theme.color(theme.colors.surfaceContainerLow);
  for (SuggestionButton* button : findChildren<SuggestionButton*>()) {
    // Pairs the button with its task by object name; a button that matches no task is passed over.
    const auto it = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& task) {
      return button->objectName() == QStringLiteral("suggestion-") + task->id;
    });
    if (it == tasks_.end()) continue;
    // A task whose mode yields no tint gets the plain container colour.
    button->restyle(theme, modeTint(*app, theme, (*it)->modeId).value_or(plain));
  }
}

// Takes the pointer by value, so the coroutine keeps the task alive while it waits, even if the
// button and its handler are deleted.
QCoro::Task<> UnscheduledTasksStrip::schedule(std::shared_ptr<Task> task) {
  // The model outlives the strip, which a tick may replace meanwhile.
  AppState& app = AppScope::of(this);
  const DateTime now = Clock::now();
  if (!co_await confirmTaskScheduling(this, app, *task, now)) co_return;
  // After the wait only the locals are used, no member of the strip. The time passed on is that of
  // the click, not of the answer.
  app.scheduleTask(task, now);
}

// --- CreateNowField

CreateNowField::CreateNowField(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit), startButton_(filledButton(QStringLiteral("Start"))) {
  setObjectName(QStringLiteral("createNowField"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  field_->setObjectName(QStringLiteral("createNowText"));
  field_->setPlaceholderText(QStringLiteral("What are you doing right now?"));
  // Added with an empty icon, which paintIcon() then draws; keeping the action lets a palette
  // change redraw it without adding a second one.
  icon_ = field_->addAction(QIcon(), QLineEdit::LeadingPosition);
  paintIcon();
  // Dense, with a thin border and small corners.
  field_->setStyleSheet(QStringLiteral("QLineEdit { border-radius: 4px; padding: 4px 6px; }"));
  startButton_->setObjectName(QStringLiteral("createNowStart"));
  row->addWidget(field_, 1);
  row->addWidget(startButton_);
  // Enter and the Start button share this handler, so both go through the same checks.
  const auto run = [this] { [[maybe_unused]] auto started = start(); };
  connect(field_, &QLineEdit::returnPressed, this, run);
  connect(startButton_, &QPushButton::clicked, this, run);
}

// The icon is a picture in the placeholder's colour and does not follow the palette by itself, so
// it is made again when the palette changes.
void CreateNowField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::PaletteChange) paintIcon();
  QWidget::changeEvent(event);
}

void CreateNowField::paintIcon() {
  if (!icon_) return;
  icon_->setIcon(glyphIcon(Glyph::playCircleOutlined, palette().color(QPalette::PlaceholderText)));
}

// Creates an event with the typed name, starting now. A blank name does nothing, and cancelling
// the overlap question leaves the text in the field for another try.
QCoro::Task<> CreateNowField::start() {
  const QString name = field_->text().trimmed();
  if (name.isEmpty()) co_return;
  AppState& app = AppScope::of(this);
  const int gap = SettingsScope::of(this).chainMinGap();
  const QList<std::shared_ptr<Event>> hard = app.hardEventsOverlapping(Clock::now());
  int duration = kNewEventMinutes;
  if (!hard.isEmpty()) {
    const std::shared_ptr<Event> first = hard.first();
    // The field may be deleted while the dialog is open, so it is watched from here and tested
    // before any member is touched again.
    QPointer<CreateNowField> self(this);
    const std::optional<HardOverlapChoice> choice = co_await askHardOverlap(this, *first);
    if (!self || !choice) co_return;
    // The time left is measured again after the answer: if 12 minutes were offered and the user
    // took two to decide, the event gets 10. It is kept within 1 and 30. Choosing to overlap
    // leaves the full 30.
    if (*choice == HardOverlapChoice::shorten)
      duration = std::clamp(wholeMinutes(first->start - Clock::now()), 1, kNewEventMinutes);
  }
  app.addEventMakingRoom(duration, gap, name, Clock::now());
  field_->clear();
  field_->clearFocus();
}

// --- FreeTimeView

FreeTimeView::FreeTimeView(std::shared_ptr<Event> next, DateTime now, QSet<QString> dismissedIds,
                           std::function<void(const QString&)> onDismiss, QWidget* parent)
    : QWidget(parent),
      next_(std::move(next)),
      now_(now),
      dismissedIds_(std::move(dismissedIds)),
      onDismiss_(std::move(onDismiss)),
      column_(new QVBoxLayout(this)),
      createNow_(new CreateNowField),
      stripGap_(new QWidget) {
  setObjectName(QStringLiteral("freeTimeView"));
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // An empty widget holds the first place in the column until sync() can build the real content
  // there.
  content_ = new QWidget;
  column_->addWidget(content_, 1);
  column_->addSpacing(16);
  column_->addWidget(createNow_);
  // A desktop has no screen keyboard, so nothing lifts the field.
  stripGap_->setFixedHeight(tokens::kSpaceMd);
  // The gap belongs to the strip and is shown only together with it, by syncStrip().
  stripGap_->hide();
  column_->addWidget(stripGap_);
}

FreeTimeView::~FreeTimeView() = default;

// A change of parent may take the view out of its scopes, so the lookup there may fail. By the
// time of Polish the scopes are required. A resize only has to fit the countdown again.
bool FreeTimeView::event(QEvent* event) {
  if (event->type() == QEvent::Resize) fitCountdown();
  if (event->type() == QEvent::ParentChange) attachScopes(false);
  if (event->type() == QEvent::Polish) attachScopes(true);
  return QWidget::event(event);
}

void FreeTimeView::attachScopes(bool required) {
  AppState* app = AppScope::lookUp(this, required);
  ThemeScope* themes = Scope<ThemeScope>::lookUp(this, required);
  // With either scope missing nothing is changed, and any earlier bindings stay as they are.
  if (!app || !themes) return;
  if (rebind(themes_, themes, this)) {
    connect(themes, &ThemeScope::changed, this, &FreeTimeView::restyle);
  }
  // On a move to another model the two buses of the old one are disconnected first, or its changes
  // would still mark the suggestions stale.
  if (app != listening_) {
    if (listening_)
      for (const ChangeBus* bus : {&listening_->itemsBus(), &listening_->projectsBus()})
        disconnect(bus, nullptr, this, nullptr);
    listening_ = app;
    for (const ChangeBus* bus : {&app->itemsBus(), &app->projectsBus()})
      connect(bus, &ChangeBus::changed, this, &FreeTimeView::markSugStale);
    // The cached suggestions came from another model, or from none, so they have to be worked out
    // again.
    sugStale_ = true;
  }
  sync();
}

void FreeTimeView::refresh(std::shared_ptr<Event> next, DateTime now, QSet<QString> dismissedIds) {
  next_ = std::move(next);
  now_ = now;
  dismissedIds_ = std::move(dismissedIds);
  sync();
}

// Moves the clock without touching the event or the dismissed ids. Before the scopes are found the
// value is just kept for the first sync().
void FreeTimeView::setNow(DateTime now) {
  now_ = now;
  sync();
}

const std::vector<std::shared_ptr<Task>>& FreeTimeView::suggestions(AppState& app, int limit,
                                                                    std::optional<int> minutes) {
  // The cached list is used again while no bus has reported a change and the limit, the whole
  // minutes and the number of dismissed ids are the same. The dismissed set is compared by its
  // size, not its contents. With the clock moving every second, the minutes change just once a
  // minute, so most calls end here.
  if (!sugStale_ && sugCache_ && minutes == sugMinutes_ && limit == sugLimit_ &&
      dismissedIds_.size() == sugDismissedCount_)
    return *sugCache_;
  sugCache_ = doNowSuggestions(app, minutes, limit, dismissedIds_);
  sugMinutes_ = minutes;
  sugLimit_ = limit;
  sugDismissedCount_ = dismissedIds_.size();
  sugStale_ = false;
  // The reference points into the cache and holds until a later call works the list out again.
  return *sugCache_;
}

std::optional<FreeTimeView::NextLook> FreeTimeView::lookOf(
    const std::shared_ptr<Event>& next) const {
  if (!next) return std::nullopt;
  // Copies the values the content shows, so a later comparison notices a change whether the event
  // was replaced or edited in place. Needs a model, which sync() has checked before calling.
  return NextLook{.id = next->id,
                  .name = next->name,
                  .location = next->location,
                  .start = next->start,
                  .startable = !next->isHard && !listening_->eventIsSynced(*next)};
}

void FreeTimeView::sync() {
  if (!listening_ || !themes_) return;
  const std::optional<NextLook> look = lookOf(next_);
  // Two levels of optional: the outer is empty until something has been built, the inner is empty
  // when there is no next event. The first pass therefore builds the content even if there is
  // nothing to announce.
  if (!shownLook_ || *shownLook_ != look) {
    shownLook_ = look;
    rebuildContent();
  }
  // Set on each pass outside the rebuild, so the passing time alone does not replace the labels or
  // the button.
  if (countdown_ && next_) countdown_->setText(fmtCountdown(next_->start - now_));
  // The text may have grown or shrunk, so the font is fitted again after it.
  fitCountdown();
  syncStrip();
}

// Replaces only the upper part. The create field lies outside it, so text being typed survives a
// change of the next event.
void FreeTimeView::rebuildContent() {
  retireWidget(content_);
  // These pointed to children of the retired widget. Clearing them also tells restyle(), sync()
  // and fitCountdown() which parts the new content has.
  icon_ = title_ = upNext_ = at_ = startsIn_ = countdown_ = nullptr;
  startNow_ = nullptr;
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("freeTimeContent"));
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  if (!shownLook_ || !*shownLook_) {
    column->addStretch(1);
    icon_ = namedLabel(QStringLiteral("freeTimeIcon"));
    column->addWidget(icon_, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    title_ = namedLabel(QStringLiteral("freeTimeTitle"), QStringLiteral("Nothing scheduled"));
    title_->setAlignment(Qt::AlignHCenter);
    title_->setWordWrap(true);
    column->addWidget(title_);
    column->addStretch(1);
  } else {
    const NextLook& look = **shownLook_;
    upNext_ = namedLabel(QStringLiteral("upNext"), QStringLiteral("UP NEXT"));
    column->addWidget(upNext_);
    column->addSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    title_ = namedLabel(QStringLiteral("freeTimeTitle"), look.name);
    title_->setWordWrap(true);
    nameRow->addWidget(title_);
    nameRow->addWidget(new MapPinButton(look.location, kPinSize), 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    column->addSpacing(4);
    at_ = namedLabel(QStringLiteral("nextAt"), QStringLiteral("at ") + fmtTime(look.start));
    column->addWidget(at_);
    column->addStretch(1);
    startsIn_ = namedLabel(QStringLiteral("startsIn"), QStringLiteral("starts in"));
    column->addWidget(startsIn_, 0, Qt::AlignHCenter);
    countdown_ = namedLabel(QStringLiteral("countdown"));
    column->addWidget(countdown_, 0, Qt::AlignHCenter);
    // A locked or synced event gets no start button, since starting it now would move it.
    if (look.startable) {
      column->addSpacing(16);
      startNow_ = new QPushButton(QStringLiteral("Start it now"));
      startNow_->setObjectName(QStringLiteral("startItNow"));
      startNow_->setProperty("tonal", true);
      startNow_->setCursor(Qt::PointingHandCursor);
      startNow_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
      connect(startNow_, &QPushButton::clicked, this, [this, id = look.id] {
        if (listening_) listening_->startEventNow(id);
      });
      column->addWidget(startNow_, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
  }
  // Index 0 puts the new content back above the create field, with the same stretch as the widget
  // it replaces.
  column_->insertWidget(0, content_, 1);
  // The new labels have no fonts or colours of their own yet.
  restyle();
}

void FreeTimeView::syncStrip() {
  SettingsController& settings = SettingsScope::of(this);
  const bool mobile = LayoutScope::of(this);
  const int limit = mobile ? settings.doNowSlotsMobile() : settings.doNowSlotsDesktop();
  std::optional<int> minutes;
  // Limits the suggestions by the time until the next event; without one, minutes stays empty and
  // no time is passed on.
  if (next_) minutes = wholeMinutes(next_->start - now_);
  const std::vector<std::shared_ptr<Task>>& tasks = suggestions(*listening_, limit, minutes);

  // Rebuilt only when what it shows changes, so a hovered button stays put.
  const auto shows = [](const std::vector<std::shared_ptr<Task>>& list) {
    // Three entries per task, with an empty string for a missing mode, so the lists compare equal
    // only if ids, names, modes and order all agree.
    QStringList out;
    for (const auto& task : list) out << task->id << task->name << task->modeId.value_or(QString());
    return out;
  };
  if (strip_ && stripWrap_ == !mobile && shows(strip_->tasks()) == shows(tasks)) return;
  retireWidget(strip_);
  strip_ = nullptr;
  // Remembers the layout the strip is built for, so a switch between mobile and desktop rebuilds
  // it even when the tasks are the same.
  stripWrap_ = !mobile;
  stripGap_->setVisible(!tasks.empty());
  // With no suggestions there is no strip at all, and its gap has just been hidden.
  if (tasks.empty()) return;
  strip_ = new UnscheduledTasksStrip(tasks, onDismiss_, !mobile);
  column_->addWidget(strip_);
}

// A narrow panel shrinks the countdown rather than cut it.
void FreeTimeView::fitCountdown() {
  // QFont reports a pixel size of -1 when it was set in points, which would leave nothing to
  // scale.
  if (!countdown_ || countdownFont_.pixelSize() <= 0) return;
  // Starts from the full-size font, not the one on the label, so the text grows back when the
  // panel widens. A 57-pixel font that needs 400 in a room of 300 becomes 57 * 300 / 400 = 42, cut
  // to a whole number and never below 1.
  QFont font = countdownFont_;
  const int room = width();
  const int needed = QFontMetrics(font).horizontalAdvance(countdown_->text());
  if (room > 0 && needed > room)
    font.setPixelSize(std::max(1, font.pixelSize() * room / needed));
  // Leaves the label alone when the font is already right, which spares it a new layout.
  if (font != countdown_->font()) countdown_->setFont(font);
}

void FreeTimeView::restyle() {
  if (!themes_) return;
  const Theme& theme = themes_->theme();
  const QColor muted = theme.color(theme.colors.onSurfaceVariant);
  const QColor ink = theme.color(theme.colors.onSurface);
  if (icon_)
    icon_->setPixmap(glyphIcon(Glyph::event, muted, kFreeIconSize).pixmap(kFreeIconSize));
  // This label exists only when there is a next event, so it decides how the title is set: large
  // and bold for an event's name, smaller for the note that nothing is scheduled.
  if (upNext_) {
    QFont font = theme.font(theme.text.labelLarge);
    font.setLetterSpacing(QFont::AbsoluteSpacing, kUpNextSpacing);
    styleLabel(upNext_, font, theme.color(theme.colors.tertiary));
    QFont name = theme.font(theme.text.displaySmall);
    name.setBold(true);
    styleLabel(title_, name, ink);
  } else {
    styleLabel(title_, theme.font(theme.text.headlineMedium), ink);
  }
  styleLabel(at_, theme.font(theme.text.titleMedium), muted);
  styleLabel(startsIn_, theme.font(theme.text.titleMedium), muted);
  QFont big = theme.font(theme.text.displayLarge);
  big.setBold(true);
  styleLabel(countdown_, big, ink);
  // Stored at full size before fitting, as fitCountdown() scales from this font and may put a
  // smaller one on the label.
  countdownFont_ = big;
  fitCountdown();
  if (startNow_)
    startNow_->setIcon(glyphIcon(Glyph::playCircleFilled,
                                 theme.color(theme.colors.onSecondaryContainer), tokens::kIconMd));
}

}  // namespace lumenfold
