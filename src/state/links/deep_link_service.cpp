#include "state/links/deep_link_service.h"

#include <QDebug>
#include <QRegularExpression>

#include "state/build_info.h"
#include "state/controllers/app_router.h"

namespace lumenfold {
namespace {

const QString kScheme = QStringLiteral("lumenfold");

QStringList decodedSegments(const QUrl& uri) {
  // Split before decoding, so an escaped slash stays inside its segment.
  QStringList segments;
  for (const QString& raw : uri.path(QUrl::FullyEncoded).split(u'/')) {
    if (!raw.isEmpty()) segments << QUrl::fromPercentEncoding(raw.toUtf8());
  }
  return segments;
}

std::optional<QString> payloadFor(const QUrl& uri, const QString& kind) {
  QStringList segments = decodedSegments(uri);
  const QString scheme = uri.scheme().toLower();
  const QString host = uri.host().toLower();
  if (scheme == kScheme) {
    if (host == kind && !segments.isEmpty()) return segments.front();
    if (!host.isEmpty()) return std::nullopt;
  } else if ((scheme != u"https" && scheme != u"http") || host != shareLinkHost()) {
    return std::nullopt;
  }
  if (segments.size() >= 2 && segments.front() == kind) return segments.at(1);
  return std::nullopt;
}

// The payload becomes a document id further on: only the shape the product
// issues may pass, never one that could name another path.
std::optional<QString> shaped(std::optional<QString> payload, const QRegularExpression& shape,
                              const char* what) {
  if (!payload) return std::nullopt;
  // The whole text: "$" alone would also let a trailing line break pass.
  const QRegularExpressionMatch match = shape.match(*payload);
  if (match.hasMatch() && match.capturedLength() == payload->size()) return payload;
  qDebug().noquote() << QStringLiteral("link dropped: not a %1").arg(QLatin1String(what));
  return std::nullopt;
}

}  // namespace

QString shareLinkHost() { return QUrl(build::website()).host().toLower(); }

std::optional<QString> inviteTokenFromUri(const QUrl& uri) {
  static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{28}$"));
  return shaped(payloadFor(uri, QStringLiteral("i")), token, "share invitation token");
}

std::optional<QString> publishedTemplateIdFromUri(const QUrl& uri) {
  static const QRegularExpression uuid(QStringLiteral(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return shaped(payloadFor(uri, QStringLiteral("t")), uuid, "template id");
}

DeepLinkService::DeepLinkService(AppRouter& router, QObject* parent)
    : DeepLinkService([&router](const QString& token) { router.openShareInvite(token); },
                      [&router](const QString& id) { router.openPublishedTemplate(id); },
                      parent) {}

DeepLinkService::DeepLinkService(Handler onInvite, Handler onTemplate, QObject* parent)
    : QObject(parent), onInvite_(std::move(onInvite)), onTemplate_(std::move(onTemplate)) {}

void DeepLinkService::start(const QStringList& startArguments) { receiveArguments(startArguments); }

void DeepLinkService::receiveArguments(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    const QUrl uri(argument, QUrl::StrictMode);
    // Options and file names are no links.
    if (uri.isValid() && !uri.scheme().isEmpty() && uri.scheme().size() > 1) handleLink(uri);
  }
}

void DeepLinkService::handleLink(const QUrl& uri) {
  if (const auto id = publishedTemplateIdFromUri(uri); id && !id->isEmpty()) {
    onTemplate_(*id);
    return;
  }
  if (const auto token = inviteTokenFromUri(uri); token && !token->isEmpty()) {
    onInvite_(*token);
    return;
  }
  // A broken link still reaches its dialog, with an empty payload, so that
  // the user hears it is not valid.
  if (payloadFor(uri, QStringLiteral("t"))) {
    onTemplate_(QString());
  } else if (payloadFor(uri, QStringLiteral("i"))) {
    onInvite_(QString());
  }
}

}  // namespace lumenfold
