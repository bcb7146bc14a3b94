/*
 * Checks what clients send as paths, queries and writes, and turns it into SQL over one table per
 * document family. Reads first ask the database's access rules, then build a statement whose
 * parameter numbers follow the growing parameter list. Writes go through commitUsersDocuments, a
 * single statement for plain sets in the users family, or through commit and applyWrites, which
 * lock each collection, draw its commit time, write, check the rows and notify. Each write takes a
 * new sequence number, and removed documents stay as marked rows, so changesSince can report both
 * to listeners until removeExpired clears them away.
 */
#include "documents.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <map>

#include "pg.h"
#include "server_error.h"

namespace lumenfold::server {
namespace {

constexpr qsizetype kMaxSegmentBytes = 768;
// A collection path has an odd number of segments, so the longest one that passes has 19.
constexpr int kMaxSegments = 20;
// Removals stay this long so that listeners coming back can hear of them.
constexpr int kRemovedKeepDays = 7;

ServerError invalid(const QString& message) { return ServerError("invalid-argument", message); }
ServerError denied() {
  return ServerError("permission-denied", QStringLiteral("Missing or insufficient permissions."));
}

// The length is measured in UTF-8 bytes: 768 allows 256 characters of three bytes each. Names that
// start and end with two underscores are refused from four characters on, so "__" and "___" still
// pass. The control character test also keeps NUL out of ids, which the commit time placeholder
// further down relies on.
void checkSegment(const QString& segment) {
  if (segment.isEmpty() || segment == "." || segment == ".." ||
      segment.toUtf8().size() > kMaxSegmentBytes ||
      (segment.startsWith("__") && segment.endsWith("__") && segment.size() >= 4)) {
    throw invalid(QStringLiteral("\"%1\" is not a valid path segment.").arg(segment.left(64)));
  }
  for (QChar c : segment) {
    if (c == '/' || c.category() == QChar::Other_Control) {
      throw invalid(QStringLiteral("A path segment holds a character it may not hold."));
    }
  }
}

bool validFieldName(const QString& name) {
  static const QRegularExpression shape(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
  return shape.match(name).hasMatch();
}

QByteArray dump(const Json& value) { return QByteArray::fromStdString(value.dump()); }

Json parseStored(const QByteArray& text) { return Json::parse(text.toStdString()); }

// The value under the key is not looked at. A map with a second key beside the marker is ordinary
// data and stays as it is.
bool isServerTimestamp(const Json& value) {
  return value.is_object() && value.size() == 1 && value.contains("$serverTimestamp");
}

// Every marker, also inside maps and lists, becomes the commit time.
void stampServerTimes(Json& value, const Json& stamp) {
  // The marker is tested before descending, since it is itself a map: a walk into it would find
  // only its inner value and leave the marker standing.
  if (isServerTimestamp(value)) {
    value = stamp;
  } else if (value.is_object() || value.is_array()) {
    for (Json& child : value) stampServerTimes(child, stamp);
  }
}

// Years 1 to 9999, as timestamps are kept.
constexpr qint64 kFirstSecond = -62'135'596'800;
constexpr qint64 kLastSecond = 253'402'300'799;

// Gives nothing when the field is absent or has another shape, a server time marker included; a
// timestamp out of range is refused by throwing. Only whole seconds count, a "nanoseconds" part is
// ignored.
std::optional<qint64> expirySeconds(const Json& data) {
  const auto field = data.find("expireAt");
  if (field == data.end() || !field->is_object()) return std::nullopt;
  const auto stamp = field->find("$timestamp");
  if (stamp == field->end() || !stamp->is_object() || !stamp->contains("seconds")) {
    return std::nullopt;
  }
  const Json& seconds = (*stamp)["seconds"];
  if (!seconds.is_number_integer() && !seconds.is_number_unsigned()) return std::nullopt;
  // Unsigned numbers are compared as unsigned. Read as qint64, 18446744073709551615 would turn
  // into -1, a second in 1969, and pass the range.
  if (seconds.is_number_unsigned() ? seconds.get<quint64>() > quint64(kLastSecond)
                                   : seconds.get<qint64>() < kFirstSecond ||
                                         seconds.get<qint64>() > kLastSecond) {
    throw invalid(QStringLiteral("\"expireAt\" lies outside the years 1 to 9999."));
  }
  return seconds.get<qint64>();
}

// The order expression: the indexed literal for the gateway's field, a
// bound parameter for any other.
QByteArray orderExpression(const QString& field, std::vector<PgParam>& params) {
  if (field == QLatin1String("serverUpdatedAt")) return "data->'serverUpdatedAt'";
  params.push_back(param(field));
  // The number is taken after the push, so it names the parameter just added: with two already in
  // the list, the field becomes data->$3. The callers number their own parameters the same way, so
  // the list may only grow while a statement is being built.
  return "data->$" + QByteArray::number(params.size());
}

// The query's field tests, as conditions on `data`.
QByteArray filterConditions(const std::vector<Query::Filter>& where, std::vector<PgParam>& params) {
  QByteArray sql;
  for (const Query::Filter& f : where) {
    params.push_back(param(f.field));
    const QByteArray field = "data->$" + QByteArray::number(params.size());
    // A document without the field yields SQL NULL here and does not match. A test against JSON
    // null therefore finds only documents that hold an explicit null.
    if (f.op == QLatin1String("==")) {
      params.push_back(dump(f.value));
      sql += " AND " + field + " = $" + QByteArray::number(params.size()) + "::jsonb";
    } else {
      // The value is wrapped in a list because the test is containment: looking for 3 asks whether
      // the field contains [3].
      params.push_back(dump(Json::array({f.value})));
      sql += " AND jsonb_typeof(" + field + ") = 'array' AND " + field + " @> $" +
             QByteArray::number(params.size()) + "::jsonb";
    }
  }
  return sql;
}

// Rows of a collection read row by row pass the rule for `uid`.
QByteArray rowRule(const QString& uid, const CollectionPath& collection,
                   std::vector<PgParam>& params) {
  // Other collections get an empty string, so callers append the result without asking. Access to
  // the collection as a whole is checked separately; this condition then drops single rows.
  if (!Documents::readsByRow(collection)) return {};
  params.push_back(param(uid));
  return " AND lf_may_read_row($" + QByteArray::number(params.size()) + ", parent, data)";
}

constexpr int kMaxFilters = 4;
constexpr size_t kMaxFieldChanges = 64;
constexpr size_t kMaxFieldPath = 8;

// Reads one entry of a merge's "fields". The path is a list of keys rather than one dotted string,
// so a key may itself hold dots or slashes. Whatever is malformed throws, and with it the whole
// batch is refused.
FieldChange fieldChangeFromJson(const Json& c, int maxDepth) {
  if (!c.is_object() || !c.contains("path") || !c["path"].is_array() || c["path"].empty() ||
      c["path"].size() > kMaxFieldPath || !c.contains("op") || !c["op"].is_string()) {
    throw invalid(QStringLiteral("A field change holds a \"path\" of keys and an \"op\"."));
  }
  FieldChange change;
  for (const Json& key : c["path"]) {
    // Each key is held to the byte limit of a path segment. NUL is refused because PostgreSQL's
    // jsonb cannot store it.
    if (!key.is_string() || key.get_ref<const std::string&>().empty() ||
        key.get_ref<const std::string&>().size() > size_t(kMaxSegmentBytes) ||
        key.get_ref<const std::string&>().find('\0') != std::string::npos) {
      throw invalid(QStringLiteral("A field path holds a key it may not hold."));
    }
    change.path.push_back(key.get<std::string>());
  }
  change.op = c["op"].get<std::string>();
  const bool lists = change.op == "arrayUnion" || change.op == "arrayRemove";
  if (change.op != "set" && change.op != "setIfPresent" && change.op != "delete" && !lists) {
    throw invalid(QStringLiteral("A field change is \"set\", \"setIfPresent\", \"delete\", "
                                 "\"arrayUnion\" or \"arrayRemove\"."));
  }
  // A "delete" needs no value, and one sent along is ignored. The two list operations take a list
  // of elements, even for a single one.
  if (change.op != "delete") {
    if (!c.contains("value") || (lists && !c["value"].is_array())) {
      throw invalid(QStringLiteral("A field change holds its \"value\"."));
    }
    checkClientValue(c["value"], maxDepth, QStringLiteral("A field's value"));
    change.value = c["value"];
  }
  return change;
}

}  // namespace

// Changes the document in place. "setIfPresent" walks the path without creating anything and gives
// up at the first missing key; the other operations build the maps on the way and replace whatever
// else stands there. On {"a":5} with the path a, b and the value 1, "set" gives {"a":{"b":1}},
// while "setIfPresent" leaves the document alone.
void applyFieldChange(Json& document, const FieldChange& change) {
  if (change.path.empty()) return;
  if (change.op == "setIfPresent") {
    Json* field = &document;
    for (const std::string& key : change.path) {
      if (!field->is_object()) return;
      const auto it = field->find(key);
      if (it == field->end()) return;
      field = &*it;
    }
    *field = change.value;
    return;
  }
  Json* map = &document;
  // Stops one key before the last, so that map ends at the parent of the field. This also holds
  // for "delete": removing a, b from an empty document leaves {"a":{}}.
  for (size_t i = 0; i + 1 < change.path.size(); ++i) {
    if (!map->is_object()) *map = Json::object();
    map = &(*map)[change.path[i]];
  }
  if (!map->is_object()) *map = Json::object();
  const std::string& key = change.path.back();
  if (change.op == "set") {
    (*map)[key] = change.value;
  } else if (change.op == "delete") {
    map->erase(key);
  } else {
    // A missing field or one that is not a list counts as an empty list. With [1,2] stored, a
    // union with [2,3] gives [1,2,3] and a removal of [2] gives [1]. A union keeps duplicates that
    // are already stored, but adds each new element once.
    Json& list = (*map)[key];
    if (!list.is_array()) list = Json::array();
    Json kept = Json::array();
    for (const Json& element : list) {
      const bool named = std::find(change.value.begin(), change.value.end(), element) !=
                         change.value.end();
      if (change.op == "arrayUnion" || !named) kept.push_back(element);
    }
    if (change.op == "arrayUnion") {
      for (const Json& element : change.value) {
        if (std::find(kept.begin(), kept.end(), element) == kept.end()) kept.push_back(element);
      }
    }
    list = std::move(kept);
  }
}

// Compares the whole path, so a collection below a share, such as "shares/x/notes", is not read
// row by row.
bool Documents::readsByRow(const CollectionPath& collection) {
  return collection.text == QLatin1String("shares") ||
         collection.text == QLatin1String("share_invites");
}

// Table names are joined into the SQL as text, since a statement cannot bind them as parameters.
// They come from this fixed list; a client's path only selects an entry. The list is built once
// and lives as long as the program, so paths may keep pointers into it.
const std::vector<DocumentFamily>& documentFamilies() {
  static const std::vector<DocumentFamily> families = {
      {"users", "docs_users"},
      {"shares", "docs_shares"},
      {"share_invites", "docs_share_invites"},
      {"broadcasts", "docs_broadcasts"},
      {"published_templates", "docs_published_templates"}};
  return families;
}

namespace {
constexpr const char* kPublished = "published_templates";
bool isPublished(const CollectionPath& path) { return path.text == QLatin1String(kPublished); }
}  // namespace

bool CollectionPath::readableUnverified() const { return isPublished(*this); }

// Collections and document ids alternate, so a collection path has an odd number of segments:
// "users/u1/notes" passes, "users/u1" names a document and is refused. Splitting keeps empty
// parts, so "users//notes" fails in checkSegment. The first segment chooses the table, and the
// full path is what rows carry in their parent column.
CollectionPath CollectionPath::parse(const QString& path) {
  const QStringList segments = path.split('/');
  if (segments.size() % 2 == 0 || segments.size() > kMaxSegments) {
    throw invalid(QStringLiteral("\"%1\" is not a collection path.").arg(path.left(128)));
  }
  for (const QString& segment : segments) checkSegment(segment);
  for (const DocumentFamily& family : documentFamilies()) {
    if (segments.first() == QLatin1String(family.name)) return CollectionPath{path, &family};
  }
  throw ServerError("not-found",
                    QStringLiteral("There is no collection \"%1\".").arg(segments.first().left(64)));
}

void checkDocumentId(const QString& id) { checkSegment(id); }

// Measures the nesting on the raw text before the parser sees it, so text nested too deep is
// refused without building a value. Brackets inside strings do not count: with a limit of 2,
// [["["]] passes and [[[ is refused at its third bracket.
Json parseClientJson(const QByteArray& text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        // The character after a backslash is skipped whatever it is, so an escaped quote does not
        // end the string.
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > maxDepth) throw invalid(QStringLiteral("The request nests too deep."));
    } else if (c == '}' || c == ']') {
      // Surplus closing brackets take the count below zero; such text is not valid JSON and is
      // refused by the parse that follows.
      --depth;
    }
  }
  // With exceptions turned off, the parser reports bad text as a discarded value, which becomes
  // the server's own error.
  Json value = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
  if (value.is_discarded()) throw invalid(QStringLiteral("The request is not JSON."));
  return value;
}

