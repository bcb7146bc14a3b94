/*
 * Fake Google and Microsoft back ends for calendar sync tests, built on the fake HTTP server. The
 * shared base runs the sign-in redirect and code exchange, hands out tokens and keeps a numbered
 * log of event changes; each provider adds its own endpoints and answer format. A sync position is
 * simply a version number wrapped in a sync token or delta link, and an incremental request
 * returns what was logged after it. Tests steer the fakes through the public fields, for example
 * by emptying a token set to force refusals or by raising goneBelow to expire old positions.
 */
#pragma once

#include <QCryptographicHash>
#include <QDateTime>
#include <QSet>

#include "fake_http.h"

namespace lumenfold::test {

using OJson = nlohmann::ordered_json;

// What both fakes share: tokens, an authorize endpoint that sends the
// browser straight back with a code, and a change log per calendar.
class FakeProviderBase {
 public:
  FakeHttp http;
  // The refresh tokens that are accepted. A test adds one to skip the sign-in, or removes one to
  // have it refused as an invalid grant.
  QSet<QString> refreshTokens;
  QSet<QString> accessTokens;
  // Without a value the refresh answer leaves out expires_in altogether.
  std::optional<int> expiresIn = 3600;
  QString email = QStringLiteral("ada@example.test");
  int pageSize = 2;
  // Sync tokens or delta links older than this version answer 410.
  int goneBelow = 0;
  // One counter for all calendars, so a change in one calendar also moves the position handed out
  // for the others.
  int version = 0;
  // Per calendar: every change, oldest first.
  QHash<QString, QList<std::pair<int, OJson>>> log;
  // What the authorize request asked for.
  QUrlQuery authorized;
  // The answer to the next redirect, when a test wants another one.
  std::optional<QString> redirectQuery;

  void put(const QString& calendar, OJson event) {
    // An edit or a cancellation is a further entry with the same id; earlier entries stay in the
    // log.
    log[calendar].append(std::pair<int, OJson>(++version, std::move(event)));
  }

  // The latest form of each event changed after `since`, in first-change order.
  QList<OJson> changedSince(const QString& calendar, int since) const {
    // Order and content are kept apart: an event holds the place of its first change but shows its
    // last form. With A at 1, B at 2 and A again at 3, asking since 0 gives the new A and then B;
    // asking since 2 gives only the new A.
    QStringList order;
    QHash<QString, OJson> latest;
    for (const auto& [v, event] : log.value(calendar)) {
      if (v <= since) continue;
      const QString id = QString::fromStdString(event.value("id", ""));
      if (!latest.contains(id)) order << id;
      latest.insert(id, event);
    }
    QList<OJson> out;
    for (const QString& id : order) out << latest.value(id);
    return out;
  }

  int tokenRequests() const { return http.count(tokenPath_); }
  int refreshRequests() const {
    int n = 0;
    // Code exchanges go to the same path, so the grant type tells them apart.
    for (const FakeRequest& r : http.requests()) {
      n += r.path == tokenPath_ && r.formValue("grant_type") == "refresh_token";
    }
    return n;
  }

 protected:
  // Here the token path only serves for counting; the derived class registers the handler for it.
  explicit FakeProviderBase(QString authorizePath, QString tokenPath)
      : tokenPath_(std::move(tokenPath)) {
    http.on(authorizePath, [this](const FakeRequest& r) {
      // Kept because the later code exchange checks its verifier against the challenge in this
      // request.
      authorized = r.query;
      const QString state = r.queryValue("state");
      const QString query = redirectQuery.value_or("code=code-1&state=" + QUrl::toPercentEncoding(state));
      return FakeReply{302, {}, {{"Location", (r.queryValue("redirect_uri") + "/?" + query).toUtf8()}}};
    });
  }

  bool authorizedCall(const FakeRequest& r) const {
    const QByteArray header = r.header("authorization");
    // The 7 skips the word Bearer and its space.
    return header.startsWith("Bearer ") && accessTokens.contains(QString::fromLatin1(header.mid(7)));
  }

