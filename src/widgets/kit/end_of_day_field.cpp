/*
 * Shows three end-of-day flags as one choice on a strip of four segments and turns a click back
 * into flags. The choice lives in selected_; a click and setFlags both change it and then redraw
 * through showSelected. Only a click emits flagsChanged, so a host can push flags in without
 * hearing its own change back.
 */
#include "widgets/kit/end_of_day_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgets/kit/dialog_parts.h"

namespace lumenfold {

namespace {

struct Segment {
  EndOfDay choice;
  const char* label;
  const char* tooltip;
};

constexpr std::array<Segment, 4> kSegments = {{
    {EndOfDay::nextDay, "Next day", "Follows you to the next day until done"},
    {EndOfDay::keep, "Keep", "Stays on its day"},
    {EndOfDay::backlog, "Backlog", "Returns to the backlog"},
    {EndOfDay::discard, "Discard", "Deleted — for disposable one-offs"},
}};

}  // namespace

EndOfDayField::EndOfDayField(EndOfDayFlags flags, QWidget* parent)
    : QWidget(parent), selected_(endOfDayOf(flags)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new QLabel(QStringLiteral("If not done by end of day"), this));

  auto* strip = new QWidget(this);
  strip->setObjectName(QStringLiteral("endOfDaySegments"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (const Segment& segment : kSegments) {
    auto* button = new QToolButton(strip);
    button->setText(QString::fromUtf8(segment.label));
    button->setToolTip(QString::fromUtf8(segment.tooltip));
    button->setCheckable(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(button, 1);
    // The slot is the enum's value, not the position in kSegments, so the four choices must have
    // the values 0 to 3 and each must be listed; showSelected dereferences every slot.
    segments_[static_cast<int>(segment.choice)] = button;
    connect(button, &QToolButton::clicked, this, [this, choice = segment.choice] {
      selected_ = choice;
      // A checkable button has already toggled itself when clicked arrives, so a click on the
      // chosen segment would leave it unchecked; this puts the check back.
      showSelected();
      const EndOfDayFlags out = endOfDayFlags(choice);
      emit flagsChanged(out.isDisposable, out.toBacklog, out.toNextDay);
    });
  }
  column->addWidget(strip);
  showSelected();
}

void EndOfDayField::setFlags(EndOfDayFlags flags) {
  selected_ = endOfDayOf(flags);
  showSelected();
}

void EndOfDayField::showSelected() {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const bool on = static_cast<std::size_t>(selected_) == i;
    segments_[i]->setChecked(on);
    paintSelected(segments_[i], on);
  }
}

}  // namespace lumenfold
