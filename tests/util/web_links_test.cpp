/*
 * Checks the two steps that turn typed text into links. `findWebAddresses` marks ranges that run
 * up to the next space, closing punctuation included, and `webAddressTarget` then trims such an
 * address and yields a URL, or nothing if it cannot be one. `containsWebAddressStart` only answers
 * whether an address might begin somewhere in the text.
 */
#include "util/markdown/web_links.h"

#include <gtest/gtest.h>

using namespace lumenfold;

namespace {

// `end` lies one past the last character, so `end - start` is the length.
QStringList addressesIn(const QString& text) {
  QStringList out;
  for (const WebAddress& a : findWebAddresses(text)) out << text.mid(a.start, a.end - a.start);
  return out;
}

QString targetOf(const QString& address) {
  const auto url = webAddressTarget(address);
  return url ? url->toString() : QStringLiteral("none");
}

}  // namespace

TEST(WebLinks, AddressesRunToTheNextSpace) {
  EXPECT_EQ(addressesIn(QStringLiteral("see (https://example.com/a) and www.b.org.")),
            (QStringList{QStringLiteral("https://example.com/a)"), QStringLiteral("www.b.org.")}));
  EXPECT_EQ(addressesIn(QStringLiteral("https://a.b/**x** y")),
            QStringList{QStringLiteral("https://a.b/**x**")});
  // A no-break space ends an address just as a plain one does, and the found text keeps its typed
  // case.
  EXPECT_EQ(addressesIn(QStringLiteral("HTTP://A.B\u00a0c Www.x")),
            (QStringList{QStringLiteral("HTTP://A.B"), QStringLiteral("Www.x")}));
  // No word boundary is asked for; a bare scheme or "www." is no address.
  EXPECT_EQ(addressesIn(QStringLiteral("xhttp://a wwww.b")),
            (QStringList{QStringLiteral("http://a"), QStringLiteral("www.b")}));
  EXPECT_EQ(addressesIn(QStringLiteral("http:// www. ftp://a mailto:x@y")), QStringList());
  // Only ASCII letters fold: a long s is not an s.
  EXPECT_EQ(addressesIn(QString::fromUtf8("http\u017f://a")), QStringList());
  EXPECT_FALSE(containsWebAddressStart(u"no link here"));
  EXPECT_TRUE(containsWebAddressStart(u"a WWW. b"));
}

TEST(WebLinks, TargetsDropTrailingPunctuationAndGainHttps) {
  EXPECT_EQ(targetOf(QStringLiteral("https://example.com/a)")),
            QStringLiteral("https://example.com/a"));
  // The whole run of closing marks goes, not just the last one.
  EXPECT_EQ(targetOf(QStringLiteral("http://example.com/x?y=1.,;:!?)")),
            QStringLiteral("http://example.com/x?y=1"));
  EXPECT_EQ(targetOf(QStringLiteral("WWW.Example.com")), QStringLiteral("https://www.example.com"));
  EXPECT_EQ(targetOf(QStringLiteral("www.a.b/(c)")), QStringLiteral("https://www.a.b/(c"));
  // `%zz` is no valid percent escape, so the address has no target.
  EXPECT_EQ(targetOf(QStringLiteral("http://a/%zz")), QStringLiteral("none"));
  EXPECT_EQ(targetOf(QStringLiteral("javascript:alert(1)")), QStringLiteral("none"));
}