  // The code exchange: the verifier must match the challenge sent.
  std::optional<FakeReply> exchange(const FakeRequest& r, const QString& refreshToken) {
    // No answer means another kind of grant, and the caller goes on to treat the request as a
    // refresh.
    if (r.formValue("grant_type") != "authorization_code") return std::nullopt;
    // The S256 method of PKCE: the SHA-256 of the verifier in unpadded base64url must equal the
    // challenge the browser brought earlier.
    const QByteArray challenge =
        QCryptographicHash::hash(r.formValue("code_verifier").toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (r.formValue("code") != "code-1" || challenge != authorized.queryItemValue("code_challenge").toLatin1()) {
      return FakeReply::json({{"error", "invalid_grant"}}, 400);
    }
    // From here on the refresh endpoint accepts this token.
    refreshTokens.insert(refreshToken);
    const QString access = issue();
    // This answer carries no expires_in, whatever expiresIn holds; only tokenAnswer adds it.
    return FakeReply::json({{"access_token", access.toStdString()},
                            {"refresh_token", refreshToken.toStdString()},
                            {"id_token", idTokenWith({{"email", email.toStdString()}}).toStdString()}});
  }

  // Tokens are numbered at-1, at-2 and so on. Issuing one does not withdraw the earlier ones,
  // which stay accepted until a test removes them.
  QString issue() {
    const QString token = QStringLiteral("at-%1").arg(++issued_);
    accessTokens.insert(token);
    return token;
  }

  OJson tokenAnswer(const QString& access) const {
    OJson answer{{"access_token", access.toStdString()}, {"token_type", "Bearer"}};
    if (expiresIn) answer["expires_in"] = *expiresIn;
    return answer;
  }

  QString tokenPath_;
  int issued_ = 0;
};

// Google's token endpoint and Calendar API v3.
class FakeGoogle : public FakeProviderBase {
 public:
  QList<OJson> calendars;

  FakeGoogle() : FakeProviderBase("/o/oauth2/v2/auth", "/token") {
    http.on("/token", [this](const FakeRequest& r) {
      if (auto answer = exchange(r, "rt-google")) return *answer;
      if (!refreshTokens.contains(r.formValue("refresh_token"))) {
        return FakeReply::json({{"error", "invalid_grant"}}, 400);
      }
      return FakeReply::json(tokenAnswer(issue()));
    });
    http.on("/calendar/v3/users/me/calendarList", [this](const FakeRequest& r) {
      if (!authorizedCall(r)) return FakeReply::json({{"error", {{"message", "no"}}}}, 401);
      // The empty sync token keeps the calendar list from ending in a nextSyncToken.
      return page(calendars, r, {});
    });
    http.on("/calendar/v3/calendars/*", [this](const FakeRequest& r) {
      if (!authorizedCall(r)) return FakeReply::json({{"error", {{"message", "no"}}}}, 401);
      // The path starts with a slash, so section 0 is empty and section 4 is the calendar id. The
      // server left an escaped slash in place, so an id containing one is still a single section
      // and is decoded only here.
      const QString calendar = QUrl::fromPercentEncoding(r.path.section('/', 4, 4).toLatin1());
      int since = 0;
      if (r.query.hasQueryItem("syncToken")) {
        // Sync tokens look like v7; dropping the letter gives the version.
        since = r.queryValue("syncToken").mid(1).toInt();
        // With goneBelow at 5, v4 is refused and v5 still works. The 410 tells the client to start
        // over with a full listing.
        if (since < goneBelow) return FakeReply::json({{"error", {{"message", "Sync token is no longer valid"}}}}, 410);
      }
      QList<OJson> events = changedSince(calendar, since);
      // Only a full listing is filtered. An incremental one keeps cancelled events, since that is
      // how the client learns of a removal.
      if (!r.query.hasQueryItem("syncToken")) {
        // A window's listing: what starts inside it and is not cancelled.
        const QDateTime from = QDateTime::fromString(r.queryValue("timeMin"), Qt::ISODate);
        const QDateTime to = QDateTime::fromString(r.queryValue("timeMax"), Qt::ISODate);
        events.removeIf([&](const OJson& e) {
          if (e.value("status", "") == "cancelled") return true;
          const OJson start = e.value("start", OJson::object());
          // A timed event has dateTime and an all-day one has date; the second is the fallback for
          // the first.
          const QDateTime at = QDateTime::fromString(
              QString::fromStdString(start.value("dateTime", start.value("date", ""))), Qt::ISODate);
          // The window includes its start and excludes its end. An event whose start cannot be
          // read is kept, as is every uncancelled event when timeMin is missing.
          return at.isValid() && from.isValid() && (at < from || at >= to);
        });
      }
      return page(events, r, "v" + QString::number(version));
    });
  }

 private:
  FakeReply page(const QList<OJson>& items, const FakeRequest& r, const QString& syncToken) {
    // A first request has no page token, which converts to offset 0.
    const int offset = r.queryValue("pageToken").toInt();
    OJson body{{"items", OJson::array()}};
    for (int i = offset; i < std::min<int>(items.size(), offset + pageSize); ++i) body["items"].push_back(items[i]);
    // Only the last page carries the sync token. Five events with a page size of 2 come as offsets
    // 0, 2 and 4: the first two pages name the next offset and the third gives the token.
    if (offset + pageSize < items.size()) {
      body["nextPageToken"] = std::to_string(offset + pageSize);
    } else if (!syncToken.isEmpty()) {
      body["nextSyncToken"] = syncToken.toStdString();
    }
    return FakeReply::json(body);
  }
};

// The Microsoft identity platform's token endpoint and Graph's calendar
// endpoints; a refresh rotates the refresh token when `rotate` is set.
class FakeMicrosoft : public FakeProviderBase {
 public:
  QList<OJson> calendars;
  // An empty list is a series without instances and answers 200, unlike a series that is absent.
  QHash<QString, QList<OJson>> instances;  // by series id; absent: 404
  bool rotate = false;