// Refuses NUL characters in strings and keys, and nesting beyond maxDepth. It walks with its own
// stack instead of recursion, so depth costs no call stack. Only maps and lists count as levels:
// with a limit of 1, {"a":1} passes and {"a":{}} is refused. The message puts what in front of the
// reason.
void checkClientValue(const Json& value, int maxDepth, const QString& what) {
  const auto refuse = [&what](const char* why) {
    return invalid(QStringLiteral("%1 %2.").arg(what, QLatin1String(why)));
  };
  const auto checkText = [&refuse](const std::string& text) {
    if (text.find('\0') != std::string::npos) throw refuse("holds a NUL character");
  };
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    // The pair is copied out, since the pop on the next line destroys the one on the stack.
    const auto [v, depth] = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      checkText(v->get_ref<const std::string&>());
    } else if (v->is_object() || v->is_array()) {
      if (depth + 1 > maxDepth) throw refuse("nests too deep");
      if (v->is_object()) {
        for (auto it = v->begin(); it != v->end(); ++it) checkText(it.key());
      }
      for (const Json& child : *v) pending.emplace_back(&child, depth + 1);
    }
  }
}

// Turns a request body into a query and throws on the first part that does not fit. Keys it does
// not know are ignored. Field names must have a plain identifier's shape, while values may be any
// JSON within the depth limit.
Query Query::fromJson(const Json& body, int maxDepth) {
  if (!body.is_object() || !body.contains("collection") || !body["collection"].is_string()) {
    throw invalid(QStringLiteral("A query names its \"collection\"."));
  }
  Query q;
  q.collection = CollectionPath::parse(QString::fromStdString(body["collection"]));
  if (body.contains("orderBy")) {
    if (!body["orderBy"].is_string()) throw invalid(QStringLiteral("\"orderBy\" is a field name."));
    q.orderBy = QString::fromStdString(body["orderBy"]);
    if (!validFieldName(q.orderBy)) throw invalid(QStringLiteral("\"orderBy\" is not a field name."));
  }
  if (body.contains("direction")) {
    const Json& direction = body["direction"];
    if (!direction.is_string() || (direction != "asc" && direction != "desc")) {
      throw invalid(QStringLiteral("\"direction\" is \"asc\" or \"desc\"."));
    }
    q.descending = direction == "desc";
  }
  if (body.contains("greaterThan")) {
    checkClientValue(body["greaterThan"], maxDepth, QStringLiteral("\"greaterThan\""));
    q.greaterThan = body["greaterThan"];
  }
  if (body.contains("startAfter")) {
    const Json& at = body["startAfter"];
    if (!at.is_object() || !at.contains("id") || !at["id"].is_string() || !at.contains("value")) {
      throw invalid(QStringLiteral("\"startAfter\" holds a \"value\" and an \"id\"."));
    }
    checkClientValue(at["value"], maxDepth, QStringLiteral("\"startAfter\""));
    q.startAfterValue = at["value"];
    q.startAfterId = QString::fromStdString(at["id"]);
  }
  // querySql applies these parts only when there is an order field; without this refusal they
  // would be dropped silently and the client would get more rows than it asked for. An explicit
  // "asc" without a field passes, as it changes nothing.
  if ((q.greaterThan || q.startAfterValue || q.descending) && q.orderBy.isEmpty()) {
    throw invalid(QStringLiteral("A filter, a start or a direction needs \"orderBy\"."));
  }
  if (body.contains("where")) {
    const Json& where = body["where"];
    if (!where.is_array() || where.size() > size_t(kMaxFilters)) {
      throw invalid(QStringLiteral("\"where\" is a list of at most %1 tests.").arg(kMaxFilters));
    }
    for (const Json& f : where) {
      if (!f.is_object() || !f.contains("field") || !f["field"].is_string() || !f.contains("op") ||
          !f["op"].is_string() || !f.contains("value")) {
        throw invalid(QStringLiteral("A test holds a \"field\", an \"op\" and a \"value\"."));
      }
      Query::Filter filter{QString::fromStdString(f["field"]), QString::fromStdString(f["op"]),
                           f["value"]};
      if (!validFieldName(filter.field)) throw invalid(QStringLiteral("A test names no field."));
      if (filter.op != QLatin1String("==") && filter.op != QLatin1String("array-contains")) {
        throw invalid(QStringLiteral("A test is \"==\" or \"array-contains\"."));
      }
      checkClientValue(filter.value, maxDepth, QStringLiteral("A test's value"));
      q.where.push_back(std::move(filter));
    }
  }
  if (body.contains("limit")) {
    // Zero passes and means no limit, because querySql writes a LIMIT only for counts above 0.
    if (!body["limit"].is_number_integer() || body["limit"].get<qint64>() < 0 ||
        body["limit"].get<qint64>() > 10000) {
      throw invalid(QStringLiteral("\"limit\" is a count from 0 to 10000."));
    }
    q.limit = body["limit"].get<int>();
  }
  return q;
}

