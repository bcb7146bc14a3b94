#pragma once

namespace lumenfold {

// What happens to a task still open when its day ends, as one choice.
enum class EndOfDay { nextDay, keep, backlog, discard };

// The three stored flags behind that choice.
struct EndOfDayFlags {
  bool isDisposable = false;
  bool toBacklog = false;
  bool toNextDay = false;
  bool operator==(const EndOfDayFlags&) const = default;
};

// Discard wins over Backlog, which wins over Next day.
EndOfDay endOfDayOf(EndOfDayFlags flags);
EndOfDayFlags endOfDayFlags(EndOfDay choice);

}  // namespace lumenfold
