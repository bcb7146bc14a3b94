/*
 * Edits a recurrence rule through a frequency box, seven weekday chips and an end condition, with
 * the values held in plain members apart from the widgets. A handler updates its member first,
 * calls refresh where visibility or the date label depends on it, and then emitRule, which sends
 * what rule() builds. Values the current choice hides, such as a count or an end date, stay in the
 * members and return when the user switches back.
 */
#include "widgets/kit/recurrence_field.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "util/format.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/flow_layout.h"
#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/picker_rules.h"
#include "widgets/kit/pickers.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// Fills the count box when the initial rule carries no count; it enters the rule only in the After
// mode.
constexpr int kDefaultCount = 10;
constexpr int kUntilDaysAhead = 30;
constexpr int kCountWidth = 56;

// The order must match the values of RecurrenceFreq, since a box index is cast straight to that
// enum and back.
constexpr std::array<const char*, 5> kFreqLabels = {"Does not repeat", "Daily", "Weekly", "Monthly",
                                                    "Custom days"};
// Same tie to EndMode: index 0 is never, 1 is onDate and 2 is after.
constexpr std::array<const char*, 3> kEndModeLabels = {"Never", "On date", "After"};
// Looked up by weekday minus one, so weekday 1 is Monday and 7 is Sunday.
constexpr std::array<const char*, 7> kChipLabels = {"M", "T", "W", "T", "F", "S", "S"};

// A drop-down whose arrow is the app's own glyph in the text colour; the
// style sheet leaves the arrow's place empty.

// A month ahead from now, by calendar days.
DateTime defaultUntil() { return Clock::now().toLocal().addDays(kUntilDaysAhead); }

}  // namespace

// The end date is tested before the count, so an initial rule with both opens in the onDate mode.
// No signal is sent during construction.
RecurrenceField::RecurrenceField(const Recurrence& initial, std::optional<DateTime> firstDate,
                                 QWidget* parent)
    : QWidget(parent),
      firstDate_(firstDate),
      freq_(initial.freq()),
      weekdays_(initial.weekdays()),
      until_(initial.until()),
      count_(initial.count().value_or(kDefaultCount)),
      endMode_(initial.until()   ? EndMode::onDate
               : initial.count() ? EndMode::after
                                 : EndMode::never) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  auto* freqRow = new QHBoxLayout;
  freqRow->setSpacing(8);
  auto* icon = new QLabel(this);
  icon->setPixmap(
      glyphIcon(Glyph::repeat, palette().color(QPalette::PlaceholderText), tokens::kIconMd)
          .pixmap(tokens::kIconMd, tokens::kIconMd));
  freqRow->addWidget(icon);
  freqBox_ = new ChoiceBox(this);
  freqBox_->setObjectName(QStringLiteral("frequencyBox"));
  for (const char* label : kFreqLabels) freqBox_->addItem(QString::fromUtf8(label));
  freqBox_->setCurrentIndex(static_cast<int>(freq_));
  freqRow->addWidget(freqBox_);
  freqRow->addStretch(1);
  column->addLayout(freqRow);

  chipsRow_ = new QWidget(this);
  auto* chips = new FlowLayout(chipsRow_, tokens::kSpaceXs);
  for (int weekday = 1; weekday <= 7; ++weekday) {
    auto* chip = new QToolButton(chipsRow_);
    chip->setText(QString::fromUtf8(kChipLabels[weekday - 1]));
    chip->setCheckable(true);
    chip->setChecked(weekdays_.contains(weekday));
    paintSelected(chip, chip->isChecked());
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFixedSize(30, 30);
    chips->addWidget(chip);
    chips_[weekday - 1] = chip;
    connect(chip, &QToolButton::toggled, this, [this, chip, weekday](bool on) {
      paintSelected(chip, on);
      // A toggle that merely brings the chip in line with the set is repainted but not reported.
      if (on == weekdays_.contains(weekday)) return;
      if (on) {
        weekdays_.insert(weekday);
      } else {
        weekdays_.erase(weekday);
      }
      // Needed because the chips decide whether a custom rule repeats: unchecking the last one
      // hides the ends row, and checking the first shows it.
      refresh();
      emitRule();
    });
  }
  column->addWidget(chipsRow_);

  endsRow_ = new QWidget(this);
  auto* ends = new QHBoxLayout(endsRow_);
  ends->setContentsMargins(0, 0, 0, 0);
  ends->setSpacing(8);
  ends->addWidget(new QLabel(QStringLiteral("Ends"), endsRow_));
  endModeBox_ = new ChoiceBox(endsRow_);
  endModeBox_->setObjectName(QStringLiteral("endModeBox"));
  for (const char* label : kEndModeLabels) endModeBox_->addItem(QString::fromUtf8(label));
  endModeBox_->setCurrentIndex(static_cast<int>(endMode_));
  ends->addWidget(endModeBox_);
  untilButton_ = textButton(QString());
  untilButton_->setObjectName(QStringLiteral("untilButton"));
  ends->addWidget(untilButton_);
  countBox_ = new QWidget(endsRow_);
  auto* countRow = new QHBoxLayout(countBox_);
  countRow->setContentsMargins(0, 0, 0, 0);
  countRow->setSpacing(6);
  countEdit_ = new QLineEdit(QString::number(count_), countBox_);
  countEdit_->setObjectName(QStringLiteral("countEdit"));
  countEdit_->setFixedWidth(kCountWidth);
  countEdit_->setInputMethodHints(Qt::ImhDigitsOnly);
  countRow->addWidget(countEdit_);
  countRow->addWidget(new QLabel(QStringLiteral("times"), countBox_));
  ends->addWidget(countBox_);
  ends->addStretch(1);
  column->addWidget(endsRow_);

  // activated fires for the user's choice and not for setCurrentIndex, so code that sets the index
  // changes neither freq_ nor the rule.
  connect(freqBox_, &QComboBox::activated, this, [this](int index) {
    freq_ = static_cast<RecurrenceFreq>(index);
    refresh();
    emitRule();
  });
  connect(endModeBox_, &QComboBox::activated, this, [this](int index) {
    endMode_ = static_cast<EndMode>(index);
    // The onDate mode needs a date for the rule to end on. One chosen earlier is kept, even after
    // a spell in another mode.
    if (endMode_ == EndMode::onDate && !until_) until_ = defaultUntil();
    refresh();
    emitRule();
  });
  // No refresh here, as neither a row's visibility nor the date label depends on the number.
  connect(countEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    count_ = parseRepeatCount(text, count_);
    emitRule();
  });
  connect(untilButton_, &QPushButton::clicked, this, [this] { pickUntil(); });

  refresh();
}