// Builds a text that is equal for queries with the same collection, order, lower bound and tests.
// The limit and the start position are left out, and changesSince uses neither. Tests count in the
// order given, so the same two tests swapped make another key.
QByteArray Query::key() const {
  QByteArray tests;
  for (const Filter& f : where) tests += f.field.toUtf8() + ' ' + f.op.toUtf8() + ' ' + dump(f.value) + '\n';
  return collection.text.toUtf8() + '\n' + orderBy.toUtf8() + (descending ? " desc" : "") + '\n' +
         (greaterThan ? dump(*greaterThan) : QByteArray()) + '\n' + tests;
}

// Checks the whole batch before anything is written: one bad entry throws and no write of the list
// is returned. Access is not decided here, only shape and size.
std::vector<Write> Documents::writesFromJson(const Json& body, const ServerConfig& limits) {
  const int maxWrites = limits.maxBatchWrites;
  const qint64 maxDocumentBytes = limits.maxDocumentBytes;
  if (!body.is_object() || !body.contains("writes") || !body["writes"].is_array()) {
    throw invalid(QStringLiteral("A commit holds a list of \"writes\"."));
  }
  const Json& list = body["writes"];
  if (int(list.size()) > maxWrites) {
    throw invalid(QStringLiteral("A batch holds at most %1 writes.").arg(maxWrites));
  }
  std::vector<Write> writes;
  writes.reserve(list.size());
  for (const Json& w : list) {
    if (!w.is_object() || !w.contains("collection") || !w["collection"].is_string() ||
        !w.contains("id") || !w["id"].is_string()) {
      throw invalid(QStringLiteral("Each write names its \"collection\" and \"id\"."));
    }
    Write write;
    write.collection = CollectionPath::parse(QString::fromStdString(w["collection"]));
    write.id = QString::fromStdString(w["id"]);
    checkDocumentId(write.id);
    // The flags are checked first because value() throws the JSON library's own type error when a
    // key holds something other than a boolean, instead of the invalid-argument error a client
    // expects.
    for (const char* flag : {"delete", "merge"}) {
      if (w.contains(flag) && !w[flag].is_boolean()) {
        throw invalid(QStringLiteral("\"%1\" is true or false.").arg(QLatin1String(flag)));
      }
    }
    write.remove = w.value("delete", false);
    write.merge = w.value("merge", false);
    if (w.contains("ifVersion")) {
      if (!w["ifVersion"].is_number_integer() || w["ifVersion"].get<qint64>() < 0) {
        throw invalid(QStringLiteral("\"ifVersion\" is a sequence number."));
      }
      write.ifVersion = w["ifVersion"].get<qint64>();
    }
    // A delete skips this part, so data or field changes sent along with it are ignored.
    if (!write.remove) {
      if (!w.contains("data") || !w["data"].is_object()) {
        throw invalid(QStringLiteral("A set write holds its \"data\" as a map."));
      }
      checkClientValue(w["data"], limits.maxJsonDepth, QStringLiteral("A document"));
      write.data = w["data"];
      // Called for its refusal alone, the result is dropped: an expiry out of range fails here,
      // before any access check or transaction. A server time marker passes and is turned into an
      // expiry once the commit time is known.
      expirySeconds(write.data);
      if (documentSize(write.data) > maxDocumentBytes) {
        throw invalid(QStringLiteral("A document may hold at most %1 bytes.").arg(maxDocumentBytes));
      }
      if (w.contains("fields")) {
        const Json& fields = w["fields"];
        // Field changes make sense only on top of a stored document, so a plain set that carries
        // them is refused.
        if (!write.merge || !fields.is_array() || fields.size() > kMaxFieldChanges) {
          throw invalid(QStringLiteral("A merge holds a list of at most %1 field changes.")
                            .arg(kMaxFieldChanges));
        }
        for (const Json& c : fields) write.fields.push_back(fieldChangeFromJson(c, limits.maxJsonDepth));
      }
    }
    writes.push_back(std::move(write));
  }
  return writes;
}

