#pragma once

namespace lumenfold {

// A planner's records are tens of megabytes made in a burst at start-up; in
// small pages every first touch is a fault of its own, which costs about a
// third of the load. These ask for large pages where the allocator keeps
// that memory. No-ops where that cannot be asked.

// Once, first thing in the program, before any other thread exists; until
// it has run the other does nothing.
void adviseLargeHeapPages();
// In a thread that is about to make many records; once per thread counts.
void adviseLargeThreadHeapPages();

}  // namespace lumenfold
