/*
 * Speaks the client side of SMTP over one blocking Qt socket. Session sends a command and reads
 * the reply's code, message() builds the text that follows DATA, and relayMail walks the dialogue
 * in SMTP's order, from greeting to QUIT, returning at the first failed wait or unexpected code.
 * The calling thread waits for the relay throughout.
 */
#include "smtp_relay.h"

#include <QDateTime>
#include <QHostInfo>
#include <QSslSocket>
#include <QUuid>

namespace lumenfold::server {
namespace {

class Session {
 public:
  Session(int timeoutMs) : timeoutMs_(timeoutMs) {}

  QSslSocket socket;

  // The reply's code, 0 when the relay said nothing in time.
  int reply(QByteArray* lines = nullptr) {
    while (true) {
      // The timeout bounds one wait for more bytes, not the whole reply: a relay that keeps
      // sending pieces can take longer in total.
      while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs_)) return 0;
      }
      const QByteArray line = socket.readLine();
      if (lines) *lines += line;
      // "250-..." continues, "250 ..." ends.
      if (line.size() < 4 || line[3] != '-') return line.left(3).toInt();
    }
  }
  int command(const QByteArray& text, QByteArray* lines = nullptr) {
    socket.write(text + "\r\n");
    return reply(lines);
  }

 private:
  int timeoutMs_;
};

QByteArray message(const QString& from, const QString& to, const QString& subject,
                   const QString& body) {
  QByteArray m;
  m += "From: " + from.toUtf8() + "\r\n";
  m += "To: " + to.toUtf8() + "\r\n";
  m += "Subject: =?UTF-8?B?" + subject.toUtf8().toBase64() + "?=\r\n";
  m += "Date: " + QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
  m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@lumenfold>\r\n";
  m += "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
       "Content-Transfer-Encoding: 8bit\r\n\r\n";
  for (QByteArray line : body.toUtf8().split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // A line of its own "." would end the message early.
    if (line.startsWith('.')) line.prepend('.');
    m += line + "\r\n";
  }
  // The final dot has no line break of its own because command() adds it, which completes the
  // CRLF, dot, CRLF that ends a message.
  return m + ".";
}

}  // namespace

QString relayMail(const QString& host, quint16 port, const QString& from, const QString& to,
                  const QString& subject, const QString& body, int timeoutMs) {
  Session s(timeoutMs);
  if (port == 465) {
    s.socket.connectToHostEncrypted(host, port);
    if (!s.socket.waitForEncrypted(timeoutMs)) return s.socket.errorString();
  } else {
    s.socket.connectToHost(host, port);
    if (!s.socket.waitForConnected(timeoutMs)) return s.socket.errorString();
  }
  if (s.reply() != 220) return QStringLiteral("the relay did not greet");
  const QByteArray name = QHostInfo::localHostName().toUtf8();
  QByteArray features;
  if (s.command("EHLO " + name, &features) != 250) return QStringLiteral("EHLO was refused");
  if (!s.socket.isEncrypted() && features.toUpper().contains("STARTTLS")) {
    if (s.command("STARTTLS") != 220) return QStringLiteral("STARTTLS was refused");
    s.socket.startClientEncryption();
    if (!s.socket.waitForEncrypted(timeoutMs)) return s.socket.errorString();
    // SMTP starts over after the TLS handshake, so the client has to greet again before MAIL FROM.
    if (s.command("EHLO " + name) != 250) return QStringLiteral("EHLO was refused");
  }
  if (s.command("MAIL FROM:<" + from.toUtf8() + ">") != 250) return QStringLiteral("MAIL FROM was refused");
  // The division accepts 250 and 251 alike: 251 / 10 is 25, while 550 / 10 is 55.
  if (s.command("RCPT TO:<" + to.toUtf8() + ">") / 10 != 25) return QStringLiteral("RCPT TO was refused");
  if (s.command("DATA") != 354) return QStringLiteral("DATA was refused");
  if (s.command(message(from, to, subject, body)) != 250) return QStringLiteral("the mail was refused");
  // The relay has already taken the mail, so the answer to QUIT cannot change the result.
  s.command("QUIT");
  return {};
}

}  // namespace lumenfold::server
