#pragma once

#include <QString>

namespace lumenfold {

// An event being dragged out of its place on a time view; the target looks
// the record up at the drop.
struct EventDrag {
  QString eventId;
};

}  // namespace lumenfold
