/*
 * Builds the buttons that show and edit a due date and hands them back for the caller to place.
 * The date button comes first and is there in every case; the time and clear buttons follow only
 * when a date is set. Clicks go straight to the callbacks passed in. Nothing here refreshes the
 * labels afterwards, so a changed date needs a new set of buttons.
 */
#include "widgets/kit/due_date_buttons.h"

#include <QLocale>
#include <QPushButton>
#include <QTime>
#include <QToolButton>

#include "util/day_minutes.h"
#include "util/format.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/picker_rules.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

// The button is also the connection's context, so the stored action goes away with it. An empty
// action makes the click do nothing.
void callOnClick(QAbstractButton* button, std::function<void()> action) {
  QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
    if (action) action();
  });
}

}  // namespace

std::vector<QWidget*> dueDateButtons(QWidget* context, std::optional<DateTime> dueDate,
                                     std::optional<int> dueMinutes, std::function<void()> onClear,
                                     std::function<void()> onPickDate,
                                     std::function<void()> onPickTime) {
  std::vector<QWidget*> views;
  QPushButton* date = textButton(dueDate ? fmtDate(*dueDate) : QStringLiteral("No due date"));
  date->setObjectName(QStringLiteral("dueDateButton"));
  date->setIcon(
      glyphIcon(Glyph::calendarOff, date->palette().color(QPalette::ButtonText), tokens::kIconSm));
  callOnClick(date, std::move(onPickDate));
  views.push_back(date);
  // Without a date, onPickTime and onClear are dropped unused.
  if (!dueDate) return views;

  // Minutes count from midnight: 570 gives 570 / 60 = 9 and 570 % 60 = 30, so 9:30.
  const int minutes = dueMinutes.value_or(kLastMinuteOfDay);
  const QLocale locale = context ? context->locale() : QLocale();
  QPushButton* time =
      textButton(locale.toString(QTime(minutes / 60, minutes % 60), shortTimeFormat(locale)));
  time->setObjectName(QStringLiteral("dueTimeButton"));
  callOnClick(time, std::move(onPickTime));
  views.push_back(time);

  // Created without a parent, so the caller owns it until it gets one.
  auto* clear = new QToolButton;
  clear->setObjectName(QStringLiteral("clearDueButton"));
  clear->setAutoRaise(true);
  clear->setToolTip(QStringLiteral("Clear due date"));
  clear->setIcon(
      glyphIcon(Glyph::close, clear->palette().color(QPalette::PlaceholderText), tokens::kIconSm));
  callOnClick(clear, std::move(onClear));
  views.push_back(clear);
  return views;
}

}  // namespace lumenfold
