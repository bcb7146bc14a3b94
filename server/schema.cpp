/*
 * Brings the database to the layout the server needs, creating what is absent and filling in rows
 * written before a table or column existed. ensureSchema runs the SQL constants in one
 * transaction: accounts first, then a table per document family, then the triggers, ledgers and
 * access functions that refer to those tables. Triggers keep derived facts, such as spent ids,
 * share owners and row readers, in step with writes. The access functions decide inside
 * PostgreSQL, from the stored documents. A statement added here must tolerate its own earlier
 * result, as the whole can run again on the same database.
 */
#include "schema.h"

#include "documents.h"
#include "pg.h"

namespace lumenfold::server {
namespace {

// A mail_outbox row is waiting while sent_at is null, which is the condition waitingMail selects
// on. The outbox does not reference accounts, so deleting an account leaves its mails, while its
// action_codes go with it by the cascade. Emails are compared as plain text, so two spellings that
// differ in case are two addresses to the UNIQUE constraint. IF NOT EXISTS leaves an existing
// table untouched: a column added to this text reaches new databases only and also needs an ALTER
// TABLE in ensureSchema, as google_sub has.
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

// Who may read and write which collection: a signed-in user reaches their
// own documents under users/<uid>; a share's records by membership and role;
// share documents and invitations row by row (lf_may_read_row and
// lf_may_write_row, which see the documents themselves).
constexpr const char* kRules = R"sql(
CREATE OR REPLACE FUNCTION lf_share_role(uid text, share_id text)
RETURNS text LANGUAGE sql STABLE AS $$
  SELECT data->'members'->>uid FROM docs_shares
   WHERE parent = 'shares' AND id = share_id AND NOT removed
$$;

CREATE OR REPLACE FUNCTION lf_may_access(uid text, collection text, doc_id text, is_write boolean)
RETURNS boolean LANGUAGE sql STABLE AS $$
  SELECT coalesce(uid, '') <> '' AND CASE split_part(collection, '/', 1)
    WHEN 'users' THEN
      CASE WHEN collection = 'users' THEN doc_id = uid OR (NOT is_write AND lf_may_read_profile(uid, doc_id))
           ELSE split_part(collection, '/', 2) = uid END
    WHEN 'shares' THEN
      CASE WHEN collection = 'shares' THEN true
           ELSE coalesce(lf_share_role(uid, split_part(collection, '/', 2))
                         = ANY (CASE WHEN is_write THEN ARRAY['owner', 'editor']
                                     ELSE ARRAY['owner', 'editor', 'viewer'] END), false) END
    WHEN 'share_invites' THEN collection = 'share_invites'
    -- Announcements: every signed-in user reads them; only the operator
    -- writes them, straight into the database.
    WHEN 'broadcasts' THEN collection = 'broadcasts' AND NOT is_write
    WHEN 'published_templates' THEN lf_may_access_published(collection, doc_id, is_write)
    ELSE false
  END
$$;

CREATE OR REPLACE FUNCTION lf_may_read_row(uid text, collection text, data jsonb)
RETURNS boolean LANGUAGE sql STABLE AS $$
  SELECT CASE collection
    WHEN 'shares' THEN coalesce(data->'members' ? uid, false)
    WHEN 'share_invites' THEN coalesce(data->>'ownerUid' = uid
                                       AND lf_share_role(uid, data->>'shareId') = 'owner', false)
    ELSE true
  END
$$;

-- Whether `invitee` takes invitations from `inviter`: everyone's, unless
-- its private preferences say friends only.
CREATE OR REPLACE FUNCTION lf_accepts_invite_from(invitee text, inviter text)
RETURNS boolean LANGUAGE sql STABLE AS $$
  SELECT NOT EXISTS (
    SELECT 1 FROM docs_users
     WHERE parent = 'users/' || invitee || '/private' AND id = 'prefs' AND NOT removed
       AND data->>'invitePolicy' = 'friends'
       AND NOT coalesce(jsonb_typeof(data->'friendUids') = 'array' AND data->'friendUids' ? inviter,
                        false))
$$;

-- The role an invited role becomes on accepting.
CREATE OR REPLACE FUNCTION lf_accepted_role(kind text, role text)
RETURNS text LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE role WHEN 'invited:editor' THEN 'editor' WHEN 'invited:viewer' THEN 'viewer'
                   ELSE CASE WHEN kind = 'event' THEN 'viewer' ELSE 'editor' END END
$$;

-- Whether a write may turn `old` into `new` (none for a missing or removed
-- document).
CREATE OR REPLACE FUNCTION lf_may_write_row(uid text, collection text, doc_id text,
                                            old jsonb, new jsonb)
RETURNS boolean LANGUAGE plpgsql STABLE AS $$
DECLARE
  old_role text;
  new_role text;
BEGIN
  IF split_part(collection, '/', 1) = 'shares' AND collection <> 'shares' THEN
    -- Checked again here, inside the writing transaction.
    RETURN coalesce(lf_share_role(uid, split_part(collection, '/', 2)) IN ('owner', 'editor'), false)
       AND (new IS NULL OR new->>'shareId' IS NOT DISTINCT FROM split_part(collection, '/', 2));
  END IF;
  IF collection = 'share_invites' THEN
    IF new IS NULL THEN
      RETURN old IS NULL OR old->>'ownerUid' = uid;
    END IF;
    -- Written once, whole, by the share's owner, under a token never used.
    RETURN old IS NULL AND doc_id ~ '^[A-Za-z0-9_-]{28}$'
       AND NOT EXISTS (SELECT 1 FROM share_invites_spent s WHERE s.id = doc_id)
       AND new->>'ownerUid' = uid AND jsonb_typeof(new->'shareId') = 'string'
       AND coalesce(lf_share_role(uid, new->>'shareId') = 'owner', false)
       AND (NOT new ? 'email' OR (jsonb_typeof(new->'email') = 'string'
            AND new->>'email' = lower(btrim(new->>'email')) AND new->>'email' ~ '^[^@\s]+@[^@\s]+$'
            AND coalesce(new->>'role' IN ('editor', 'viewer'), false)))
       AND (new ? 'email') = (new ? 'role')
       AND (new - ARRAY['shareId', 'ownerUid', 'email', 'role', 'createdAt']) = '{}'::jsonb;
  END IF;
  IF collection = 'published_templates' THEN
    RETURN lf_published_write_ok(uid, doc_id, old, new);
  END IF;
  IF collection <> 'shares' THEN
    RETURN true;
  END IF;
  IF new IS NULL THEN
    RETURN old IS NULL OR old->>'ownerUid' = uid;
  END IF;
  IF jsonb_typeof(new->'members') IS DISTINCT FROM 'object'
     OR jsonb_typeof(new->'ownerUid') IS DISTINCT FROM 'string'
     OR jsonb_typeof(new->'memberUids') IS DISTINCT FROM 'array'
     OR (SELECT count(*) FROM jsonb_object_keys(new->'members')) > 20
     OR new->'members'->>(new->>'ownerUid') IS DISTINCT FROM 'owner'
     OR EXISTS (SELECT 1 FROM jsonb_each(new->'members') e
                 WHERE jsonb_typeof(e.value) <> 'string'
                    OR NOT (e.value #>> '{}') = ANY (ARRAY['owner', 'editor', 'viewer', 'invited',
                                                         'invited:editor', 'invited:viewer'])
                    OR ((e.value #>> '{}') = 'owner') <> (e.key = new->>'ownerUid'))
     OR (SELECT coalesce(array_agg(x ORDER BY x), '{}') FROM jsonb_array_elements(new->'memberUids') x)
        IS DISTINCT FROM
        (SELECT coalesce(array_agg(to_jsonb(k) ORDER BY to_jsonb(k)), '{}')
           FROM jsonb_object_keys(new->'members') k) THEN
    RETURN false;
  END IF;
  IF old IS NULL OR old->>'ownerUid' = uid THEN
    -- The owner brings an account in only as invited, and only one that
    -- accepts invitations from the owner; an invitee becomes active only
    -- by its own answer.
    IF new->>'ownerUid' IS DISTINCT FROM uid OR EXISTS (
         SELECT 1 FROM jsonb_each_text(new->'members') e
          WHERE e.key <> uid AND CASE
            WHEN old IS NULL OR NOT coalesce(old->'members' ? e.key, false) THEN
              e.value NOT LIKE 'invited%' OR NOT lf_accepts_invite_from(e.key, uid)
            WHEN old->'members'->>e.key LIKE 'invited%' THEN e.value NOT LIKE 'invited%'
            ELSE false END) THEN
      RETURN false;
    END IF;
  END IF;
  IF old IS NULL THEN
    -- A new share; never over the records of one that was deleted.
    RETURN NOT EXISTS (
      SELECT 1 FROM docs_shares WHERE left(parent, length(doc_id) + 8) = 'shares/' || doc_id || '/');
  END IF;
  IF old->>'ownerUid' = uid THEN
    RETURN new->'kind' IS NOT DISTINCT FROM old->'kind';
  END IF;
  -- Anyone else changes only their own entry: leaving, declining or accepting.
  old_role := old->'members'->>uid;
  new_role := new->'members'->>uid;
  RETURN old_role IS NOT NULL
     AND (new - ARRAY['members', 'memberUids', 'updatedAt'])
         = (old - ARRAY['members', 'memberUids', 'updatedAt'])
     AND (new->'members') - uid = (old->'members') - uid
     AND (new_role IS NULL OR new_role = old_role
          OR (old_role LIKE 'invited%' AND new_role = lf_accepted_role(old->>'kind', old_role)));
END
$$;
)sql";

// Another account's users/<uid> is read only by the people the sharing views
// show it to, one document at a time, and then only as its public part.
constexpr const char* kProfileRules = R"sql(
CREATE INDEX IF NOT EXISTS docs_shares_members ON docs_shares USING gin ((data->'members'))
  WHERE parent = 'shares';

-- Both are in one share and the reader has joined it, the reader is
-- invited by the subject, or the subject is one of the reader's friends.
CREATE OR REPLACE FUNCTION lf_may_read_profile(reader text, subject text)
RETURNS boolean LANGUAGE sql STABLE AS $$
  SELECT coalesce(reader, '') <> '' AND coalesce(subject, '') <> '' AND (
    EXISTS (SELECT 1 FROM docs_shares s
             WHERE s.parent = 'shares' AND NOT s.removed
               AND s.data->'members' ?& ARRAY[reader, subject]
               AND (s.data->'members'->>reader IN ('owner', 'editor', 'viewer')
                    OR s.data->'members'->>subject = 'owner'))
    OR EXISTS (SELECT 1 FROM docs_users p
                WHERE p.parent = 'users/' || reader || '/private' AND p.id = 'prefs' AND NOT p.removed
                  AND jsonb_typeof(p.data->'friendUids') = 'array'
                  AND p.data->'friendUids' @> jsonb_build_array(subject)))
$$;

-- What others see of a profile: the name and photo its owner wrote (none
-- before the first write), and the address the account signs in with,
-- which no client can claim.
CREATE OR REPLACE FUNCTION lf_public_profile(subject text, data jsonb)
RETURNS jsonb LANGUAGE sql STABLE AS $$
  SELECT coalesce((SELECT jsonb_object_agg(key, value) FROM jsonb_each(data)
                    WHERE key IN ('displayName', 'photo')), '{}'::jsonb)
      || coalesce((SELECT jsonb_build_object('email', email) FROM accounts WHERE uid = subject),
                  '{}'::jsonb)
$$;

-- The account row keeps the name the profile shows: mails and published
-- links name the account by it.
CREATE OR REPLACE FUNCTION lf_follow_profile_name()
RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE accounts a SET display_name = named.name
    FROM (SELECT CASE WHEN jsonb_typeof(NEW.data->'displayName') = 'string'
                      THEN left(btrim(NEW.data->>'displayName'), 256) ELSE '' END AS name) named
   WHERE a.uid = NEW.id AND a.display_name IS DISTINCT FROM named.name;
  RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER lf_profile_name
  AFTER INSERT OR UPDATE OF data ON docs_users
  FOR EACH ROW WHEN (NEW.parent = 'users' AND NEW.data ? 'displayName')
  EXECUTE FUNCTION lf_follow_profile_name();
-- Names changed before the account row followed them.
UPDATE accounts a SET display_name = left(btrim(d.data->>'displayName'), 256)
  FROM docs_users d
 WHERE d.parent = 'users' AND d.id = a.uid AND NOT d.removed
   AND jsonb_typeof(d.data->'displayName') = 'string'
   AND a.display_name IS DISTINCT FROM left(btrim(d.data->>'displayName'), 256);
)sql";

// Published templates: anyone signed in reads one by its id, nobody lists
// them but their owner, and only the owner writes one; what a write may
// change is checked against the stored document in the commit.
constexpr const char* kPublishedRules = R"sql(
-- The ids of links that were taken down: a link's address must never come
-- to show something else, so the id stays spent after its tombstone goes.
CREATE TABLE IF NOT EXISTS published_taken_down (
  id text COLLATE "C" PRIMARY KEY,
  taken_at timestamptz NOT NULL DEFAULT now()
);

CREATE OR REPLACE FUNCTION lf_mark_published_taken_down()
RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'DELETE' OR NEW.removed THEN
    INSERT INTO published_taken_down (id) VALUES (OLD.id) ON CONFLICT DO NOTHING;
  END IF;
  RETURN NULL;
END
$$;

CREATE OR REPLACE TRIGGER lf_published_taken_down
  AFTER UPDATE OF removed OR DELETE ON docs_published_templates
  FOR EACH ROW WHEN (NOT OLD.removed) EXECUTE FUNCTION lf_mark_published_taken_down();
-- Links taken down before the marker existed still have their tombstones.
INSERT INTO published_taken_down (id)
  SELECT id FROM docs_published_templates WHERE parent = 'published_templates' AND removed
  ON CONFLICT DO NOTHING;

CREATE OR REPLACE FUNCTION lf_may_access_published(collection text, doc_id text, is_write boolean)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT collection = 'published_templates' AND (is_write OR doc_id IS NOT NULL)
$$;

CREATE OR REPLACE FUNCTION lf_may_query_where(uid text, collection text, field text, value jsonb)
RETURNS boolean LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(uid, '') <> '' AND collection = 'published_templates'
    AND field = 'ownerUid' AND value = to_jsonb(uid)
$$;

-- Only the owner writes a link, and never changes what it points at.
CREATE OR REPLACE FUNCTION lf_published_write_ok(uid text, doc_id text, old jsonb, new jsonb)
RETURNS boolean LANGUAGE plpgsql STABLE AS $$
DECLARE
  field text;
BEGIN
  IF coalesce(uid, '') = '' OR doc_id !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
    RETURN false;
  END IF;
  IF old IS NOT NULL AND old->'ownerUid' IS DISTINCT FROM to_jsonb(uid) THEN
    RETURN false;
  END IF;
  IF new IS NULL THEN
    RETURN true;
  END IF;
  IF old IS NULL AND EXISTS (SELECT 1 FROM published_taken_down t WHERE t.id = doc_id) THEN
    RETURN false;
  END IF;
  IF new->'ownerUid' IS DISTINCT FROM to_jsonb(uid)
     OR new->>'kind' IS NULL OR new->>'kind' NOT IN ('project', 'task') THEN
    RETURN false;
  END IF;
  FOREACH field IN ARRAY ARRAY['name', 'authorName', 'sourceId', 'payload'] LOOP
    IF jsonb_typeof(new->field) IS DISTINCT FROM 'string' THEN
      RETURN false;
    END IF;
  END LOOP;
  IF old IS NOT NULL THEN
    FOREACH field IN ARRAY ARRAY['kind', 'sourceId', 'createdAt'] LOOP
      IF new->field IS DISTINCT FROM old->field THEN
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

// Who could ever read a row whose readers go row by row: a share's
// members and owner, an invitation's or a published template's owner. A
// listener coming back hears of a row that left its reach only if its
// reader is one of them; the set only grows, and a removal keeps it.
constexpr const char* kRowReaders = R"sql(
CREATE OR REPLACE FUNCTION lf_keep_row_readers()
RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.readers := ARRAY(SELECT DISTINCT r FROM unnest(
      coalesce(NEW.readers, '{}')
      || CASE WHEN NEW.parent = 'shares' AND jsonb_typeof(NEW.data->'members') = 'object'
              THEN ARRAY(SELECT jsonb_object_keys(NEW.data->'members')) ELSE '{}'::text[] END
      || CASE WHEN jsonb_typeof(NEW.data->'ownerUid') = 'string'
              THEN ARRAY[NEW.data->>'ownerUid'] ELSE '{}'::text[] END) AS r ORDER BY r);
  RETURN NEW;
END
$$;

-- Removals older than this sequence number are no longer kept.
CREATE TABLE IF NOT EXISTS removals_purged (
  only_row boolean PRIMARY KEY DEFAULT true CHECK (only_row),
  seq bigint NOT NULL
);
)sql";

// Ids and records that outlive their documents: invitation tokens once
// used or revoked (an old link must never lead to another share), who
// created each share (its head keeps no owner once deleted), invitation
// mails sent, and the addresses an account has signed in from.
constexpr const char* kLedgers = R"sql(
CREATE TABLE IF NOT EXISTS share_invites_spent (
  id text COLLATE "C" PRIMARY KEY,
  spent_at timestamptz NOT NULL DEFAULT now()
);
CREATE OR REPLACE FUNCTION lf_mark_invite_spent()
RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO share_invites_spent (id) VALUES (OLD.id) ON CONFLICT DO NOTHING;
  RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER lf_invite_spent
  AFTER UPDATE OF removed OR DELETE ON docs_share_invites
  FOR EACH ROW WHEN (OLD.parent = 'share_invites') EXECUTE FUNCTION lf_mark_invite_spent();
INSERT INTO share_invites_spent (id)
  SELECT id FROM docs_share_invites WHERE parent = 'share_invites' AND removed
  ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS share_owners (
  id text COLLATE "C" PRIMARY KEY,
  owner_uid text NOT NULL
);
CREATE INDEX IF NOT EXISTS share_owners_by_owner ON share_owners (owner_uid);
CREATE OR REPLACE FUNCTION lf_note_share_owner()
RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  -- A share id is taken again only once the old share left no records.
  INSERT INTO share_owners (id, owner_uid) VALUES (NEW.id, NEW.data->>'ownerUid')
    ON CONFLICT (id) DO UPDATE SET owner_uid = EXCLUDED.owner_uid;
  RETURN NULL;
END
$$;
CREATE OR REPLACE TRIGGER lf_share_owner
  AFTER INSERT OR UPDATE ON docs_shares
  FOR EACH ROW WHEN (NEW.parent = 'shares' AND NOT NEW.removed
                     AND jsonb_typeof(NEW.data->'ownerUid') = 'string')
  EXECUTE FUNCTION lf_note_share_owner();
INSERT INTO share_owners (id, owner_uid)
  SELECT id, data->>'ownerUid' FROM docs_shares
   WHERE parent = 'shares' AND NOT removed AND jsonb_typeof(data->'ownerUid') = 'string'
  ON CONFLICT DO NOTHING;

CREATE TABLE IF NOT EXISTS invite_mails (
  owner_uid text NOT NULL,
  sent_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS invite_mails_by_owner ON invite_mails (owner_uid, sent_at);

CREATE TABLE IF NOT EXISTS sign_in_addresses (
  uid text NOT NULL REFERENCES accounts(uid) ON DELETE CASCADE,
  address text NOT NULL,
  last_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (uid, address)
);
)sql";

}  // namespace

