#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <QWidget>
#include <optional>

#include "models/recurrence.h"

namespace lumenfold {

// How far an edit (or, with `deleting`, a deletion) of a repeating task or
// event reaches; none when cancelled or dismissed.
QCoro::Task<std::optional<SeriesScope>> showSeriesScopeDialog(QWidget* context, bool deleting,
                                                              bool forTask);

}  // namespace lumenfold
