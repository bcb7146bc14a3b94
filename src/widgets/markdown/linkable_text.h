#pragma once

#include <QUrl>
#include <functional>

#include "widgets/markdown/inline_text.h"

namespace lumenfold {

// Hands a URL to whatever opens it; the desktop's URL handler by default,
// a fake in tests.
using LinkOpener = std::function<void(const QUrl&)>;

LinkOpener desktopLinkOpener();

// Opens an address as found in a note, when it makes an http or https URL.
void openWebAddress(QStringView address, const LinkOpener& opener);

// Text in one style in which every web address is an underlined link in
// the primary colour.
class LinkableText : public InlineText {
  Q_OBJECT

 public:
  LinkableText(const QString& text, const MarkdownTextStyle& style, QWidget* parent = nullptr);

  void setLinkOpener(LinkOpener opener) { opener_ = std::move(opener); }

 protected:
  void activateLink(int run) override;

 private:
  LinkOpener opener_ = desktopLinkOpener();
};

}  // namespace lumenfold
