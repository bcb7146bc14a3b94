#pragma once

#include <QString>
#include <QUrl>

namespace lumenfold {

// The host of the web map search; fixed for the build.
inline constexpr char kMapsHost[] = "www.google.com";

// https://<host>/maps/search/?api=1&query=<place>, the place percent-encoded
// so that &, + and # stay part of it.
QUrl mapsUri(const QString& place);

}  // namespace lumenfold
