/*
 * Edits one duration as text and keeps it in whole minutes, whichever unit is on display. Typing
 * and unit switches parse the text and pass the result through report(), which stores it and then
 * signals it. Values set from outside come in through setMinutes(), which updates the text but
 * signals nothing, so an owner can feed minutesChanged straight back into it.
 */
#include "widgets/kit/duration_units_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

QLabel* mutedLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

}  // namespace

DurationUnitsField::DurationUnitsField(int minutes, Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), minutes_(minutes) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 2, 0, 0);
  column->setSpacing(2);
  QLabel* label = mutedLabel(options_.label, this);
  label->setFont(scaledFont(label->font(), 0.85));
  column->addWidget(label);

  edit_ = new QLineEdit(formatDurationText(minutes, false), this);
  edit_->setObjectName(QStringLiteral("durationText"));
  edit_->setReadOnly(options_.readOnly);
  column->addWidget(edit_);

  // The unit text and button sit inside the field, at its end.
  auto* inner = new QHBoxLayout(edit_);
  inner->setContentsMargins(0, 0, 2, 0);
  inner->setSpacing(2);
  inner->addStretch(1);
  suffix_ = mutedLabel(QString(), edit_);
  inner->addWidget(suffix_);
  unitButton_ = new QToolButton(edit_);
  unitButton_->setObjectName(QStringLiteral("unitButton"));
  unitButton_->setAutoRaise(true);
  unitButton_->setCursor(Qt::PointingHandCursor);
  unitButton_->setIconSize(QSize(tokens::kIconSm, tokens::kIconSm));
  // This blocks only the click; setHoursMode() still switches the unit of a read-only field from
  // code.
  unitButton_->setEnabled(!options_.readOnly);
  inner->addWidget(unitButton_);
  showUnit();

  if (options_.width) setFixedWidth(*options_.width);

  // textEdited fires for the user's edits but not for setText(), so the rewrites in setHoursMode()
  // and setMinutes() don't come back through onTextEdited().
  connect(edit_, &QLineEdit::textEdited, this, &DurationUnitsField::onTextEdited);
  connect(edit_, &QLineEdit::returnPressed, this, [this] { emit submitted(edit_->text()); });
  connect(unitButton_, &QToolButton::clicked, this, [this] { setHoursMode(!hours_); });
}

void DurationUnitsField::setHoursMode(bool hours) {
  if (hours == hours_) return;
  // The text has to be read in the old unit, before hours_ flips: "90" typed as minutes must stay
  // 90 minutes and not be read as 90 hours. Text that does not parse falls back to the last known
  // duration.
  const int value = parseDurationText(edit_->text(), hours_, options_.maximum).value_or(minutes_);
  hours_ = hours;
  edit_->setText(formatDurationText(value, hours_));
  showUnit();
  report(value);
}

void DurationUnitsField::setMinutes(int minutes) {
  if (minutes == minutes_) return;
  minutes_ = minutes;
  // An empty parse result also differs from minutes, so unreadable text is replaced here.
  if (parseDurationText(edit_->text(), hours_, options_.maximum) != minutes) {
    edit_->setText(formatDurationText(minutes, hours_));
  }
}

void DurationUnitsField::onTextEdited(const QString& text) {
  if (const std::optional<int> value = parseDurationText(text, hours_, options_.maximum)) {
    report(*value);
  }
}

void DurationUnitsField::report(int minutes) {
  // Stored before the signal goes out: after typing 45, a listener that calls setMinutes(45) finds
  // the value already there and returns at once, leaving the text and cursor alone.
  minutes_ = minutes;
  emit minutesChanged(minutes);
}

void DurationUnitsField::showUnit() {
  suffix_->setText(hours_ ? QStringLiteral("hr") : QStringLiteral("min"));
  const QPalette& p = palette();
  unitButton_->setIcon(
      hours_
          ? glyphIcon(Glyph::hourglassFull, p.color(QPalette::Highlight), tokens::kIconSm)
          : glyphIcon(Glyph::hourglassEmpty, p.color(QPalette::PlaceholderText), tokens::kIconSm));
  unitButton_->setToolTip(hours_ ? QStringLiteral("Hours — tap for minutes")
                                 : QStringLiteral("Minutes — tap for hours"));
  edit_->setInputMethodHints(hours_ ? Qt::ImhFormattedNumbersOnly : Qt::ImhDigitsOnly);
  // Keep typed text clear of the unit and its button.
  const int reserved = suffix_->sizeHint().width() + unitButton_->sizeHint().width() + 6;
  // Worked out again at each switch, because "hr" and "min" differ in width.
  edit_->setTextMargins(0, 0, reserved, 0);
}

}  // namespace lumenfold
