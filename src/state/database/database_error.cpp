/*
 * Turns a caught exception into message text by testing its dynamic type.
 */
#include "state/database/database_error.h"

#include "util/json.h"

namespace lumenfold {

QString errorMessage(const std::exception& e) {
  if (const auto* d = dynamic_cast<const DatabaseError*>(&e)) return d->message();
  if (const auto* t = dynamic_cast<const TypeError*>(&e)) return t->message();
  if (const auto* f = dynamic_cast<const FormatError*>(&e)) return f->message();
  // Other exceptions offer only what(), whose bytes are taken as UTF-8.
  return QString::fromUtf8(e.what());
}

}  // namespace lumenfold