// PostgreSQL treats CREATE and ALTER as part of the transaction, so an exception in the lambda
// makes inTransaction roll back to the schema as it was and pass the error on. The connection must
// not be inside a transaction already, since the COMMIT here would end that one. Repeated runs
// work because tables, indexes and columns use IF NOT EXISTS, and functions and triggers use OR
// REPLACE. OR REPLACE cannot change a function's return type or rename its arguments; that takes
// dropping the old function first.
void ensureSchema(PgConnection& db) {
  // Two servers starting together would race on CREATE ... IF NOT EXISTS.
  inTransaction(db, [&] {
    // The lock belongs to the transaction, so COMMIT or ROLLBACK releases it. A second server
    // asking for the same number waits here, then finds the tables made. This has to stay the
    // first statement, with the same number in each server that shares the database.
    db.exec("SELECT pg_advisory_xact_lock(7208841)");
    // These texts hold several statements, which exec cannot run: PQexecParams takes one per call.
    // accounts has to exist before the tables that reference it, sign_in_addresses in kLedgers and
    // calendar_credentials below.
    db.execScript(kAccounts);
    // Accounts made by Google sign-in; their password hash is "!" (none).
    db.exec("ALTER TABLE accounts ADD COLUMN IF NOT EXISTS google_sub text UNIQUE");
    // The later scripts name docs_users, docs_shares, docs_share_invites and
    // docs_published_templates directly, so the list must contain these four and the loop must run
    // first. Otherwise their triggers and backfills fail and the whole transaction is undone.
    for (const DocumentFamily& family : documentFamilies()) {
      const QByteArray t = family.table;
      // A row's key is its collection path and id: the preferences of user u1 have parent
      // 'users/u1/private' and id 'prefs'. Collation C compares bytes, so the order does not
      // depend on the database's locale. A deleted document can stay as a row with removed set,
      // which is why the access functions test NOT removed.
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
      // The index is partial, so documents without an expiry take no room in it. A condition such
      // as expire_at < now() can still use it, since it never holds for null.
      db.exec(("CREATE INDEX IF NOT EXISTS " + t + "_expiry ON " + t +
               " (expire_at) WHERE expire_at IS NOT NULL")
                  .constData());
    }
    // One sequence for the database, not one per table. No column default draws from it, so an
    // insert has to supply seq itself. As with any sequence, a rolled-back transaction leaves a
    // gap.
    db.exec("CREATE SEQUENCE IF NOT EXISTS doc_seq");
    // Defines lf_keep_row_readers before the triggers below name it. It unites the row's present
    // readers with the keys of members and the ownerUid: readers u1 and u2, then a write whose
    // members are u1 and u3, give u1, u2 and u3. The script also makes removals_purged, which
    // holds one row at most, because its primary key is a boolean that must be true.
    db.execScript(kRowReaders);
    // In these tables access can differ from row to row. Records below a share, such as those
    // under 'shares/s1/', go by the reader's role in that share, so the trigger's WHEN clause
    // leaves them out.
    for (const char* table : {"docs_shares", "docs_share_invites", "docs_published_templates"}) {
      const QByteArray t = table;
      // Rows already stored get an empty array, the value by which the backfill below finds the
      // ones still to fill.
      db.exec(("ALTER TABLE " + t + " ADD COLUMN IF NOT EXISTS readers text[] NOT NULL DEFAULT '{}'")
                  .constData());
      // It has to be a BEFORE trigger, as only there does a change to NEW alter the stored row. It
      // must exist before the UPDATE that follows: setting readers to itself changes nothing, but
      // makes the trigger fill it. That UPDATE names only readers, so the triggers declared on
      // UPDATE OF removed, which mark invitations and links as spent, do not fire.
      db.exec(("CREATE OR REPLACE TRIGGER lf_row_readers BEFORE INSERT OR UPDATE ON " + t +
               " FOR EACH ROW WHEN (NEW.parent IN ('shares', 'share_invites', 'published_templates'))"
               " EXECUTE FUNCTION lf_keep_row_readers()")
                  .constData());
      // Rows written before the readers were kept.
      db.exec(("UPDATE " + t + " SET readers = readers WHERE parent IN ('shares', 'share_invites',"
               " 'published_templates') AND readers = '{}' AND NOT removed")
                  .constData());
    }
    // A read without an id is refused by lf_may_access_published, while lf_may_query_where admits
    // a listing filtered on the caller's own ownerUid. lf_published_within_quota holds for up to
    // 10 live templates: counted after an insert, the tenth passes and the eleventh fails. When a
    // live row is removed or deleted, the trigger puts its id in published_taken_down, and
    // lf_published_write_ok then refuses a new document under it. An update must leave kind,
    // sourceId and createdAt as they were.
    db.execScript(kPublishedRules);
    // The two triggers here each come with an INSERT for rows older than the trigger. That INSERT
    // keeps what is already recorded, while the share owner trigger overwrites on conflict, so a
    // share id taken anew gets its new owner. lf_may_write_row refuses an invitation whose id is
    // in share_invites_spent. invite_mails does not reference accounts and so outlives them;
    // sign_in_addresses goes with the account.
    db.execScript(kLedgers);
    // Must precede kRules, whose lf_may_access calls lf_may_read_profile: PostgreSQL by default
    // checks the body of an SQL-language function when it is created. Within a share, a reader who
    // has joined may read the profile of anybody in members, while one whose role is still
    // 'invited:editor' may read the owner's alone. The name trigger stores an empty name when
    // displayName is not a string, and IS DISTINCT FROM spares an account whose name already
    // matches from a needless write.
    db.execScript(kProfileRules);
    // Follows kPublishedRules too, as lf_may_access calls lf_may_access_published. lf_may_access
    // is only the first gate: for the shares collection it admits any signed-in user, so
    // lf_may_read_row or lf_may_write_row must be applied as well. members and memberUids must
    // agree: for members u1 and u2, the list u2, u1 passes, but u1, u2, u2 fails. The 8 in the
    // test for a deleted share's records counts 'shares/' and the closing slash: for s1, the first
    // 10 characters of parent are compared with 'shares/s1/'.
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
    // The primary key leaves one row per collection, so processes sharing the database also share
    // its last time.
    db.exec("CREATE TABLE IF NOT EXISTS collection_clock ("
            " parent text PRIMARY KEY, last_at timestamptz NOT NULL)");
  });
}

}  // namespace lumenfold::server
