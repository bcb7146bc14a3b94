/*
 * Scans text for web addresses and turns a found one into a URL to open. These are two separate
 * steps: findWebAddresses reports raw ranges, and webAddressTarget later trims and checks the text
 * of one such range. Both use the same ASCII prefix test, and no state is kept between calls.
 */
#include "util/markdown/web_links.h"

namespace lumenfold {

namespace {

// White space as the address pattern's \s reads it.
bool isPatternSpace(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 ||
         (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F ||
         u == 0x3000 || u == 0xFEFF;
}

// Letter case folds for ASCII only, so look-alike letters never start a link.
bool startsWithAscii(QStringView text, int at, QLatin1StringView prefix) {
  if (at + prefix.size() > text.size()) return false;
  for (int i = 0; i < prefix.size(); ++i) {
    char16_t c = text[at + i].unicode();
    if (c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
    if (c != char16_t(prefix[i].unicode())) return false;
  }
  return true;
}

// Length of the address start at `at`, or 0.
int startLength(QStringView text, int at) {
  for (QLatin1StringView prefix :
       {QLatin1StringView("https://"), QLatin1StringView("http://"), QLatin1StringView("www.")}) {
    if (startsWithAscii(text, at, prefix)) return int(prefix.size());
  }
  return 0;
}

}  // namespace

bool containsWebAddressStart(QStringView text) {
  for (int i = 0; i < text.size(); ++i) {
    if (startLength(text, i) > 0) return true;
  }
  return false;
}

QList<WebAddress> findWebAddresses(QStringView text) {
  QList<WebAddress> found;
  for (int i = 0; i < text.size();) {
    const int prefix = startLength(text, i);
    int end = i + prefix;
    while (prefix > 0 && end < text.size() && !isPatternSpace(text[end])) ++end;
    // A prefix with nothing after it is no address. The scan then moves on by one character only,
    // so a start inside the skipped prefix is still tried.
    if (prefix == 0 || end == i + prefix) {
      ++i;
      continue;
    }
    found.append({i, end});
    i = end;
  }
  return found;
}

std::optional<QUrl> webAddressTarget(QStringView address) {
  // Strips from the back only, so a closing run such as "?)." goes as a whole while the same
  // characters further inside stay.
  int end = address.size();
  while (end > 0 && QStringView(u".,;:!?)").contains(address[end - 1])) --end;
  QString target = address.left(end).toString();
  // Must come before parsing, as the scheme test below refuses a URL without one.
  if (startsWithAscii(target, 0, QLatin1StringView("www."))) target.prepend(u"https://");
  const QUrl url(target, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme() != u"http" && url.scheme() != u"https") return std::nullopt;
  return url;
}

}  // namespace lumenfold