// Counts a document's size by a rule of its own, not as the length of its JSON. Strings and keys
// cost their bytes plus 1, numbers 8, booleans and null 1, maps and lists nothing themselves. For
// {"a":"hi","n":5} that is 2 + 3 + 2 + 8 = 15.
qint64 Documents::documentSize(const Json& data) {
  qint64 size = 0;
  std::vector<const Json*> pending{&data};
  while (!pending.empty()) {
    const Json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) {
      size += qint64(v->get_ref<const std::string&>().size()) + 1;
    } else if (v->is_object()) {
      for (auto it = v->begin(); it != v->end(); ++it) {
        size += qint64(it.key().size()) + 1;
        pending.push_back(&it.value());
      }
    } else if (v->is_array()) {
      for (const Json& child : *v) pending.push_back(&child);
    } else {
      size += v->is_number() ? 8 : 1;
    }
  }
  return size;
}

// Tries the equality tests first, since a query narrowed by one of them may be allowed where the
// collection as a whole is not. One accepted test is enough: filterConditions joins the tests with
// AND, so the others can only narrow the result further. If none is accepted, the collection's own
// rule decides and may throw.
void Documents::requireQueryAccess(const QString& uid, const Query& q) {
  for (const Query::Filter& f : q.where) {
    if (f.op != QLatin1String("==")) continue;
    const PgResult r =
        db_.exec("SELECT coalesce(lf_may_query_where($1, $2, $3, $4::jsonb), false)",
                 {param(uid), param(q.collection.text), param(f.field), dump(f.value)});
    if (r.boolean(0, 0)) return;
  }
  requireAccess(uid, q.collection, {}, false);
}

void Documents::requireAccess(const QString& uid, const CollectionPath& collection,
                              const QString& id, bool write) {
  // An empty id is sent as NULL, which asks about the collection as a whole. A rule that answers
  // NULL counts as a refusal.
  const PgResult r = db_.exec("SELECT coalesce(lf_may_access($1, $2, $3, $4), false)",
                              {param(uid), param(collection.text),
                               id.isEmpty() ? nullParam() : param(id),
                               param(QByteArray(write ? "true" : "false"))});
  if (!r.boolean(0, 0)) {
    throw denied();
  }
}

// Gives nothing both for a document that does not exist and for one the row rule hides; a refusal
// for the collection or id throws instead. The id is checked here because it has not passed
// through a parser as those in a batch have.
std::optional<StoredDocument> Documents::get(const QString& uid, const CollectionPath& collection,
                                             const QString& id) {
  checkDocumentId(id);
  requireAccess(uid, collection, id, false);
  if (collection.text == QLatin1String("users") && id != uid) {
    // Someone else's profile: only what others may see of it, which holds
    // the account's address also before the account wrote its profile.
    const PgResult r = db_.exec(
        "SELECT lf_public_profile(a.uid, d.data)::text, coalesce(d.seq, 0) FROM accounts a"
        " LEFT JOIN docs_users d ON d.parent = 'users' AND d.id = a.uid AND NOT d.removed"
        " WHERE a.uid = $1",
        {param(id)});
    // No row means there is no such account. An account that has not stored a profile still gives
    // a row through the outer join, with sequence number 0.
    if (r.rows() == 0) return std::nullopt;
    return StoredDocument{id, parseStored(r.bytes(0, 0)), r.integer(0, 1), false};
  }
  std::vector<PgParam> params{param(collection.text), param(id)};
  // The fixed parameters are $1 and $2, so the rule's user id, when there is one, becomes $3.
  const QByteArray rule = rowRule(uid, collection, params);
  const PgResult r = db_.exec(("SELECT data::text, seq FROM " + collection.family->table +
                               " WHERE parent = $1 AND id = $2 AND NOT removed" + rule)
                                  .constData(),
                              params);
  if (r.rows() == 0) return std::nullopt;
  return StoredDocument{id, parseStored(r.bytes(0, 0)), r.integer(0, 1), false};
}

