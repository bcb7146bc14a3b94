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
    WHEN 'published_templates' THEN lf_may_access_published(collection, doc_id, is_write)
    ELSE false
  END
$$;
)sql";

// Published templates: anyone signed in reads one by its id, nobody lists
// them but their owner, and only the owner writes one; what a write may
// change is checked against the stored document in the commit.
constexpr const char* kPublishedRules = R"sql(
CREATE OR REPLACE FUNCTION lf_may_access_published(collection text, doc_id text, is_write boolean)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT collection = 'published_templates' AND (is_write OR doc_id IS NOT NULL)
$$;

CREATE OR REPLACE FUNCTION lf_may_query_where(uid text, collection text, field text, value jsonb)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(uid, '') <> '' AND collection = 'published_templates'
    AND field = 'ownerUid' AND value = to_jsonb(uid)
$$;

CREATE OR REPLACE FUNCTION lf_published_write_ok(uid text, doc_id text, incoming jsonb,
                                                 is_merge boolean, is_delete boolean)
RETURNS boolean LANGUAGE plpgsql AS $$
DECLARE
  stored jsonb;
  result jsonb;
  field text;
BEGIN
  IF coalesce(uid, '') = '' OR doc_id !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    RETURN false;
  END IF;
  SELECT data INTO stored FROM docs_published_templates
    WHERE parent = 'published_templates' AND id = doc_id AND NOT removed FOR UPDATE;
  IF stored IS NOT NULL AND stored->'ownerUid' IS DISTINCT FROM to_jsonb(uid) THEN
    RETURN false;
  END IF;
  IF is_delete THEN
    RETURN true;
  END IF;
  result := CASE WHEN is_merge AND stored IS NOT NULL THEN stored || incoming ELSE incoming END;
  IF result->'ownerUid' IS DISTINCT FROM to_jsonb(uid)
     OR result->>'kind' IS NULL OR result->>'kind' NOT IN ('project', 'task') THEN
    RETURN false;
  END IF;
  FOREACH field IN ARRAY ARRAY['name', 'authorName', 'sourceId', 'payload'] LOOP
    IF jsonb_typeof(result->field) IS DISTINCT FROM 'string' THEN
      RETURN false;
    END IF;
  END LOOP;
  IF stored IS NOT NULL THEN
    FOREACH field IN ARRAY ARRAY['kind', 'sourceId', 'createdAt'] LOOP
      IF result->field IS DISTINCT FROM stored->field THEN
        RETURN false;
      END IF;
    END LOOP;
  END IF;
  RETURN true;
END
$$;

CREATE OR REPLACE FUNCTION lf_published_within_quota(uid text)
RETURNS boolean LANGUAGE sql STABLE AS $$
  SELECT count(*) <= 10 FROM docs_published_templates
    WHERE parent = 'published_templates' AND NOT removed AND data->'ownerUid' = to_jsonb(uid)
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
    db.execScript(kPublishedRules);
    db.execScript(kRules);
    // The last commit time per collection, so that server times only grow
    // within one collection even across server processes.
    db.exec("CREATE TABLE IF NOT EXISTS collection_clock ("
            " parent text PRIMARY KEY, last_at timestamptz NOT NULL)");
  });
}

}  // namespace lumenfold::server
