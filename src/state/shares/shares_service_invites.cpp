/*
 * Lets people into a share by token, through an open link or an invitation bound to an e-mail
 * address; both are ShareInvite entries, told apart by whether `email` is set. The owner's
 * operations that write go through the invites gateway inside guarded. The invited person's side
 * posts the token to the web API and turns the HTTP status into an error text. Joining handles
 * `busy_` itself and ends by queueing a refresh, which brings the list up to date.
 */
#include <QTimer>

#include "state/shares/shares_service.h"
#include "state/sync/firestore_sync_service.h"

namespace lumenfold {
namespace {

// Shown both for a token of the wrong shape, where no request is made, and for a status that has
// no text of its own.
const QString kNoLongerAvailable = QStringLiteral("This invite link is no longer available.");

// The answer's JSON map; throws for a body that is not one.
Json answerMap(const InviteResponse& response) {
  // Parsing throws for broken JSON; the check below catches valid JSON of another type, such as a
  // list. Both callers turn either case into their connection text.
  Json body = Json::parse(response.body.constBegin(), response.body.constEnd());
  if (!body.is_object()) throw TypeError(QStringLiteral("The answer is not a map."));
  return body;
}

}  // namespace

// `linkBase` must not end in a slash, since one is added here: the token "abc" yields the path
// "/i/abc". The token goes in unescaped.
QString SharesService::inviteUrlFor(const QString& token) const {
  return deps_.linkBase + QStringLiteral("/i/") + token;
}

// Finds the open link among the share's tokens: the first one without an e-mail address. Failures
// of the gateway pass through to the guarded operation that called.
QCoro::Task<std::optional<QString>> SharesService::linkToken(QString shareId) {
  for (const ShareInvite& invite : co_await deps_.invites.listTokens(shareId, myUid())) {
    if (!invite.email) co_return invite.token;
  }
  co_return std::nullopt;
}

// Calling again gives the same link as long as its token exists; a new token is made only when
// none is found. Only the share's owner gets an answer.
QCoro::Task<std::optional<QString>> SharesService::ensureInviteLink(QString shareId) {
  if (!ownedShare(shareId) || busy_) co_return std::nullopt;
  auto running = guarded<std::optional<QString>>(
      [this, shareId]() -> QCoro::Task<std::optional<QString>> {
        std::optional<QString> token = co_await linkToken(shareId);
        if (!token) {
          token = newInviteToken();
          // The token is stored before its address is handed out, so a failed write yields no
          // link.
          co_await deps_.invites.create(*token, shareId, myUid());
        }
        co_return inviteUrlFor(*token);
      },
      QStringLiteral("Couldn't create the invite link — check your connection."), std::nullopt);
  co_return co_await std::move(running);
}

// Only removes the current link; the next ensureInviteLink makes the new token. With no link to
// remove, it still answers true.
QCoro::Task<bool> SharesService::resetInviteLink(QString shareId) {
  if (!ownedShare(shareId) || busy_) co_return false;
  auto running = guarded<bool>(
      [this, shareId]() -> QCoro::Task<bool> {
        if (const std::optional<QString> token = co_await linkToken(shareId)) {
          co_await deps_.invites.remove(*token);
        }
        co_return true;
      },
      QStringLiteral("Couldn't reset the invite link — check your connection."), false);
  co_return co_await std::move(running);
}

QCoro::Task<bool> SharesService::sendEmailInvite(QString shareId, QString email, QString role) {
  const QString address = email.trimmed().toLower();
  const SharePtr share = ownedShare(shareId);
  if (!share || busy_ || address.isEmpty()) co_return false;
  // "viewer" and "editor" are stored as given; any other text, an empty one included, becomes the
  // default role for the share's kind.
  const QString stored =
      role == u"viewer" || role == u"editor" ? role : ShareHead::defaultMemberRole(share->kind);
  auto running = guarded<bool>(
      [this, shareId, address, stored]() -> QCoro::Task<bool> {
        co_await deps_.invites.createEmailInvite(newInviteToken(), shareId, myUid(), address,
                                                 stored);
        co_return true;
      },
      QStringLiteral("Couldn't send the invitation — check your connection."), false);
  co_return co_await std::move(running);
}

QCoro::Task<bool> SharesService::revokeEmailInvite(QString token) {
  if (busy_) co_return false;
  // The server decides who may revoke; the client asks first too, and a
  // token of another shape names no invitation.
  if (!isInviteToken(token)) co_return false;
  auto running = guarded<bool>(
      [this, token]() -> QCoro::Task<bool> {
        const std::optional<QString> owner = co_await deps_.invites.ownerOf(token);
        // An empty optional equals no string, so a token without an owner is refused just like one
        // owned by another account. Neither case throws.
        if (owner != myUid()) co_return false;
        co_await deps_.invites.remove(token);
        co_return true;
      },
      QStringLiteral("Couldn't revoke the invitation — check your connection."), false);
  co_return co_await std::move(running);
}

// Reads without taking `busy_`, so it can run beside a writing operation. An empty list may mean
// no invitations, a share that isn't mine, or a failed read; no error text tells them apart.
QCoro::Task<std::vector<ShareInvite>> SharesService::pendingEmailInvites(QString shareId) {
  std::vector<ShareInvite> out;
  if (!ownedShare(shareId)) co_return out;
  try {
    for (ShareInvite& invite : co_await deps_.invites.listTokens(shareId, myUid())) {
      if (invite.email) out.push_back(std::move(invite));
    }
  } catch (const std::exception&) {
    out.clear();
  }
  co_return out;
}

// Needs neither a signed-in account nor a free `busy_`; the server answers 401 if it wants a
// sign-in. The outcome goes into `error`, which a successful preview clears.
QCoro::Task<std::optional<InvitePreview>> SharesService::previewInviteLink(QString token) {
  if (!isInviteToken(token)) {
    setError(kNoLongerAvailable);
    co_return std::nullopt;
  }
  const auto alive = alive_;
  try {
    Json request = Json::object();
    request["token"] = token.toStdString();
    QCoro::Task<InviteResponse> posting = deps_.invitePoster(QStringLiteral("/preview"), request);
    const InviteResponse response = co_await posting;
    if (!*alive) co_return std::nullopt;
    if (response.status == 401) {
      setError(QStringLiteral("Sign in to open the invitation."));
      co_return std::nullopt;
    }
    if (response.status != 200) {
      setError(kNoLongerAvailable);
      co_return std::nullopt;
    }
    const Json body = answerMap(response);
    const Json* shareId = json::find(body, "shareId");
    // The id is the one field without a fallback. A 200 answer lacking it lands in the catch
    // below, while a missing kind reads as "project" and a missing owner name as "Someone".
    if (!shareId || !shareId->is_string()) throw TypeError(QStringLiteral("No \"shareId\"."));
    InvitePreview preview{json::text(body, "kind", QStringLiteral("project")),
                          json::text(body, "name"),
                          json::text(body, "ownerName", QStringLiteral("Someone")),
                          QString::fromStdString(shareId->get<std::string>())};
    error_.reset();
    co_return preview;
  } catch (const std::exception&) {
    if (*alive) setError(QStringLiteral("Couldn't open the invitation — check your connection."));
  }
  co_return std::nullopt;
}

// Does the work of guarded by hand, because the error text depends on the status. Once `busy_` is
// set, each way out must clear it and notify, except when the service is gone; an early return
// added here would otherwise block every later writing operation.
QCoro::Task<bool> SharesService::joinShareByToken(QString token) {
  const QString uid = myUid();
  if (!usable(uid) || busy_) co_return false;
  if (!isInviteToken(token)) {
    setError(kNoLongerAvailable);
    co_return false;
  }
  const auto alive = alive_;
  // No await lies between the check of `busy_` above and this line, so two calls can't both get
  // past it.
  busy_ = true;
  notify();
  bool joined = false;
  try {
    Json request = Json::object();
    request["token"] = token.toStdString();
    QCoro::Task<InviteResponse> posting = deps_.invitePoster(QStringLiteral("/join"), request);
    const InviteResponse response = co_await posting;
    if (!*alive) co_return false;
    if (response.status == 401) {
      error_ = QStringLiteral("Sign in to accept the invitation.");
    } else if (response.status == 409) {
      error_ = QStringLiteral("This share is full (20 members).");
    } else if (response.status != 200) {
      error_ = kNoLongerAvailable;
    } else {
      const Json body = answerMap(response);
      const Json* shareId = json::find(body, "shareId");
      if (!shareId || !shareId->is_string()) throw TypeError(QStringLiteral("No \"shareId\"."));
      // Awaited before `joined` is set: if clearing the cursors throws, the call answers false
      // with the connection text.
      co_await deps_.sync.clearShareCursors(QString::fromStdString(shareId->get<std::string>()));
      if (!*alive) co_return false;
      error_.reset();
      joined = true;
    }
  } catch (const std::exception& e) {
    if (!*alive) co_return false;
    qWarning("shares: joining failed: %s", e.what());
    error_ = QStringLiteral("Couldn't join — check your connection.");
  }
  // Success and failure both come here, and both queue the refresh below, so a join the server
  // took but whose answer was lost can still appear in the list. Having `this` as the timer's
  // context cancels the refresh if the service is destroyed first.
  busy_ = false;
  notify();
  // On the next turn, so that the caller reads the outcome's text before
  // the refreshed list clears it.
  QTimer::singleShot(0, this, [this] { [[maybe_unused]] auto run = refresh(); });
  co_return joined;
}

}  // namespace lumenfold
