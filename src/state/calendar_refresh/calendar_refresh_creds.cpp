#include "platform/secrets/secret_store.h"
#include "state/app_state/app_state.h"
#include "state/base/setting_keys.h"
#include "state/calendar_refresh/calendar_refresh_service.h"

namespace lumenfold {

namespace {

// Marks an entry whose token is in the keyring under the entry's own key.
constexpr const char* kInKeyring = "tokenInKeyring";

QString credKey(const QString& calendarId) {
  return settings::kCalendarCredPrefix.name() + calendarId;
}

}  // namespace

QCoro::Task<> CalendarRefreshService::writeCredEntry(const QString& calendarId,
                                                     const ProviderCred& cred) {
  ProviderCred entry = cred;
  entry.refreshToken.clear();
  Json json = entry.toJson();
  json[kInKeyring] = !cred.refreshToken.isEmpty();
  co_await app_.setSetting(credKey(calendarId), json::dump(json));
}

QCoro::Task<CalendarRefreshService::CredPtr> CalendarRefreshService::credFor(
    const QString& calendarIdArgument) {
  const QString calendarId = calendarIdArgument;
  if (creds_.contains(calendarId)) co_return creds_.value(calendarId);
  const auto alive = alive_;
  const QString key = credKey(calendarId);
  const std::optional<QString> text = co_await app_.getSetting(key);
  if (!*alive) co_return CredPtr();

  CredPtr cred;
  bool inKeyring = false;
  try {
    if (text && !text->isEmpty()) {
      const Json json = json::parse(*text);
      cred = std::make_shared<ProviderCred>(ProviderCred::fromJson(json));
      inKeyring = json::boolean(json, kInKeyring);
    }
  } catch (const Error&) {
    cred = nullptr;
  }

  if (cred && !cred->refreshToken.isEmpty()) {
    // An older entry holding the token in the clear: the token moves to the
    // keyring now, and the entry is rewritten without it either way.
    try {
      co_await secrets_.writeSecret(key, cred->refreshToken);
    } catch (const SecretStoreUnavailable&) {
      cred->refreshToken.clear();
      cred->invalid = true;
    }
    if (!*alive) co_return CredPtr();
    co_await writeCredEntry(calendarId, *cred);
  } else if (cred && inKeyring) {
    std::optional<QString> token;
    try {
      token = co_await secrets_.readSecret(key);
    } catch (const SecretStoreUnavailable&) {
    }
    // Without its token the calendar needs reconnecting; the entry stays as
    // it is for when the keyring is back.
    if (token) {
      cred->refreshToken = *token;
    } else {
      cred->invalid = true;
    }
  }
  if (!*alive) co_return CredPtr();
  if (creds_.contains(calendarId)) co_return creds_.value(calendarId);
  creds_.insert(calendarId, cred);
  co_return cred;
}

QCoro::Task<> CalendarRefreshService::saveCred(const QString& calendarIdArgument,
                                               const CredPtr& credArgument) {
  const QString calendarId = calendarIdArgument;
  const CredPtr cred = credArgument;
  creds_.insert(calendarId, cred);
  const auto alive = alive_;
  const QString key = credKey(calendarId);
  ProviderCred stored = *cred;
  try {
    if (stored.refreshToken.isEmpty()) {
      co_await secrets_.deleteSecret(key);
    } else {
      co_await secrets_.writeSecret(key, stored.refreshToken);
    }
  } catch (const SecretStoreUnavailable&) {
    // Never kept in the clear instead: the calendar has no usable
    // credential and asks to be reconnected.
    stored.refreshToken.clear();
    stored.invalid = true;
    if (*alive) cred->invalid = true;
  }
  if (!*alive) co_return;
  co_await writeCredEntry(calendarId, stored);
}

QCoro::Task<> CalendarRefreshService::saveRotatedCred(const CredPtr& credArgument) {
  const CredPtr cred = credArgument;
  const auto alive = alive_;
  for (const QString& calendarId : creds_.keys()) {
    if (!*alive) co_return;
    if (creds_.value(calendarId) == cred) co_await saveCred(calendarId, cred);
  }
}

}  // namespace lumenfold
