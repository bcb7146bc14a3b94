/*
 * Checks outgoing mail against a small SMTP server on localhost. FakeRelay takes one connection on
 * its own thread, answers the commands and records the lines it receives. One test calls relayMail
 * directly and checks the text on the wire; the other lets the server's outbox send through the
 * same fake. In both, the mail is sent first and the transcript read afterwards.
 */
#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <thread>

#include "pg.h"
#include "server_harness.h"
#include "smtp_relay.h"

namespace lumenfold::test {
namespace {

// A relay that takes mails on its own thread and keeps what it was sent.
class FakeRelay {
 public:
  FakeRelay() {
    server_.listen(QHostAddress::LocalHost, 0);
    port_ = server_.serverPort();
    // Detaches the server from the constructing thread, since serve() uses it on another one. The
    // blocking waitFor calls there need no event loop.
    server_.moveToThread(nullptr);
    thread_ = std::thread([this] { serve(); });
  }
  // Blocks until serve() returns: after QUIT, a closed connection, 5 seconds of silence or 10
  // seconds without a client. Destroying an unjoined thread would end the program.
  ~FakeRelay() { thread_.join(); }
  quint16 port() const { return port_; }
  const QByteArray& transcript() const { return transcript_; }

 private:
  void serve() {
    if (!server_.waitForNewConnection(10'000)) return;
    std::unique_ptr<QTcpSocket> s(server_.nextPendingConnection());
    const auto say = [&](const QByteArray& line) {
      s->write(line + "\r\n");
      s->waitForBytesWritten(1000);
    };
    say("220 fake");
    bool data = false;
    while (s->state() == QAbstractSocket::ConnectedState) {
      if (!s->canReadLine() && !s->waitForReadyRead(5000)) return;
      while (s->canReadLine()) {
        const QByteArray line = s->readLine();
        transcript_ += line;
        // While a mail's text is coming in, just a lone dot gets a reply; a text line that looks
        // like a command is not answered.
        if (data) {
          if (line == ".\r\n") {
            data = false;
            say("250 queued");
          }
        } else if (line.startsWith("EHLO")) {
          say("250-fake\r\n250 8BITMIME");
        } else if (line.startsWith("DATA")) {
          data = true;
          say("354 go on");
        } else if (line.startsWith("QUIT")) {
          say("221 bye");
          return;
        } else {
          say("250 ok");
        }
      }
    }
  }

  QTcpServer server_;
  quint16 port_ = 0;
  std::thread thread_;
  QByteArray transcript_;
};

TEST(SmtpRelayTest, AMailGoesOutWithDotStuffingAndAnEncodedSubject) {
  FakeRelay relay;
  const QString error = server::relayMail("127.0.0.1", relay.port(), "no-reply@example.org",
                                  "ann@example.org", QStringLiteral("Vérifiez"),
                                  ".hidden\nline two\n.\n");
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  const QByteArray t = relay.transcript();
  EXPECT_TRUE(t.contains("MAIL FROM:<no-reply@example.org>\r\n"));
  EXPECT_TRUE(t.contains("RCPT TO:<ann@example.org>\r\n"));
  EXPECT_TRUE(t.contains("Subject: =?UTF-8?B?" + QStringLiteral("Vérifiez").toUtf8().toBase64()));
  // ".hidden" travels as "..hidden" and the line "." as "..", since an undoubled lone dot would
  // end the mail early. Each "\n" becomes "\r\n".
  EXPECT_TRUE(t.contains("\r\n..hidden\r\nline two\r\n..\r\n"));
}

TEST(SmtpRelayTest, TheOutboxIsSentOnceThroughTheConfiguredRelay) {
  ServerHarness h;
  if (!h.ok()) GTEST_SKIP() << h.error().toStdString();
  h.signUp("ann@example.org", "secret-1", false);
  EXPECT_EQ(h.server().sendMail(), 0);  // no relay yet: the mail waits
  h.post("/v1/accounts/sendPasswordReset", {{"email", "ann@example.org"}});
  FakeRelay relay;
  h.config().smtpHost = "127.0.0.1";
  h.config().smtpPort = relay.port();
  EXPECT_EQ(h.server().sendMail(), 1);
  // The first call sent the one waiting mail, so nothing is left to send.
  EXPECT_EQ(h.server().sendMail(), 0);
  EXPECT_TRUE(relay.transcript().contains("/reset?code="));
  // A sent mail, with the code it carries, is not kept.
  server::PgConnection db(h.conninfo());
  EXPECT_EQ(db.exec("SELECT count(*) FROM mail_outbox WHERE subject LIKE 'Reset%'").integer(0, 0), 0);
}

}  // namespace
}  // namespace lumenfold::test
