/*
 * Converts the polling state and the provider credential to JSON and back. A FetchState is written
 * sparsely, with unset values left out, while a ProviderCred is written whole. Reading is strict
 * in fromJson(), which throws on most values of the wrong kind; read() wraps it for stored text
 * and falls back to a fresh state.
 */
#include "state/calendar_refresh/fetch_state.h"

namespace lumenfold {

namespace {

// A missing key and a JSON null both mean "no date"; a value of another type or text that does not
// parse throws, so a damaged date is not mistaken for an unset one.
std::optional<DateTime> optLocalDate(const Json& map, std::string_view key) {
  const Json* value = json::find(map, key);
  if (!value || value->is_null()) return std::nullopt;
  if (!value->is_string()) throw TypeError(QStringLiteral("a date must be text"));
  const auto date = DateTime::parseIso8601(json::toQString(value->get<std::string>()));
  if (!date) throw FormatError(QStringLiteral("not an ISO-8601 date"));
  return date;
}

void putText(Json& out, const char* key, const std::optional<QString>& value) {
  if (value) out[key] = json::fromQString(*value);
}

void putDate(Json& out, const char* key, const std::optional<DateTime>& value) {
  if (value) out[key] = json::fromQString(value->toLocal().toIso8601());
}

}  // namespace

Json FetchState::toJson() const {
  Json out = Json::object();
  putText(out, "etag", etag);
  putText(out, "lastModified", lastModified);
  putText(out, "bodyHash", bodyHash);
  putDate(out, "lastLocalPollAt", lastLocalPollAt);
  putText(out, "syncToken", syncToken);
  putDate(out, "windowAnchor", windowAnchor);
  // This tests presence, not the value: a stored false is written and stays distinct from "not
  // known".
  if (serverCred) out["serverCred"] = *serverCred;
  // Written only when true, since fromJson() reads a missing key as false.
  if (serverInvalid) out["serverInvalid"] = true;
  putDate(out, "serverCheckedAt", serverCheckedAt);
  if (!serverEmail.isEmpty()) out["serverEmail"] = json::fromQString(serverEmail);
  return out;
}

FetchState FetchState::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("a fetch state must be an object"));
  FetchState state;
  state.etag = json::optText(json, "etag");
  state.lastModified = json::optText(json, "lastModified");
  state.bodyHash = json::optText(json, "bodyHash");
  state.lastLocalPollAt = optLocalDate(json, "lastLocalPollAt");
  state.syncToken = json::optText(json, "syncToken");
  state.windowAnchor = optLocalDate(json, "windowAnchor");
  if (const Json* cred = json::find(json, "serverCred"); cred && !cred->is_null()) {
    if (!cred->is_boolean()) throw TypeError(QStringLiteral("serverCred must be a bool"));
    state.serverCred = cred->get<bool>();
  }
  const Json* invalid = json::find(json, "serverInvalid");
  // More lenient than serverCred above: anything but a JSON true, such as "yes" or 1, counts as
  // false and does not throw.
  state.serverInvalid = invalid && invalid->is_boolean() && invalid->get<bool>();
  state.serverCheckedAt = optLocalDate(json, "serverCheckedAt");
  state.serverEmail = json::text(json, "serverEmail");
  return state;
}

// One bad field discards the whole state, validators and sync token included, because the
// exception leaves fromJson() before anything is returned.
FetchState FetchState::read(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return {};
  try {
    return fromJson(json::parse(*text));
  } catch (const Error&) {
    return {};
  }
}

// Empty texts and a false flag are written as well. The refresh token is among them, so whoever
// stores the result has to take it out first.
Json ProviderCred::toJson() const {
  Json out = Json::object();
  out["provider"] = json::fromQString(provider);
  out["refreshToken"] = json::fromQString(refreshToken);
  out["clientId"] = json::fromQString(clientId);
  out["accountEmail"] = json::fromQString(accountEmail);
  out["invalid"] = invalid;
  return out;
}

ProviderCred ProviderCred::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("a credential must be an object"));
  ProviderCred cred;
  cred.provider = json::text(json, "provider", QStringLiteral("google"));
  cred.refreshToken = json::text(json, "refreshToken");
  cred.clientId = json::text(json, "clientId");
  cred.accountEmail = json::text(json, "accountEmail");
  cred.invalid = json::boolean(json, "invalid");
  return cred;
}

}  // namespace lumenfold
