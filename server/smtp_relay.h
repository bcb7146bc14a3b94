#pragma once

#include <QString>

namespace lumenfold::server {

// Hands one mail to an SMTP relay: plain on loopback and the LAN, STARTTLS
// when the relay offers it, implicit TLS on port 465. Answers an empty text
// when the relay took the mail, else what went wrong.
QString relayMail(const QString& host, quint16 port, const QString& from, const QString& to,
                  const QString& subject, const QString& body, int timeoutMs = 10'000);

}  // namespace lumenfold::server
