#include "util/map_links.h"

namespace lumenfold {

QUrl mapsUri(const QString& place) {
  QUrl url;
  url.setScheme(QStringLiteral("https"));
  url.setHost(QString::fromLatin1(kMapsHost));
  url.setPath(QStringLiteral("/maps/search/"));
  // QUrlQuery would leave '+' bare, which the map service reads as a blank.
  const QByteArray query = "api=1&query=" + QUrl::toPercentEncoding(place);
  url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
  return url;
}

}  // namespace lumenfold
