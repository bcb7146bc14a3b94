/*
 * Turns the unsent rows of mail_outbox into plain text.
 */
#include "outbox.h"

#include "pg.h"

namespace lumenfold::server {

QString waitingMail(PgConnection& db) {
  const PgResult r = db.exec(
      "SELECT recipient, subject, body, to_char(created_at AT TIME ZONE 'UTC',"
      " 'YYYY-MM-DD HH24:MI:SS') FROM mail_outbox WHERE sent_at IS NULL ORDER BY id");
  QString out;
  for (int i = 0; i < r.rows(); ++i) {
    // One arg() call fills the places in a single pass, so a %1 inside a mail stays as written.
    out += QStringLiteral("To: %1\nSubject: %2\nQueued: %3 UTC\n\n%4\n")
               .arg(r.text(i, 0), r.text(i, 1), r.text(i, 3), r.text(i, 2));
  }
  return out;
}

}  // namespace lumenfold::server
