/*
 * Draws a boxed countdown that alternates focus and break periods, with a start/pause button, a
 * reset and two length steppers. The constructor builds the widgets once; afterwards the timer,
 * the buttons and the steppers change the fields and then call refresh(), which writes them out as
 * texts and enabled states. Fonts, colours and icons are left to restyle(), which runs on polish,
 * on a theme change, and from refresh() when the period or run state is not the one last styled.
 * The timer runs on from one period into the next until it is paused or reset.
 */
#include "pages/active/do_now_widgets.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// The height the divider takes in the layout; the line painted in it is one pixel, so the rest
// serves as spacing in a column that has none.
constexpr int kDividerHeight = 8;
constexpr double kPeriodLetterSpacing = 2;
constexpr int kStepperButton = 28;
constexpr int kStepperTextSize = 12;
constexpr double kDisabledIcon = 0.38;

// The remaining time in figures of one width, so the digits stand still as
// they count down.
class ClockText : public ThemedView {
 public:
  using ThemedView::ThemedView;

  void setText(const QString& text) {
    if (text == text_) return;
    // The size hint depends on the number of characters alone, so only a change of length, in
    // either direction, needs a new layout: 100:00 to 99:59 drops from six characters to five.
    const bool wider = text.size() != text_.size();
    text_ = text;
    if (wider) updateGeometry();
    update();
  }

  // Counts a full digit cell for each character, the colon included, so a narrower colon leaves a
  // little room free at the right.
  QSize sizeHint() const override {
    const QFontMetricsF metrics(clockFont());
    return QSize(int(std::ceil(cell(metrics) * text_.size())), int(std::ceil(metrics.height())));
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = clockFont();
    p.setFont(font);
    p.setPen(theme().color(theme().colors.onSurface));
    const QFontMetricsF metrics(font);
    const double width = cell(metrics);
    double x = 0;
    for (QChar c : text_) {
      // A colon keeps its own narrow place; digits share one cell width.
      const double w = c.isDigit() ? width : metrics.horizontalAdvance(c);
      p.drawText(QRectF(x, 0, w, height()), Qt::AlignCenter, QString(c));
      x += w;
    }
  }

 private:
  QFont clockFont() const {
    QFont font = theme().font(theme().text.displaySmall);
    font.setWeight(QFont::Bold);
    return font;
  }
  // Takes the widest of the ten digits, since a proportional font may give them different advances
  // and a narrower cell would crowd some of them.
  static double cell(const QFontMetricsF& metrics) {
    double widest = 0;
    for (char d = '0'; d <= '9'; ++d) widest = std::max(widest, metrics.horizontalAdvance(QChar(d)));
    return widest;
  }

  QString text_;
};

class Divider : public ThemedView {
 public:
  explicit Divider(QWidget* parent = nullptr) : ThemedView(parent) {
    setFixedHeight(kDividerHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, height() / 2, width(), 1), theme().color(theme().colors.outlineVariant));
  }
};

// Changes one role in a copy of the widget's own palette, so its other colours stay. Labels draw
// with WindowText and buttons with ButtonText, so the caller must name the matching role.
void setTextColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(role, color);
  widget->setPalette(palette);
}

// An icon that greys out with its button.
QIcon stateIcon(Glyph glyph, const QColor& color, const QColor& disabled, int size) {
  QIcon icon = glyphIcon(glyph, color, size);
  // Without pixmaps of its own for the disabled mode, QIcon would derive a greyed one from the
  // normal icon. Adding them at one and two device pixels per unit keeps the given colour sharp on
  // both kinds of screen.
  for (qreal dpr : {1.0, 2.0}) {
    QPixmap pixmap = glyphIcon(glyph, disabled, size).pixmap(QSize(size, size), dpr);
    icon.addPixmap(pixmap, QIcon::Disabled);
  }
  return icon;
}

}  // namespace

