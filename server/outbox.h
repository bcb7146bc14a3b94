#pragma once

#include <QString>

namespace lumenfold::server {

class PgConnection;

// The mails still waiting for a relay, oldest first, each with its
// recipient, subject and body: how a server without an SMTP relay hands
// its operator the verification and reset links.
QString waitingMail(PgConnection& db);

}  // namespace lumenfold::server
