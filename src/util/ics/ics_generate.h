#pragma once

#include <QList>
#include <QString>

#include "util/ics/ics_model.h"

namespace lumenfold {

// One iCalendar text (CR LF line ends, lines folded at 75 UTF-8 octets) with
// the events in the order given. An entry's url is not written, nor an entry
// whose start would need a year outside 1..9999.
QString generateIcs(const QList<IcsEvent>& events);

}  // namespace lumenfold
