#include "schema.h"

#include "documents.h"
#include "pg.h"

namespace lumenfold::server {
namespace {

constexpr const char* kAccounts = R"sql(
CREATE TABLE IF NOT EXISTS accounts (
  uid text PRIMARY KEY,
  email text NOT NULL UNIQUE,
  password_hash text NOT NULL,
  email_verified boolean NOT NULL DEFAULT false,
  display_name text NOT NULL DEFAULT '',
  token_epoch bigint NOT NULL DEFAULT 1,
  last_sign_in timestamptz NOT NULL DEFAULT now(),
  created_at timestamptz NOT NULL DEFAULT now()
);
CREATE TABLE IF NOT EXISTS action_codes (
  code_hash text PRIMARY KEY,
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  kind text NOT NULL,
  new_email text,
  expires_at timestamptz NOT NULL
);
CREATE TABLE IF NOT EXISTS mail_outbox (
  id bigserial PRIMARY KEY,
  recipient text NOT NULL,
  subject text NOT NULL,
  body text NOT NULL,
  created_at timestamptz NOT NULL DEFAULT now(),
  sent_at timestamptz,
  attempts int NOT NULL DEFAULT 0
);
)sql";

// Who may read and write which collection: a signed-in user reaches only
// their own documents under users/<uid>. Shares and broadcasts are refused
// until their rules are written here.
constexpr const char* kRules = R"sql(
CREATE OR REPLACE FUNCTION lf_may_access(uid text, collection text, doc_id text, is_write boolean)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(uid, '') <> '' AND CASE split_part(collection, '/', 1)
    WHEN 'users' THEN
      CASE WHEN collection = 'users' THEN doc_id = uid
           ELSE split_part(collection, '/', 2) = uid END
    WHEN 'shares' THEN false
    WHEN 'broadcasts' THEN false
    ELSE false
  END
$$;
)sql";

}  // namespace

void ensureSchema(PgConnection& db) {
  // Two servers starting together would race on CREATE ... IF NOT EXISTS.
  inTransaction(db, [&] {
    db.exec("SELECT pg_advisory_xact_lock(7208841)");
    db.execScript(kAccounts);
    // Accounts made by Google sign-in; their password hash is "!" (none).
    db.exec("ALTER TABLE accounts ADD COLUMN IF NOT EXISTS google_sub text UNIQUE");
    for (const DocumentFamily& family : documentFamilies()) {
      const QByteArray t = family.table;
      db.exec(("CREATE TABLE IF NOT EXISTS " + t +
               " (parent text COLLATE \"C\" NOT NULL, id text COLLATE \"C\" NOT NULL,"
               " data jsonb NOT NULL, seq bigint NOT NULL, committed_at timestamptz NOT NULL,"
               " expire_at timestamptz, removed boolean NOT NULL DEFAULT false,"
               " PRIMARY KEY (parent, id))")
                  .constData());
      // The gateway's ordered query: by the server time of the write, ties by id.
      db.exec(("CREATE INDEX IF NOT EXISTS " + t + "_by_time ON " + t +
               " (parent, (data->'serverUpdatedAt'), id)")
                  .constData());
      db.exec(("CREATE INDEX IF NOT EXISTS " + t + "_by_seq ON " + t + " (parent, seq)")
                  .constData());
      db.exec(("CREATE INDEX IF NOT EXISTS " + t + "_expiry ON " + t +
               " (expire_at) WHERE expire_at IS NOT NULL")
                  .constData());
    }
    db.exec("CREATE SEQUENCE IF NOT EXISTS doc_seq");
    db.execScript(kRules);
    // The last commit time per collection, so that server times only grow
    // within one collection even across server processes.
    // Provider credentials held for a user's calendars; the token is sealed.
    db.exec("CREATE TABLE IF NOT EXISTS calendar_credentials ("
            " uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,"
            " calendar_id text NOT NULL, provider text NOT NULL,"
            " provider_calendar_id text NOT NULL, sealed_token text NOT NULL,"
            " account_email text NOT NULL DEFAULT '', invalid boolean NOT NULL DEFAULT false,"
            " sync_token text NOT NULL DEFAULT '', window_anchor_ms bigint,"
            " PRIMARY KEY (uid, calendar_id))");
    db.exec("CREATE TABLE IF NOT EXISTS collection_clock ("
            " parent text PRIMARY KEY, last_at timestamptz NOT NULL)");
  });
}

}  // namespace lumenfold::server