namespace {

// The query as one statement over its collection's table, its values
// appended to `params`: the id, the data as text and the seq of each
// document the row rule lets `uid` read.
QByteArray querySql(const QString& uid, const Query& q, std::vector<PgParam>& params) {
  // The list may already hold values: queryUsersDocuments passes three in, which makes the
  // collection $4 there and $1 in query. For that reason no parameter number is written out in
  // this function.
  params.push_back(param(q.collection.text));
  QByteArray sql = "SELECT id, data::text AS data, seq FROM " + q.collection.family->table +
                   " WHERE parent = $" + QByteArray::number(params.size()) + " AND NOT removed";
  sql += rowRule(uid, q.collection, params);
  sql += filterConditions(q.where, params);
  QByteArray order = "id";
  if (!q.orderBy.isEmpty()) {
    const QByteArray field = orderExpression(q.orderBy, params);
    // Documents without the order field are left out of an ordered query. One that holds an
    // explicit JSON null stays, as that is not an SQL NULL.
    sql += " AND " + field + " IS NOT NULL";
    if (q.greaterThan) {
      params.push_back(dump(*q.greaterThan));
      sql += " AND " + field + " > $" + QByteArray::number(params.size()) + "::jsonb";
    }
    if (q.startAfterValue) {
      // The position is a pair of value and id, compared as a row, so documents with equal values
      // are neither skipped nor repeated between pages. After (5, "b") in ascending order comes
      // (5, "c"), and only then (6, "a").
      params.push_back(dump(*q.startAfterValue));
      params.push_back(param(q.startAfterId));
      sql += " AND (" + field + ", id) " + (q.descending ? "<" : ">") + " ($" +
             QByteArray::number(params.size() - 1) + "::jsonb, $" +
             QByteArray::number(params.size()) + ")";
    }
    // The id runs in the same direction as the field; otherwise the row comparison above would not
    // match the order of the pages.
    order = q.descending ? field + " DESC, id DESC" : field + ", id";
  }
  sql += " ORDER BY " + order;
  if (q.limit > 0) sql += " LIMIT " + QByteArray::number(q.limit);
  return sql;
}

// The documents of a result whose columns from `first` on are a query's.
std::vector<StoredDocument> documentsOf(const PgResult& r, int first) {
  std::vector<StoredDocument> documents;
  documents.reserve(size_t(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    // The outer join in queryUsersDocuments yields one row with a null id when access is granted
    // and nothing matches; it is no document.
    if (r.isNull(i, first)) continue;
    documents.push_back({r.text(i, first), parseStored(r.bytes(i, first + 1)), r.integer(i, first + 2), false});
  }
  return documents;
}

}  // namespace

std::vector<StoredDocument> Documents::query(const QString& uid, const Query& q) {
  requireQueryAccess(uid, q);
  std::vector<PgParam> params;
  const QByteArray sql = querySql(uid, q, params);
  return documentsOf(db_.exec(sql.constData(), params), 0);
}

std::optional<std::vector<StoredDocument>> Documents::queryUsersDocuments(const QString& uid,
                                                                          qint64 tokenEpoch,
                                                                          const Query& q) {
  // Answers a users query in one round trip, checking the account, its token epoch and access in
  // the same statement. No value means that this way does not apply or that a check failed, and
  // nothing is thrown; an empty list means the checks passed and nothing matched. Row-read
  // collections are left out because the access check here covers only the collection.
  if (QLatin1String(q.collection.family->name) != QLatin1String("users") || readsByRow(q.collection)) {
    return std::nullopt;
  }
  // These three must stay first and in this order: the outer statement names them $1 to $3, and
  // querySql numbers its own from $4 on.
  std::vector<PgParam> params{param(uid), param(tokenEpoch), param(q.collection.text)};
  const QByteArray rows = querySql(uid, q, params);
  // One row with a null id when the checks pass and nothing matches; none
  // or a refusal in the first column when they do not.
  const QByteArray sql =
      "WITH who AS (SELECT email_verified AND coalesce(lf_may_access($1, $3, NULL, false), false) AS ok"
      " FROM accounts WHERE uid = $1 AND token_epoch = $2::bigint)"
      " SELECT who.ok, d.id, d.data, d.seq FROM who LEFT JOIN LATERAL (" + rows + ") AS d ON who.ok";
  const PgResult r = db_.exec(sql.constData(), params);
  // An unknown account or an outdated token epoch gives no row; an unverified address or a refused
  // access gives a row with false. Both end the same way.
  if (r.rows() == 0 || !r.boolean(0, 0)) return std::nullopt;
  return documentsOf(r, 1);
}

void Documents::commit(const QString& uid, const std::vector<Write>& writes) {
  if (writes.empty()) return;
  // Every write's rule in one statement: a push of hundreds of documents
  // would otherwise wait on as many round trips.
  Json targets = Json::array();
  for (const Write& w : writes) {
    // Each target is a list of path and id, which the statement reads back as w->>0 and w->>1.
    targets.push_back({w.collection.text.toStdString(), w.id.toStdString()});
  }
  // bool_and makes the batch stand or fall as a whole: one refused target refuses all of it,
  // before the transaction begins.
  const PgResult allowed = db_.exec(
      "SELECT coalesce(bool_and(coalesce(lf_may_access($1, w->>0, w->>1, true), false)), false)"
      " FROM jsonb_array_elements($2::jsonb) AS w",
      {param(uid), dump(targets)});
  if (!allowed.boolean(0, 0)) {
    throw denied();
  }
  // One transaction spans all the writes. The collection locks last until it ends, and the checks
  // after the writes count on a throw undoing everything, queued mail included.
  inTransaction(db_, [&] { applyWrites(uid, writes); });
}

namespace {

// Stands for the commit time in a document sent to the database, which
// swaps in the time it takes: no client text holds a NUL (checkClientValue
// and checkDocumentId refuse it), so this string is only ever a marker.
const Json& commitTimePlaceholder() {
  static const Json placeholder = std::string(1, '\0');
  return placeholder;
}

// `value` with every marker a placeholder; false where the commit time
// decides more than a value (the whole document, or its expiry).
bool withPlaceholders(Json& data) {
  if (isServerTimestamp(data)) return false;
  // The expiry column is worked out on this side, before the database has taken its time, so a
  // marker in "expireAt" cannot be handled this way.
  const auto expiry = data.find("expireAt");
  if (expiry != data.end() && isServerTimestamp(*expiry)) return false;
  stampServerTimes(data, commitTimePlaceholder());
  return true;
}

}  // namespace

// Writes whole documents of one users collection in a single statement that also checks the
// account and access. False means nothing was written, either because the batch has another shape
// or because a check failed; the result does not tell which. An empty batch also gives false.
bool Documents::commitUsersDocuments(const QString& uid, qint64 tokenEpoch,
                                     const std::vector<Write>& writes) {
  if (writes.empty()) return false;
  const CollectionPath& collection = writes.front().collection;
  if (QLatin1String(collection.family->name) != QLatin1String("users")) return false;
  QSet<QString> seen;
  Json rows = Json::array();
  Json ids = Json::array();
  for (const Write& w : writes) {
    // Only plain sets of distinct documents in one collection qualify. A repeated id is turned
    // away because PostgreSQL refuses an upsert that would touch the same row twice in one
    // statement.
    if (w.collection.text != collection.text || w.remove || w.merge || w.ifVersion ||
        !w.fields.empty() || seen.contains(w.id)) {
      return false;
    }
    seen.insert(w.id);
    Json data = w.data;
    if (!withPlaceholders(data)) return false;
    const auto expiry = expirySeconds(data);
    ids.push_back(w.id.toStdString());
    rows.push_back({{"id", w.id.toStdString()}, {"data", std::move(data)},
                    {"exp", expiry ? Json(*expiry) : Json()}});
  }
  // The users family needs no lock of its own: the collection's clock row,
  // taken first, makes its writers take turns.
  static constexpr const char* kCommit = R"sql(
WITH who AS (
  SELECT email_verified AS verified,
         coalesce((SELECT bool_and(coalesce(lf_may_access($1, $3, i, true), false))
                     FROM jsonb_array_elements_text($5::jsonb) AS i), false) AS allowed
    FROM accounts WHERE uid = $1 AND token_epoch = $2::bigint),
clock AS (
  INSERT INTO collection_clock AS c (parent, last_at)
  SELECT $3, clock_timestamp() FROM who WHERE verified AND allowed
  ON CONFLICT (parent) DO UPDATE
    SET last_at = greatest(clock_timestamp(), c.last_at + interval '1 microsecond')
  RETURNING last_at, (extract(epoch FROM last_at) * 1000000)::bigint AS micros),
written AS (
  INSERT INTO docs_users (parent, id, data, seq, committed_at, expire_at)
  SELECT $3, w->>'id', w->'data', nextval('doc_seq'), last_at,
         to_timestamp((w->>'exp')::double precision)
    FROM (SELECT w, last_at FROM clock,
            jsonb_array_elements(replace($4, '"\u0000"',
              jsonb_build_object('$timestamp', jsonb_build_object(
                'seconds', micros / 1000000, 'nanoseconds', micros % 1000000 * 1000))::text)::jsonb)
            WITH ORDINALITY AS e(w, n)
          ORDER BY n) AS ordered
  ON CONFLICT (parent, id) DO UPDATE SET data = EXCLUDED.data, seq = EXCLUDED.seq,
    committed_at = EXCLUDED.committed_at, expire_at = EXCLUDED.expire_at, removed = false
  RETURNING 1)
SELECT verified, allowed, (SELECT count(*) FROM written),
       (SELECT count(pg_notify('lf_docs', $3)) FROM clock)
  FROM who
)sql";
  // The parts feed one another: who yields the account, clock gives a row only if it is verified
  // and allowed, and both the writes and the notification read from clock, so a refusal leaves no
  // trace. A commit at 1700000000123456 microseconds is stamped as 1700000000 seconds and
  // 123456000 nanoseconds. The placeholder is matched with its quotes, so only a whole string is
  // replaced. The ordinality keeps sequence numbers in the order of the batch.
  const PgResult r = db_.execPrepared("lf_commit_users", kCommit,
                                      {param(uid), param(tokenEpoch), param(collection.text),
                                       dump(rows), dump(ids)});
  return r.rows() > 0 && r.boolean(0, 0) && r.boolean(0, 1);
}