PomodoroWidget::PomodoroWidget(QWidget* parent) : ThemedView(parent) {
  setObjectName(QStringLiteral("pomodoro"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  // A named child, so that tests can find and fire it.
  ticker_.setParent(this);
  // The ticker is a member as well as a child. Members are destroyed before the QObject base
  // deletes its children, and the timer leaves the parent's list then, so it is not deleted twice.
  ticker_.setObjectName(QStringLiteral("pomodoroTicker"));
  ticker_.setInterval(kTickInterval);
  connect(&ticker_, &QTimer::timeout, this, &PomodoroWidget::tick);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(tokens::kSpaceMd, tokens::kSpaceMd, tokens::kSpaceMd,
                             tokens::kSpaceMd);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(tokens::kSpaceMd);
  auto* readout = new QVBoxLayout;
  readout->setSpacing(0);
  readout->addStretch();
  period_ = new QLabel;
  period_->setObjectName(QStringLiteral("pomodoroPeriod"));
  readout->addWidget(period_);
  auto* clock = new ClockText;
  clock->setObjectName(QStringLiteral("pomodoroClock"));
  // Held as a plain QWidget, because ClockText is local to this source. refresh() casts it back
  // without a check, so nothing but a ClockText may be stored here.
  clock_ = clock;
  readout->addWidget(clock_, 0, Qt::AlignLeft);
  count_ = new QLabel;
  count_->setObjectName(QStringLiteral("pomodoroCount"));
  readout->addWidget(count_);
  readout->addStretch();
  top->addLayout(readout, 1);

  auto* controls = new QVBoxLayout;
  controls->setSpacing(tokens::kSpaceXs);
  controls->addStretch();
  toggle_ = filledButton(QStringLiteral("Start"));
  toggle_->setObjectName(QStringLiteral("pomodoroToggle"));
  toggle_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  connect(toggle_, &QPushButton::clicked, this, &PomodoroWidget::toggleRun);
  controls->addWidget(toggle_);
  reset_ = textButton(QStringLiteral("Reset"));
  reset_->setObjectName(QStringLiteral("pomodoroReset"));
  reset_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
  connect(reset_, &QPushButton::clicked, this, &PomodoroWidget::reset);
  controls->addWidget(reset_);
  controls->addStretch();
  top->addLayout(controls);
  column->addLayout(top);

  divider_ = new Divider;
  column->addWidget(divider_);

  work_ = durationStepper(
      QStringLiteral("Focus"), [this] { return workMinutes_; }, [this](int v) { setWork(v); });
  break_ = durationStepper(
      QStringLiteral("Break"), [this] { return breakMinutes_; }, [this](int v) { setBreak(v); });
  auto* steppers = new QHBoxLayout;
  steppers->setSpacing(0);
  // Stretches before, between and after the two rows share the spare width evenly.
  for (const Stepper* s : {&work_, &break_}) {
    steppers->addStretch();
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (QWidget* w : {static_cast<QWidget*>(s->caption), static_cast<QWidget*>(s->minus),
                       static_cast<QWidget*>(s->value), static_cast<QWidget*>(s->plus),
                       static_cast<QWidget*>(s->unit)})
      row->addWidget(w);
    steppers->addLayout(row);
  }
  steppers->addStretch();
  column->addLayout(steppers);

  // The styled flags already match the initial state, so this call fills in texts and enabled
  // states without restyling. The first styling comes with the Polish event.
  refresh();
}

// Makes the five widgets without a parent; the constructor must put them into its layout, which
// hands them to this widget. The lower-cased label prefixes the object names, so "Focus" gives
// focusMinus, focusPlus and focusMinutes.
PomodoroWidget::Stepper PomodoroWidget::durationStepper(const QString& label,
                                                        const std::function<int()>& value,
                                                        const std::function<void(int)>& onChange) {
  const QString name = label.toLower();
  Stepper s{new QLabel(label + u' '), new QToolButton, new QLabel, new QToolButton,
            new QLabel(QStringLiteral("m"))};
  s.minus->setObjectName(name + QStringLiteral("Minus"));
  s.plus->setObjectName(name + QStringLiteral("Plus"));
  s.value->setObjectName(name + QStringLiteral("Minutes"));
  for (QToolButton* b : {s.minus, s.plus}) {
    b->setAutoRaise(true);
    b->setFixedSize(kStepperButton, kStepperButton);
    b->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    b->setCursor(Qt::PointingHandCursor);
  }
  // The current value is read at the click, not when the button is made, so repeated clicks go 25,
  // 24, 23. The range is kept by the setters behind onChange, not here.
  connect(s.minus, &QToolButton::clicked, this, [value, onChange] { onChange(value() - 1); });
  connect(s.plus, &QToolButton::clicked, this, [value, onChange] { onChange(value() + 1); });
  return s;
}

// Two digits are a minimum, not a limit: 65 gives "01:05" and 10800, the longest period, gives
// "180:00". Expects no negative seconds, which tick() ensures by stopping at zero.
QString PomodoroWidget::fmt(int seconds) {
  return QStringLiteral("%1:%2")
      .arg(seconds / 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Pausing keeps the remaining seconds but drops the part of a second already run, as the timer
// starts a full interval on resuming.
void PomodoroWidget::toggleRun() {
  running_ = !running_;
  if (running_)
    startTicker();
  else
    ticker_.stop();
  refresh();
}

// Returns to the start of a focus period, even from a break. The count of finished sessions is
// kept.
void PomodoroWidget::reset() {
  ticker_.stop();
  running_ = false;
  onBreak_ = false;
  remainingSeconds_ = workMinutes_ * 60;
  refresh();
}

// Clamps to 1..180 minutes. While stopped in a focus period the countdown restarts at the new
// length, so paused at 10:00, a step from 25 to 26 shows 26:00. During a break only the stored
// length changes.
void PomodoroWidget::setWork(int minutes) {
  workMinutes_ = std::clamp(minutes, kMinMinutes, kMaxMinutes);
  // A running period keeps its time; the new length starts with the next one.
  if (!running_ && !onBreak_) remainingSeconds_ = workMinutes_ * 60;
  refresh();
}

// The mirror of setWork(): the countdown follows only while stopped in a break.
void PomodoroWidget::setBreak(int minutes) {
  breakMinutes_ = std::clamp(minutes, kMinMinutes, kMaxMinutes);
  if (!running_ && onBreak_) remainingSeconds_ = breakMinutes_ * 60;
  refresh();
}

void PomodoroWidget::startTicker() {
  ticker_.stop();
  ticker_.start();
}

// A period of 25 minutes takes 1500 ticks to reach 00:00 and one more to switch. Only a focus
// period that runs out counts as a session; a reset does not.
void PomodoroWidget::tick() {
  if (remainingSeconds_ > 0) {
    --remainingSeconds_;
  } else {
    // 00:00 has shown for one tick; the next period starts at full length.
    if (!onBreak_) ++sessionsDone_;
    // Flipped after the count, which needs the period that ended, and before the length is chosen,
    // which needs the one that begins: leaving focus with a break of 5 loads 300 seconds.
    onBreak_ = !onBreak_;
    remainingSeconds_ = (onBreak_ ? breakMinutes_ : workMinutes_) * 60;
  }
  refresh();
}

void PomodoroWidget::refresh() {
  period_->setText(onBreak_ ? QStringLiteral("BREAK") : QStringLiteral("FOCUS"));
  static_cast<ClockText*>(clock_)->setText(fmt(remainingSeconds_));
  count_->setText(QString::number(sessionsDone_) + QStringLiteral(" focus session") +
                  (sessionsDone_ == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" done"));
  toggle_->setText(running_ ? QStringLiteral("Pause") : QStringLiteral("Start"));
  work_.value->setText(QString::number(workMinutes_));
  break_.value->setText(QString::number(breakMinutes_));
  work_.minus->setEnabled(workMinutes_ > kMinMinutes);
  work_.plus->setEnabled(workMinutes_ < kMaxMinutes);
  break_.minus->setEnabled(breakMinutes_ > kMinMinutes);
  break_.plus->setEnabled(breakMinutes_ < kMaxMinutes);
  // Restyling makes fonts and icons anew, so a tick that only moves the digits skips it.
  if (styledBreak_ != onBreak_ || styledRunning_ != running_) restyle();
}

// The first Polish looks up the theme scope and follows its changes. If none is found styled_
// stays null, the widget is still styled once, and a later Polish tries again.
bool PomodoroWidget::event(QEvent* event) {
  const bool handled = ThemedView::event(event);
  if (event->type() == QEvent::Polish && !styled_) {
    styled_ = ThemeScope::maybeOf(this);
    if (styled_) connect(styled_, &ThemeScope::changed, this, &PomodoroWidget::restyle);
    restyle();
  }
  return handled;
}

void PomodoroWidget::restyle() {
  // Records what is being styled, so that refresh() can tell when the colours and the toggle's
  // icon are out of date.
  styledBreak_ = onBreak_;
  styledRunning_ = running_;
  const Theme& t = theme();
  const ColorScheme& c = t.colors;
  // A scheme without a tertiary role breaks in the secondary one.
  const QColor breakColor = t.color(c.tertiary ? c.tertiary : c.secondary);
  const QColor muted = t.color(c.onSurfaceVariant);
  const QColor disabled = withAlpha(t.color(c.onSurface), kDisabledIcon);

  QFont periodFont = t.font(t.text.labelMedium);
  periodFont.setLetterSpacing(QFont::AbsoluteSpacing, kPeriodLetterSpacing);
  period_->setFont(periodFont);
  setTextColor(period_, QPalette::WindowText, onBreak_ ? breakColor : t.color(c.primary));
  count_->setFont(t.font(t.text.bodySmall));
  setTextColor(count_, QPalette::WindowText, muted);

  toggle_->setIcon(
      glyphIcon(running_ ? Glyph::pause : Glyph::playArrow, t.color(c.onPrimary), tokens::kIconMd));
  setTextColor(reset_, QPalette::ButtonText, t.color(c.primary));
  reset_->setIcon(glyphIcon(Glyph::refresh, t.color(c.primary), tokens::kIconMd));

  QFont small = t.font(t.text.bodyMedium);
  small.setPixelSize(int(std::lround(t.textScaler.scale(kStepperTextSize))));
  QFont value = t.font(t.text.bodyMedium);
  value.setWeight(QFont::DemiBold);
  for (const Stepper* s : {&work_, &break_}) {
    for (QLabel* l : {s->caption, s->unit}) {
      l->setFont(small);
      setTextColor(l, QPalette::WindowText, muted);
    }
    s->value->setFont(value);
    setTextColor(s->value, QPalette::WindowText, t.color(c.onSurface));
    s->minus->setIcon(
        stateIcon(Glyph::removeCircle, t.color(c.primary), disabled, tokens::kIconMd));
    s->plus->setIcon(stateIcon(Glyph::addCircle, t.color(c.primary), disabled, tokens::kIconMd));
  }
  update();
}

void PomodoroWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath box;
  // The one-pixel pen is centred on the path, so the half-pixel inset puts the outline on whole
  // pixels and keeps it inside the widget.
  box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), tokens::kRadiusSm,
                     tokens::kRadiusSm);
  p.setPen(QPen(theme().color(theme().colors.outlineVariant), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(box);
}

}  // namespace lumenfold
