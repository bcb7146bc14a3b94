#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

#include "util/ics/ics_model.h"

namespace lumenfold {

// Reads the VEVENT blocks of an iCalendar text, in the order they end.
// Never fails: unreadable lines are skipped, events without a readable start
// are dropped. Takes the raw UTF-8 bytes so that a line folded inside a
// multi-byte character joins up before it is decoded.
QList<IcsEvent> parseIcs(QByteArrayView utf8);
QList<IcsEvent> parseIcs(const QString& text);

}  // namespace lumenfold