// Must run inside a transaction, as its advisory locks last until that ends. Without a uid the row
// rules, the quota and the author fields are skipped. The order matters: lock and stamp, check
// versions, read the old rows, write, check the new rows, notify.
void Documents::applyWrites(const std::optional<QString>& uid, const std::vector<Write>& writes) {
  if (writes.empty()) return;
  // The map sorts by path, so every commit takes these locks in the same order and two commits
  // over the same collections cannot each wait for the other. Its pointers lead into writes and
  // stay valid throughout.
  std::map<QString, const CollectionPath*> collections;
  for (const Write& w : writes) collections.emplace(w.collection.text, &w.collection);
  {
    // Writers of one collection take turns, in one order, so server times
    // and sequence numbers grow in the order readers see the commits.
    std::map<QString, Json> stamps;
    for (const auto& [path, collection] : collections) {
      db_.exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {param(path)});
      // The commit time always moves forward, also when the system clock does not: with a last
      // time of 10.000005 s and a clock at 10.000003 s, the commit gets 10.000006 s.
      const PgResult clock = db_.exec(
          "INSERT INTO collection_clock AS c (parent, last_at) VALUES ($1, clock_timestamp())"
          " ON CONFLICT (parent) DO UPDATE SET"
          " last_at = greatest(clock_timestamp(), c.last_at + interval '1 microsecond')"
          " RETURNING (extract(epoch FROM last_at) * 1000000)::bigint",
          {param(path)});
      const qint64 micros = clock.integer(0, 0);
      stamps[path] = Json{{"$timestamp",
                           {{"seconds", micros / 1'000'000},
                            {"nanoseconds", (micros % 1'000'000) * 1000}}}};
    }
    // Runs after the locks are held; earlier, another commit through here could change a document
    // between the check and the write.
    checkVersions(writes);
    // What the rules that see documents compare the result with.
    std::map<std::pair<QString, QString>, std::optional<QByteArray>> before;
    for (const Write& w : writes) {
      // checkRows goes by the entries collected here, so users documents and writes without a uid
      // get no row check.
      if (!uid || QLatin1String(w.collection.family->name) == QLatin1String("users")) continue;
      const auto key = std::make_pair(w.collection.text, w.id);
      if (!before.contains(key)) before.emplace(key, storedData(w.collection, w.id));
    }
    // A published link says by whom and since when as the server knows it.
    std::optional<std::string> author;
    // Having a value, even an empty name, is what switches serverFields on, so it is set only for
    // a user's commit that touches published templates.
    if (uid && collections.count(QString::fromLatin1(kPublished))) {
      const PgResult r = db_.exec("SELECT display_name FROM accounts WHERE uid = $1", {param(*uid)});
      author = r.rows() > 0 ? r.text(0, 0).toStdString() : std::string();
    }
    const auto serverFields = [&](const Write& w, Json& data, const Json& stamp) {
      if (!author || !isPublished(w.collection)) return;
      data["authorName"] = *author;
      // The creation time is stamped only when no live document stood there before; a removed one
      // counts as absent. The lookup finds its entry because an author implies a uid, and
      // published templates are outside the users family.
      if (!before.at(std::make_pair(w.collection.text, w.id))) data["createdAt"] = stamp;
    };
    // Whole-document sets of distinct documents, the gateway's pushes, go
    // in as one statement per collection.
    std::map<QString, QSet<QString>> ids;
    bool plain = true;
    for (const Write& w : writes) {
      // The id is looked up before it is added, so a write does not count as its own duplicate.
      // One repeated document, removal or merge sends the whole batch through the loop further
      // down, which writes one by one and lets later writes build on earlier ones.
      plain = plain && !w.remove && !w.merge && !ids[w.collection.text].contains(w.id);
      ids[w.collection.text].insert(w.id);
    }
    if (plain) {
      for (const auto& [path, collection] : collections) {
        const Json& stamp = stamps[path];
        // Puts the stamp back together as microseconds, so column and document carry the same
        // time: 5 s and 123456000 ns give 5123456.
        const qint64 micros = stamp["$timestamp"]["seconds"].get<qint64>() * 1'000'000 +
                              stamp["$timestamp"]["nanoseconds"].get<qint64>() / 1000;
        Json rows = Json::array();
        for (const Write& w : writes) {
          if (w.collection.text != path) continue;
          Json data = w.data;
          // The order counts: server fields come after the client's data and overwrite it, and the
          // expiry is read last, when a marker in "expireAt" has become a real timestamp.
          stampServerTimes(data, stamp);
          serverFields(w, data, stamp);
          const auto expiry = expirySeconds(data);
          rows.push_back({{"id", w.id.toStdString()},
                          {"data", std::move(data)},
                          {"exp", expiry ? Json(*expiry) : Json()}});
        }
        const QByteArray& table = collection->family->table;
        db_.exec(("INSERT INTO " + table +
                  " (parent, id, data, seq, committed_at, expire_at)"
                  " SELECT $1, w->>'id', w->'data', nextval('doc_seq'),"
                  " to_timestamp($2::bigint / 1000000.0),"
                  " to_timestamp((w->>'exp')::double precision)"
                  " FROM (SELECT w FROM jsonb_array_elements($3::jsonb) WITH ORDINALITY AS e(w, n)"
                  " ORDER BY n) AS ordered"
                  " ON CONFLICT (parent, id) DO UPDATE SET data = EXCLUDED.data,"
                  " seq = EXCLUDED.seq, committed_at = EXCLUDED.committed_at,"
                  " expire_at = EXCLUDED.expire_at, removed = false")
                     .constData(),
                 {param(path), param(micros), dump(rows)});
      }
    }
    for (const Write& w : writes) {
      if (plain) break;
      const QByteArray& table = w.collection.family->table;
      const Json& stamp = stamps[w.collection.text];
      const qint64 micros = stamp["$timestamp"]["seconds"].get<qint64>() * 1'000'000 +
                            stamp["$timestamp"]["nanoseconds"].get<qint64>() / 1000;
      if (w.remove) {
        // The row stays behind as a mark with a fresh sequence number, which is how changesSince
        // reports the removal. A missing or already removed document matches nothing, so no new
        // number is drawn for it.
        db_.exec(("UPDATE " + table +
                  " SET removed = true, data = '{}', expire_at = NULL, seq = nextval('doc_seq'),"
                  " committed_at = to_timestamp($3::bigint / 1000000.0)"
                  " WHERE parent = $1 AND id = $2 AND NOT removed")
                     .constData(),
                 {param(w.collection.text), param(w.id), param(micros)});
        continue;
      }
      Json data = w.data;
      // A merge with field changes is worked out here, one without is left to the database. The
      // database's || replaces top-level keys whole: {"a":{"x":1}} merged with {"a":{"y":2}} gives
      // {"a":{"y":2}}.
      const bool mergeHere = w.merge && !w.fields.empty();
      if (mergeHere) {
        // Every writer of the collection holds its lock: nothing changes
        // the document between this read and the write.
        Json whole = Json::object();
        if (const auto held = storedData(w.collection, w.id)) whole = parseStored(*held);
        // Top-level keys are replaced first, as || would do, and the field changes are then
        // applied in their order on top. A missing document starts as an empty map.
        for (auto it = w.data.begin(); it != w.data.end(); ++it) whole[it.key()] = it.value();
        for (const FieldChange& change : w.fields) applyFieldChange(whole, change);
        data = std::move(whole);
        requireDocumentSize(data);
      }
      stampServerTimes(data, stamp);
      serverFields(w, data, stamp);
      const auto expiry = expirySeconds(data);
      const bool mergeInDatabase = w.merge && !mergeHere;
      const QByteArray merged =
          mergeInDatabase ? table + ".data || EXCLUDED.data" : "EXCLUDED.data";
      // A merge that brings no expiry leaves the stored one in place, since the "expireAt" field
      // stays in the document too. Elsewhere the new document decides, and without an expiry the
      // column becomes NULL.
      const QByteArray expiryUpdate = mergeInDatabase
                                          ? "coalesce(EXCLUDED.expire_at, " + table + ".expire_at)"
                                          : "EXCLUDED.expire_at";
      // A removed row counts as no document: even a merge starts from the new data alone and does
      // not bring back an old expiry. The merged text is returned only when the database did the
      // merging, as its size is not yet known here.
      const PgResult written = db_.exec(
          ("INSERT INTO " + table +
           " (parent, id, data, seq, committed_at, expire_at) VALUES ($1, $2, $3::jsonb,"
           " nextval('doc_seq'), to_timestamp($4::bigint / 1000000.0), to_timestamp($5))"
           " ON CONFLICT (parent, id) DO UPDATE SET data = CASE WHEN " +
           table + ".removed THEN EXCLUDED.data ELSE " + merged +
           " END, seq = EXCLUDED.seq, committed_at = EXCLUDED.committed_at,"
           " expire_at = CASE WHEN " +
           table + ".removed THEN EXCLUDED.expire_at ELSE " + expiryUpdate +
           " END, removed = false" + (mergeInDatabase ? " RETURNING data::text" : ""))
              .constData(),
          {param(w.collection.text), param(w.id), dump(data), param(micros),
           expiry ? param(*expiry) : nullParam()});
      // Each merge is within the limit, and so is the document they make.
      if (mergeInDatabase) requireDocumentSize(parseStored(written.bytes(0, 0)));
    }
    // These checks come after the writes because they judge the finished state: the row rules
    // compare old with new, and the quota counts what is now stored. Throwing here undoes the
    // transaction.
    if (uid) checkRows(*uid, before);
    if (uid && collections.count(QString::fromLatin1(kPublished)) &&
        !db_.exec("SELECT lf_published_within_quota($1)", {param(*uid)}).boolean(0, 0)) {
      throw denied();
    }
    // PostgreSQL delivers notifications when the transaction commits, so a listener that reads on
    // hearing one finds the new rows, and a commit that is undone announces nothing.
    for (const auto& [path, collection] : collections) {
      db_.exec("SELECT pg_notify('lf_docs', $1)", {param(path)});
    }
  }
}

