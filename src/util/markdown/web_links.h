#pragma once

#include <QList>
#include <QStringView>
#include <QUrl>
#include <optional>

namespace lumenfold {

// A web address in a piece of text: "http://", "https://" or "www." (any
// letter case) and everything up to the next white space.
struct WebAddress {
  int start = 0;
  int end = 0;

  bool operator==(const WebAddress&) const = default;
};

bool containsWebAddressStart(QStringView text);
QList<WebAddress> findWebAddresses(QStringView text);

// The URL a found address opens: trailing punctuation and closing
// parentheses dropped, "www." given https. Only http and https open.
std::optional<QUrl> webAddressTarget(QStringView address);

}  // namespace lumenfold
