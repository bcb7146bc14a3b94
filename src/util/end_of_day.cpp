/*
 * Maps three flags to one choice and back; a choice survives the round trip, while flags with
 * several set come back with just the winning one.
 */
#include "util/end_of_day.h"

namespace lumenfold {

EndOfDay endOfDayOf(EndOfDayFlags flags) {
  if (flags.isDisposable) return EndOfDay::discard;
  if (flags.toBacklog) return EndOfDay::backlog;
  if (flags.toNextDay) return EndOfDay::nextDay;
  return EndOfDay::keep;
}

EndOfDayFlags endOfDayFlags(EndOfDay choice) {
  switch (choice) {
    case EndOfDay::nextDay:
      return {.toNextDay = true};
    case EndOfDay::backlog:
      return {.toBacklog = true};
    case EndOfDay::discard:
      return {.isDisposable = true};
    case EndOfDay::keep:
      break;
  }
  // Keep has no flag of its own: it is all three false.
  return {};
}

}  // namespace lumenfold