void Documents::requireDocumentSize(const Json& data) const {
  if (documentSize(data) > config_.maxDocumentBytes) {
    throw invalid(QStringLiteral("A document may hold at most %1 bytes.").arg(config_.maxDocumentBytes));
  }
}

// A missing or removed document has version 0, so an "ifVersion" of 0 demands that no live
// document exists yet. Writes without a version are not checked, and one mismatch aborts the whole
// batch.
void Documents::checkVersions(const std::vector<Write>& writes) {
  for (const Write& w : writes) {
    if (!w.ifVersion) continue;
    const PgResult r = db_.exec(("SELECT seq FROM " + w.collection.family->table +
                                 " WHERE parent = $1 AND id = $2 AND NOT removed FOR UPDATE")
                                    .constData(),
                                {param(w.collection.text), param(w.id)});
    if ((r.rows() == 0 ? 0 : r.integer(0, 0)) != *w.ifVersion) {
      throw ServerError("aborted", QStringLiteral("The document changed since it was read."));
    }
  }
}

// Returns the JSON as text, since checkRows passes it back to the database unparsed. Removed rows
// count as absent.
std::optional<QByteArray> Documents::storedData(const CollectionPath& collection,
                                                const QString& id) {
  const PgResult r = db_.exec(("SELECT data::text FROM " + collection.family->table +
                               " WHERE parent = $1 AND id = $2 AND NOT removed")
                                  .constData(),
                              {param(collection.text), param(id)});
  if (r.rows() == 0) return std::nullopt;
  return r.bytes(0, 0);
}

void Documents::checkRows(const QString& uid,
                          const std::map<std::pair<QString, QString>, std::optional<QByteArray>>& before) {
  // Each document is checked once, in its final state, however many writes of the batch touched
  // it. A creation has no old data and a removal no new data; the rule gets NULL in that place.
  for (const auto& [key, old] : before) {
    const CollectionPath collection = CollectionPath::parse(key.first);
    const std::optional<QByteArray> now = storedData(collection, key.second);
    const PgResult allowed =
        db_.exec("SELECT coalesce(lf_may_write_row($1, $2, $3, $4::jsonb, $5::jsonb), false)",
                 {param(uid), param(key.first), param(key.second), old, now});
    if (!allowed.boolean(0, 0)) {
      throw ServerError("permission-denied", QStringLiteral("Missing or insufficient permissions."));
    }
    // Mail goes out only for an invitation that is new in this commit. Changing an existing one
    // sends nothing, nor does a batch that creates and removes it again.
    if (key.first == QLatin1String("share_invites") && !old && now) {
      queueInviteMail(uid, key.second, parseStored(*now));
    }
  }
}

namespace {

constexpr qsizetype kMailNameChars = 80;

// One line of at most `limit` characters, without control characters.
QString mailLine(const QString& text, qsizetype limit) {
  QString line;
  // Line breaks and other control characters become spaces, and simplified() then joins runs of
  // spaces and trims the ends, so the length is measured on the final line.
  for (const QChar c : text) line += c.category() == QChar::Other_Control ? QChar(u' ') : c;
  line = line.simplified();
  if (line.size() > limit) {
    // Leaves room for the ellipsis: with a limit of 80, at most 79 units of the text remain. If
    // the cut falls inside a surrogate pair, the stray first half is dropped as well.
    line.truncate(limit - 1);
    if (line.back().isHighSurrogate()) line.chop(1);
    line = line.trimmed() + QChar(u'\u2026');
  }
  return line;
}

}  // namespace

