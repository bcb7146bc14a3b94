#pragma once

#include <QString>

namespace lumenfold {

// A random (version 4) UUID in its 36-character form, as QUuid::createUuid
// writes it without braces, from the system's secure source. The bytes are
// drawn from the kernel a few kilobytes at a time: asking the CPU's random
// instruction for every id costs a microsecond or more each where it is
// trapped, which a burst of thousands of new records feels.
QString randomUuid();

}  // namespace lumenfold
