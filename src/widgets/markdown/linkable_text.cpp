/*
 * Splits plain text into ordinary runs and link runs, and opens an address when its link is
 * clicked. The split happens once, in the constructor; the base class handles the mouse and calls
 * activateLink with the run's index, whose text is then turned into a URL.
 */
#include "widgets/markdown/linkable_text.h"

#include <QDesktopServices>

#include "util/markdown/web_links.h"

namespace lumenfold {

LinkOpener desktopLinkOpener() {
  return [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

void openWebAddress(QStringView address, const LinkOpener& opener) {
  if (!opener) return;
  if (const auto url = webAddressTarget(address)) opener(*url);
}

namespace {

QList<InlineRun> linkRuns(const QString& text, const MarkdownTextStyle& style) {
  QList<InlineRun> runs;
  MarkdownTextStyle linkStyle = style;
  linkStyle.color = TextColorRole::primary;
  linkStyle.font.setUnderline(true);
  int at = 0;
  for (const WebAddress& address : findWebAddresses(text)) {
    // Relies on the addresses coming in text order without overlap.
    if (address.start > at) runs.append({text.mid(at, address.start - at), style});
    runs.append({text.mid(address.start, address.end - address.start), linkStyle, {}, true});
    at = address.end;
  }
  // Empty text still yields one run, so the style's font sets the line height.
  if (at < text.size() || runs.isEmpty()) runs.append({text.mid(at), style});
  return runs;
}

}  // namespace

LinkableText::LinkableText(const QString& text, const MarkdownTextStyle& style, QWidget* parent)
    : InlineText(linkRuns(text, style), parent) {}

void LinkableText::activateLink(int run) { openWebAddress(runs()[run].text, opener_); }

}  // namespace lumenfold
