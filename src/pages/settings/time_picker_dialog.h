#pragma once

#include <qcoro/qcorotask.h>

#include <QTime>
#include <QWidget>
#include <optional>

namespace lumenfold {

// A time of day in the locale's 12- or 24-hour form, opening at `initial`;
// the hour and the minute take typing and the arrow keys. None when
// cancelled or dismissed.
QCoro::Task<std::optional<QTime>> showTimePickerDialog(QWidget* parent, QTime initial);

}  // namespace lumenfold