void Documents::queueInviteMail(const QString& uid, const QString& token, const Json& invite) {
  // An invitation without an address sends no mail and does not count towards the daily number.
  if (!invite.contains("email")) return;
  // Each one sends a mail: an owner sends a bounded number a day, counted
  // as sent, whatever became of the invitations since. The lock makes two
  // commits of one owner count one after the other.
  db_.exec("SELECT pg_advisory_xact_lock(hashtextextended('invite-mails:' || $1, 0))",
           {param(uid)});
  const PgResult recent = db_.exec(
      "SELECT count(*) FROM invite_mails WHERE owner_uid = $1 AND sent_at > now() - interval '1 day'",
      {param(uid)});
  // The count covers the past 24 hours, not a calendar day. Throwing here refuses the whole
  // commit, so the invitation is not stored either.
  if (recent.integer(0, 0) >= kInviteMailsPerDay) {
    throw ServerError("resource-exhausted", QStringLiteral("Too many invitations; try again later."));
  }
  db_.exec("INSERT INTO invite_mails (owner_uid) VALUES ($1)", {param(uid)});
  // The inviter's name falls back from a non-empty display name to the account's address and then
  // to "Someone". A share that is not found, or has no name, gives an empty name, for which the
  // subject has a shorter form.
  const PgResult about = db_.exec(
      "SELECT coalesce((SELECT data->>'name' FROM docs_shares WHERE parent = 'shares' AND id = $1),"
      " ''), coalesce((SELECT nullif(display_name, '') FROM accounts WHERE uid = $2),"
      " (SELECT email FROM accounts WHERE uid = $2), 'Someone')",
      {param(QString::fromStdString(invite.value("shareId", ""))), param(uid)});
  // The sender writes these: a mail carries a short line of each.
  const QString name = mailLine(about.text(0, 0), kMailNameChars);
  const QString inviter = mailLine(about.text(0, 1), kMailNameChars);
  const QString subject =
      name.isEmpty() ? QStringLiteral("%1 invited you to Lumenfold").arg(inviter)
                     : QStringLiteral("%1 invited you to \u201c%2\u201d on Lumenfold").arg(inviter, name);
  const QString body =
      QStringLiteral("%1 shared their work with you on Lumenfold.\n\n"
                     "Open this link on a computer with Lumenfold to join:\n%2/i/%3\n\n"
                     "Sign in with this address (%4) to accept.\n")
          .arg(inviter, config_.publicUrl, token, QString::fromStdString(invite.value("email", "")));
  // The mail is only queued, as a row in the same transaction: if the commit is undone, the mail
  // and its count go with it.
  db_.exec("INSERT INTO mail_outbox (recipient, subject, body) VALUES ($1, $2, $3)",
           {param(QString::fromStdString(invite.value("email", ""))), param(subject), param(body)});
}

std::vector<Documents::Change> Documents::changesSince(const QString& uid, const Query& q,
                                                      qint64 afterSeq) {
  // Only a share's collections are read by membership, which may end.
  if (q.collection.text.startsWith(QLatin1String("shares/"))) requireQueryAccess(uid, q);
  std::vector<PgParam> params{param(q.collection.text), param(afterSeq)};
  // The query's conditions become a result column instead of part of the WHERE, so every row
  // changed since afterSeq comes back. A caller thus also learns of documents that no longer match
  // and can drop them. The limit and the start position play no part here.
  QByteArray matches = "NOT removed";
  matches += rowRule(uid, q.collection, params);
  matches += filterConditions(q.where, params);
  if (!q.orderBy.isEmpty()) {
    const QByteArray field = orderExpression(q.orderBy, params);
    matches += " AND " + field + " IS NOT NULL";
    if (q.greaterThan) {
      params.push_back(dump(*q.greaterThan));
      matches += " AND " + field + " > $" + QByteArray::number(params.size()) + "::jsonb";
    }
  }
  // The second flag tells whether the user is among a row's recorded readers, asked only for
  // row-read collections and published templates; elsewhere it is simply true.
  QByteArray readBefore = "true";
  if (readsByRow(q.collection) || isPublished(q.collection)) {
    params.push_back(param(uid));
    readBefore = "$" + QByteArray::number(params.size()) + " = ANY (readers)";
  }
  // The coalesce turns a comparison with a missing field, which is NULL, into a plain no. Sorting
  // by sequence number returns changes in the order they were numbered.
  const PgResult r = db_.exec(("SELECT id, data::text, seq, removed, coalesce(" + matches +
                               ", false), " + readBefore + " FROM " + q.collection.family->table +
                               " WHERE parent = $1 AND seq > $2 ORDER BY seq")
                                  .constData(),
                              params);
  std::vector<Change> changes;
  changes.reserve(size_t(r.rows()));
  for (int i = 0; i < r.rows(); ++i) {
    const QString id = r.text(i, 0);
    // The id is also kept as a quoted and escaped JSON string beside the plain one, and a removed
    // document always carries an empty map.
    changes.push_back({id, QByteArray::fromStdString(Json(id.toStdString()).dump()),
                       r.boolean(i, 3) ? QByteArray("{}") : r.bytes(i, 1), r.integer(i, 2),
                       r.boolean(i, 4), r.boolean(i, 5)});
  }
  return changes;
}

// Gives the highest sequence number among removals already purged, or 0 if there are none. For a
// listener that stopped below it, changesSince may lack a removal.
qint64 Documents::removalsKeptAfter() {
  return db_.exec("SELECT coalesce(max(seq), 0) FROM removals_purged").integer(0, 0);
}

qint64 Documents::lastSeq(const CollectionPath& collection) {
  // Removed rows count too, since a removal draws a number like any other write. A collection
  // without rows gives 0.
  const PgResult r = db_.exec(
      ("SELECT coalesce(max(seq), 0) FROM " + collection.family->table + " WHERE parent = $1")
          .constData(),
      {param(collection.text)});
  return r.integer(0, 0);
}

int Documents::removeExpired() {
  int removed = 0;
  // Each table is cleared by a statement of its own that deletes and records the mark together.
  // The HAVING leaves the mark alone when no removal was among the deleted rows, as the maximum
  // would be NULL then. The returned count covers expired documents and old removals alike.
  for (const DocumentFamily& family : documentFamilies()) {
    // A listener that stood before a removal gone from here could no
    // longer hear of it: the sequence number it reached is remembered.
    removed += int(db_.exec(("WITH gone AS (DELETE FROM " + family.table +
                             " WHERE expire_at < now() OR (removed AND committed_at < now() - "
                             "make_interval(days => $1)) RETURNING seq, removed),"
                             " mark AS (INSERT INTO removals_purged (seq)"
                             " SELECT max(seq) FROM gone WHERE removed HAVING count(*) > 0"
                             " ON CONFLICT (only_row) DO UPDATE"
                             " SET seq = greatest(removals_purged.seq, EXCLUDED.seq))"
                             " SELECT count(*) FROM gone")
                                .constData(),
                            {param(qint64(kRemovedKeepDays))})
                       .integer(0, 0));
  }
  return removed;
}

}  // namespace lumenfold::server
