/*
 * Covers the way from a link to its handler, and the registration that makes the desktop send such
 * links here. The grammar test feeds links to the two URI readers, and the service test passes
 * whole argument lists and records what reaches the invite and template handlers. The registration
 * tests replace the command runner with one that records each command and can fail on demand, so
 * no system tool runs. They write the desktop entry into a temporary directory.
 */
#include "state/links/deep_link_service.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "state/links/scheme_registration.h"
#include "state/database_test_support.h"
#include "support/test_support.h"

namespace lumenfold::test {
namespace {

using Text = std::optional<QString>;

// Shapes the product issues: a 28-character invite token and a UUID.
const QString kToken = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWx-_09");
const QString kUuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");

TEST(DeepLinkGrammar, ReadsTheKindAndPayloadOfEachForm) {
  // Built from shareLinkHost() so that the web cases follow whatever host the code uses.
  const QString web = QStringLiteral("https://") + shareLinkHost();
  struct Case {
    // Both readers see each link. An empty field means that the reader must return nothing, so an
    // invite link also has to be refused as a template link.
    QString link;
    Text invite;
    Text templ;
  };
  const Case cases[] = {
      {"lumenfold://i/" + kToken, kToken, {}},
      {"lumenfold://i/" + kToken + "/more", kToken, {}},
      {"lumenfold:///i/" + kToken, kToken, {}},
      {"lumenfold:i/" + kToken, kToken, {}},
      {"LUMENFOLD://I/" + kToken, kToken, {}},
      {web + "/i/" + kToken, kToken, {}},
      {web + "//i//" + kToken, kToken, {}},
      {"http://" + shareLinkHost() + "/t/" + kUuid, {}, kUuid},
      {"lumenfold://t/" + kUuid, {}, kUuid},
      {"lumenfold://x/i/" + kToken, {}, {}},
      {"lumenfold://i", {}, {}},
      {web + "/i", {}, {}},
      {web + "/x/i/" + kToken, {}, {}},
      {"https://elsewhere.example/i/" + kToken, {}, {}},
      {"ftp://" + shareLinkHost() + "/i/" + kToken, {}, {}},
      // Payloads of another shape are dropped, decoded or not.
      {"lumenfold://i/abc", {}, {}},
      {"lumenfold://i/a%2Fb", {}, {}},
      {"lumenfold://t/..%2F..%2Fusers", {}, {}},
      {"lumenfold://t/" + kToken, {}, {}},
      // A trailing line break once passed the shape's "$".
      {"lumenfold://t/" + kUuid + "%0A", {}, {}},
      {"lumenfold://i/" + kToken + "%0A", {}, {}},
      {"lumenfold://t/" + QString(10240, QChar('a')), {}, {}},
  };
  for (const Case& c : cases) {
    const QUrl uri(c.link);
    EXPECT_EQ(inviteTokenFromUri(uri), c.invite) << c.link.toStdString();
    EXPECT_EQ(publishedTemplateIdFromUri(uri), c.templ) << c.link.toStdString();
  }
}

TEST(DeepLinkService, HandsEachLinkToItsHandlerAndIgnoresOtherArguments) {
  QStringList invites, templates;
  DeepLinkService links([&](const QString& t) { invites << t; },
                        [&](const QString& id) { templates << id; });
  // Only the second argument is a link. The option, the bare file name and the path must reach
  // neither handler.
  links.start({QStringLiteral("--verbose"), "lumenfold://t/" + kUuid, QStringLiteral("notes.txt"),
               QStringLiteral("/home/me/file.ics")});
  // Arguments that arrive later take the same route, so their results are appended to those from
  // start(). Here the first goes to the invite handler with its token, and the other two go to one
  // handler each with an empty string.
  links.receiveArguments({"lumenfold://i/" + kToken, QStringLiteral("lumenfold://i/a%2Fb"),
                          QStringLiteral("lumenfold://t/garbage")});
  // A broken link comes without its payload, for its dialog to say it is
  // not valid.
  EXPECT_EQ(templates, (QStringList{kUuid, QString()}));
  EXPECT_EQ(invites, (QStringList{kToken, QString()}));
}

TEST(SchemeRegistration, WritesTheEntryAndStopsAtTheFirstFailingStep) {
  QTemporaryDir dir;
  // These folders do not exist yet in the fresh temporary directory, so the registration has to
  // create them before it can write the entry.
  const QString applications = dir.filePath(QStringLiteral("share/applications"));
  QStringList ran;
  // Holds the number of the command that is to fail, counted from 1. Zero matches none, as the
  // list already has one item when the comparison is made.
  int failAt = 0;
  const CommandRunner runner = [&](const QString& program,
                                   const QStringList& arguments) -> QCoro::Task<int> {
    // Recorded before the result is chosen, so a failing command is listed too.
    ran << program + u' ' + arguments.join(u' ');
    co_return ran.size() == failAt ? 3 : 0;
  };
  complete(registerUrlScheme(QStringLiteral("/opt/Lumen fold/lumenfold"), applications, runner));
  // The order matters as well as the content: the handler is set first and the database refreshed
  // second.
  EXPECT_EQ(ran, (QStringList{"xdg-mime default lumenfold.desktop x-scheme-handler/lumenfold",
                              "update-desktop-database " + applications}));
  QFile entry(QDir(applications).filePath(QStringLiteral("lumenfold.desktop")));
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(entry.readAll());
  // The path contains a space, so it must stand in quotes, with the %u outside them.
  EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Lumen fold/lumenfold\" %u\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/lumenfold;\n")));

  ran.clear();
  // The first command now returns 3, and the second must not be started.
  failAt = 1;
  complete(registerUrlScheme(QStringLiteral("/usr/bin/lumenfold"), applications, runner));
  EXPECT_EQ(ran.size(), 1) << "the first failure ends the registration";
}

TEST(SchemeRegistration, QuotesOnlyWhatTheDesktopWouldReadAsSpecial) {
  EXPECT_TRUE(schemeDesktopEntry(QStringLiteral("/a/b\"c$d`e\\f%g"))
                  .contains(QStringLiteral(R"(Exec="/a/b\\"c\\$d\\`e\\\\f%%g" %u)")));
  // Hyphens, dots and digits need no quoting, so an ordinary path is written as it is.
  EXPECT_TRUE(schemeDesktopEntry(QStringLiteral("/usr/lib/lumenfold-1.0/lumenfold"))
                  .contains(QStringLiteral("Exec=/usr/lib/lumenfold-1.0/lumenfold %u\n")));
}

}  // namespace
}  // namespace lumenfold::test
