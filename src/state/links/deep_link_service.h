#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace lumenfold {

class AppRouter;

// The host of the share and template links the product hands out.
QString shareLinkHost();

// The invite token of a share invitation link, lumenfold://i/<token> or
// https://<share host>/i/<token>; none for any other link, and for a token
// not of the shape invitations are made with (28 characters of base64url).
std::optional<QString> inviteTokenFromUri(const QUrl& uri);
// The id of a published template link, lumenfold://t/<id> or its web form;
// none for any other link, and for an id that is not a UUID.
std::optional<QString> publishedTemplateIdFromUri(const QUrl& uri);

// Hands the links given to the program, at its start or by a later start,
// to the router, which keeps them pending for the dialogs that open them.
// An invitation link whose token is not of the invitations' shape is handed
// on as an empty token.
class DeepLinkService : public QObject {
  Q_OBJECT

 public:
  using Handler = std::function<void(const QString&)>;

  // By default the router's own openers.
  explicit DeepLinkService(AppRouter& router, QObject* parent = nullptr);
  DeepLinkService(Handler onInvite, Handler onTemplate, QObject* parent = nullptr);

  // Takes the links among the program's own arguments.
  void start(const QStringList& startArguments);
  // The arguments of a later start.
  void receiveArguments(const QStringList& arguments);
  void handleLink(const QUrl& uri);

 private:
  Handler onInvite_;
  Handler onTemplate_;
};

}  // namespace lumenfold