// A custom rule without a weekday counts as not repeating, which hides the ends row and keeps both
// end values out of the rule.
bool RecurrenceField::repeats() const {
  switch (freq_) {
    case RecurrenceFreq::none:
      return false;
    case RecurrenceFreq::custom:
      return !weekdays_.empty();
    default:
      return true;
  }
}

// isHidden reads the row's own state, so the answer holds even while the field itself is not yet
// on screen, when isVisible would be false.
bool RecurrenceField::endsRowShown() const { return !endsRow_->isHidden(); }

// Lets at most one end through. With a date in until_ and 10 in count_, After gives the count
// alone, On date gives the date alone, and Never gives neither. The weekdays are passed along
// whatever the frequency.
Recurrence RecurrenceField::rule() const {
  const bool repeating = repeats();
  return Recurrence(
      freq_, weekdays_, repeating && endMode_ == EndMode::onDate ? until_ : std::nullopt,
      repeating && endMode_ == EndMode::after ? std::optional<int>(count_) : std::nullopt);
}

// The date button and the count box sit inside endsRow_, so testing the end mode is enough for
// them: a hidden row hides both.
void RecurrenceField::refresh() {
  chipsRow_->setVisible(freq_ == RecurrenceFreq::custom);
  endsRow_->setVisible(repeats());
  untilButton_->setVisible(endMode_ == EndMode::onDate);
  untilButton_->setText(until_ ? fmtDate(*until_) : QStringLiteral("Pick date"));
  countBox_->setVisible(endMode_ == EndMode::after);
}

void RecurrenceField::emitRule() { emit changed(rule()); }

// The field may be destroyed while the picker is open, so a QPointer taken before the wait is
// checked before a member is touched again. A dismissed picker leaves until_ as it was and emits
// nothing.
QCoro::Task<> RecurrenceField::pickUntil() {
  QPointer<RecurrenceField> self(this);
  QCoro::Task<std::optional<CalendarDay>> picking =
      pickPlanningDate(this, until_.value_or(defaultUntil()), firstDate_);
  const std::optional<CalendarDay> day = co_await picking;
  if (!day || !stillOnScreen(self.data())) co_return;
  until_ = day->toLocalMidnight();
  refresh();
  emitRule();
}

}  // namespace lumenfold