  FakeMicrosoft()
      : FakeProviderBase("/common/oauth2/v2.0/authorize", "/common/oauth2/v2.0/token") {
    http.on("/common/oauth2/v2.0/token", [this](const FakeRequest& r) {
      if (auto answer = exchange(r, "rt-ms")) return *answer;
      if (!refreshTokens.contains(r.formValue("refresh_token"))) {
        return FakeReply::json({{"error", "invalid_grant"}}, 400);
      }
      OJson answer = tokenAnswer(issue());
      if (rotate) {
        const QString next = QStringLiteral("rt-ms-%1").arg(++rotations_);
        // The new token joins the accepted set and the old one is left in it, so a client that
        // still sends the old one is not refused.
        refreshTokens.insert(next);
        answer["refresh_token"] = next.toStdString();
      } else {
        answer["refresh_token"] = r.formValue("refresh_token").toStdString();
      }
      return FakeReply::json(answer);
    });
    http.on("/v1.0/me/calendars", [this](const FakeRequest& r) {
      if (!authorizedCall(r)) return FakeReply::json({{"error", {{"code", "InvalidAuthenticationToken"}}}}, 401);
      OJson body{{"value", OJson::array()}};
      for (const OJson& c : calendars) body["value"].push_back(c);
      return FakeReply::json(body);
    });
    // The calendar view delta, its pages and its delta links.
    http.on("/v1.0/me/calendars/*", [this](const FakeRequest& r) {
      // Section 4 is again the calendar id. The -1 marks a first round, as opposed to a delta link
      // taken at version 0.
      return deltaPage(r, QUrl::fromPercentEncoding(r.path.section('/', 4, 4).toLatin1()), -1, 0);
    });
    http.on("/v1.0/page", [this](const FakeRequest& r) {
      // The position travels in the link, so each page of a round is cut from the same query; a -1
      // stays -1 on later pages.
      return deltaPage(r, r.queryValue("cal"), r.queryValue("since").toInt(), r.queryValue("offset").toInt());
    });
    http.on("/v1.0/delta", [this](const FakeRequest& r) {
      const int since = r.queryValue("since").toInt();
      // Checked before the access token, so an expired link answers 410 even to a call without a
      // valid token.
      if (since < goneBelow) return FakeReply::json({{"error", {{"code", "SyncStateNotFound"}}}}, 410);
      return deltaPage(r, r.queryValue("cal"), since, 0);
    });
    http.on("/v1.0/me/events/*", [this](const FakeRequest& r) {
      if (!authorizedCall(r)) return FakeReply::json({{"error", {{"code", "InvalidAuthenticationToken"}}}}, 401);
      const QString series = QUrl::fromPercentEncoding(r.path.section('/', 4, 4).toLatin1());
      if (!instances.contains(series)) return FakeReply::json({{"error", {{"code", "ErrorItemNotFound"}}}}, 404);
      OJson body{{"value", OJson::array()}};
      for (const OJson& i : instances.value(series)) body["value"].push_back(i);
      return FakeReply::json(body);
    });
  }

 private:
  FakeReply deltaPage(const FakeRequest& r, const QString& calendar, int since, int offset) {
    if (!authorizedCall(r)) return FakeReply::json({{"error", {{"code", "InvalidAuthenticationToken"}}}}, 401);
    // Versions start at 1, so a first round reads the whole log, just as since 0 would.
    QList<OJson> events = changedSince(calendar, std::max(since, 0));
    // A first round leaves out removed events, as the client has never seen them. Later rounds
    // must pass them on. This happens before paging, so offsets count only what is sent.
    if (since < 0) events.removeIf([](const OJson& e) { return e.contains("@removed"); });
    OJson body{{"value", OJson::array()}};
    for (int i = offset; i < std::min<int>(events.size(), offset + pageSize); ++i) body["value"].push_back(events[i]);
    const std::string cal = QUrl::toPercentEncoding(calendar).toStdString();
    if (offset + pageSize < events.size()) {
      // Links are absolute because the client follows them as given. With three events, a page
      // size of 2 and the version at 7, the first page links to since=-1 and offset=2, and the
      // second ends with a delta link at since=7.
      body["@odata.nextLink"] = (http.base().toStdString() + "/v1.0/page?cal=" + cal + "&since=" +
                                 std::to_string(since) + "&offset=" + std::to_string(offset + pageSize));
    } else {
      // Takes the current version, not the caller's, so the next round begins after everything
      // logged so far.
      body["@odata.deltaLink"] =
          http.base().toStdString() + "/v1.0/delta?cal=" + cal + "&since=" + std::to_string(version);
    }
    return FakeReply::json(body);
  }

  int rotations_ = 0;
};

}  // namespace lumenfold::test
