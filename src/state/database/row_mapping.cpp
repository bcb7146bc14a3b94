/*
 * Turns records into database rows and rows back into records, for the nine synced tables and the
 * profiles. One column list per table yields both the column numbers and the insert texts, so a
 * writer's values line up with the placeholders. Reading goes through Cells, which maps those
 * numbers to the columns a query returned. It works over a SqlRow or over the current row of a
 * running statement, and both must give the same record. A missing column reads as NULL and takes
 * the same fallback.
 */
#include "state/database/row_mapping.h"

#include <sqlite3.h>

#include <QStringBuilder>
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <utility>

#include "state/database/database_error.h"
#include "util/json.h"

namespace lumenfold {

namespace {

// ---- table layouts ----
//
// clang-format off
// Each list names the columns of a table in the order its writer fills them;
// the enum of the same list numbers them, so writer and reader agree.

#define LF_SYNC_COLUMNS(X) X(owner_id) X(updated_at) X(deleted) X(dirty) X(server_seq)

// The id must stay first, because Cells::id reads column 0. The sync columns must stay together in
// their order, because putSync and Cells::sync reach them by counting on from owner_id.
#define LF_EVENT_COLUMNS(X)                                                                    \
  X(id) X(share_id) X(name) X(description) X(start) X(duration) X(is_hard) X(task_ids)        \
  X(series_id) X(recurrence) X(notes) X(notification_lead) X(reminders) X(path_ids) X(mode_id) \
  X(label_ids) X(accountability_confirmed) X(calendar_id) X(location) X(source_url) X(ghosted) \
  X(batch_id) X(batch_bound) LF_SYNC_COLUMNS(X)

// Two columns differ from the record's fields: carry_forward holds toBacklog, and subtasks is
// filled with an empty list.
#define LF_TASK_COLUMNS(X)                                                                      \
  X(id) X(share_id) X(claimed_by) X(name) X(description) X(assigned_date) X(due_date)           \
  X(due_minutes) X(estimated) X(is_completed) X(archived) X(is_disposable) X(carry_forward)     \
  X(to_next_day) X(created_at) X(event_ids) X(dependency_ids) X(tag_ids) X(subtasks)            \
  X(series_id) X(parent_id) X(recurrence) X(habit_id) X(cue_anchor_event_id) X(goal_id)         \
  X(chapter_id) X(template_id) X(batch_id) X(batch_order) X(batch_gap_before) X(calendar_id)    \
  X(path_ids) X(mode_id) X(label_ids) X(location) LF_SYNC_COLUMNS(X)

// There is no share_id here, nor in the calendar and weather lists, so their readers call sync
// with the owner column alone.
#define LF_TAG_COLUMNS(X) \
  X(id) X(kind) X(name) X(color_value) X(origin_goal_id) X(created_at) LF_SYNC_COLUMNS(X)

#define LF_GOAL_COLUMNS(X)                                                                      \
  X(id) X(share_id) X(canvas_id) X(name) X(status) X(accomplished) X(description)               \
  X(assignee_uids) X(link_target_id) X(dependency_ids) X(habit_id) X(x) X(y) X(due_date)        \
  X(path_ids) X(mode_id) X(label_ids) X(created_at) LF_SYNC_COLUMNS(X)

#define LF_CANVAS_COLUMNS(X)                                                                 \
  X(id) X(name) X(parent_goal_id) X(delegated_override) X(is_template) X(color_value)        \
  X(share_id) X(created_at) LF_SYNC_COLUMNS(X)

#define LF_CALENDAR_COLUMNS(X)                                                                 \
  X(id) X(name) X(file_name) X(source_url) X(source_kind) X(ghost_new_events)                  \
  X(default_mode_id) X(last_fetched_at) X(enabled) X(items) X(created_at) LF_SYNC_COLUMNS(X)

// The id column holds owner and record id joined by weatherRowKey, not the bare record id.
#define LF_WEATHER_COLUMNS(X)                                                          \
  X(id) X(lat) X(lon) X(day) X(temps_c) X(codes) X(place_name) X(created_at)            \
  LF_SYNC_COLUMNS(X)

#define LF_CHAPTER_COLUMNS(X)                                                                   \
  X(id) X(share_id) X(name) X(note) X(start_date) X(end_date) X(goal_ids) X(implied_goal_ids)   \
  X(path_ids) X(mode_id) X(label_ids) X(calendar_id) X(recurrence) X(series_id) X(created_at)   \
  LF_SYNC_COLUMNS(X)

#define LF_TEMPLATE_COLUMNS(X)                                                                 \
  X(id) X(share_id) X(kind) X(name) X(description) X(estimated) X(mode_id) X(label_ids)        \
  X(path_ids) X(goal_id) X(location) X(to_next_day) X(is_disposable) X(to_backlog) X(subtasks) \
  X(companions) X(active) X(show_stats) X(quick_access) X(quick_access_starts) X(created_at)    \
  LF_SYNC_COLUMNS(X)

// Profiles carry no sync columns, so neither putSync nor Cells::sync may be used with this layout.
#define LF_USER_COLUMNS(X) X(id) X(name) X(avatar_emoji) X(created_at)

#define LF_ENUM_ITEM(c) c,
#define LF_NAME_ITEM(c) #c,

// Expands one list twice, so numbers and names cannot drift apart. The profile list gives id = 0,
// name = 1, avatar_emoji = 2, created_at = 3 and kCount = 4, with kNames holding the same four
// names as texts.
#define LF_LAYOUT(ns, list)                                           \
  namespace ns {                                                      \
  enum Column : int { list(LF_ENUM_ITEM) kCount };                    \
  constexpr std::array<const char*, kCount> kNames = {list(LF_NAME_ITEM)}; \
  }

// The enumerators are unscoped and repeat between tables, hence one namespace each. A writer or
// reader opens just its own with using; opening two in one function would make a name such as id
// ambiguous.
LF_LAYOUT(ev, LF_EVENT_COLUMNS)
LF_LAYOUT(tk, LF_TASK_COLUMNS)
LF_LAYOUT(tg, LF_TAG_COLUMNS)
LF_LAYOUT(gl, LF_GOAL_COLUMNS)
LF_LAYOUT(cv, LF_CANVAS_COLUMNS)
LF_LAYOUT(cl, LF_CALENDAR_COLUMNS)
LF_LAYOUT(wx, LF_WEATHER_COLUMNS)
LF_LAYOUT(ch, LF_CHAPTER_COLUMNS)
LF_LAYOUT(tp, LF_TEMPLATE_COLUMNS)
LF_LAYOUT(us, LF_USER_COLUMNS)

#undef LF_LAYOUT
#undef LF_NAME_ITEM
#undef LF_ENUM_ITEM
// clang-format on

// What one table's writer and reader share: its name, its column names as
// one shared list (every written row points at it) and its insert texts.
struct Layout {
  // Not owned: it must point at text that lives as long as the program, since the layouts are
  // static.
  const char* table;
  // Shared so that a written row costs no copy of the names, and so that positionsOf can recognise
  // the list by its address.
  std::shared_ptr<const QStringList> columns;
  // The same names as plain texts, indexed by column number, for lookups and error messages.
  std::vector<const char*> names;
  std::string insert;
  std::string insertOrReplace;
};

template <std::size_t N>
Layout makeLayout(const char* table, const std::array<const char*, N>& names) {
  QStringList columns;
  std::string list;
  std::string marks;
  for (const char* n : names) {
    columns.append(QString::fromLatin1(n));
    // The separator goes in front of each name but the first. For the names id and name of table
    // users the result is "INSERT INTO users (id, name) VALUES (?, ?)".
    if (!list.empty()) {
      list += ", ";
      marks += ", ";
    }
    list += n;
    marks += '?';
  }
  // Both statements share this tail, so one row of values fits either of them.
  const std::string tail = std::string(table) + " (" + list + ") VALUES (" + marks + ")";
  return Layout{table, std::make_shared<const QStringList>(std::move(columns)),
                std::vector<const char*>(names.begin(), names.end()), "INSERT INTO " + tail,
                "INSERT OR REPLACE INTO " + tail};
}

// The nine record layouts at their kinds' places, then the profiles'.
enum LayoutId : std::size_t {
  kEvents = storeIndex(RecordKind::Event),
  kTasks = storeIndex(RecordKind::Task),
  kTags = storeIndex(RecordKind::Tag),
  kGoals = storeIndex(RecordKind::Goal),
  kCanvases = storeIndex(RecordKind::Canvas),
  kCalendars = storeIndex(RecordKind::Calendar),
  kWeather = storeIndex(RecordKind::Weather),
  kChapters = storeIndex(RecordKind::Chapter),
  kTemplates = storeIndex(RecordKind::Template),
  // Comes right after the record kinds, which makes kLayoutCount one more than kStoredKindCount.
  // The enum's values double as array positions here and in the cache of positionsOf.
  kUsers = kStoredKindCount,
  kLayoutCount
};

template <std::size_t N>
Layout makeLayout(LayoutId id, const std::array<const char*, N>& names) {
  // Only for the record layouts: kUsers lies past the end of the record kinds, which is why the
  // profiles pass their table name directly.
  return makeLayout(kRecordKinds[id].table, names);
}

const Layout& layout(LayoutId id) {
  // Built on the first call and kept; C++ makes that first call thread-safe. The entries must
  // stand in the order of the LayoutId values, because the id is used as the index.
  static const std::array<Layout, kLayoutCount> layouts = {
      makeLayout(kEvents, ev::kNames),    makeLayout(kTasks, tk::kNames),
      makeLayout(kTags, tg::kNames),      makeLayout(kGoals, gl::kNames),
      makeLayout(kCanvases, cv::kNames),  makeLayout(kCalendars, cl::kNames),
      makeLayout(kWeather, wx::kNames),   makeLayout(kChapters, ch::kNames),
      makeLayout(kTemplates, tp::kNames), makeLayout("users", us::kNames),
  };
  return layouts[id];
}

// ---- shared encodings ----

// An epoch-millisecond value this far from the epoch is not a date.
constexpr qint64 kMaxEpochMs = 100'000'000LL * 86'400'000LL;

// The text the rule that does not repeat is written as; read without parsing.
const QString& noRecurrenceText() {
  // Dumped once, since recurrenceText hands it out for each rule that does not repeat and
  // decodeRecurrence compares against it.
  static const QString text = json::dump(Recurrence().toJson());
  return text;
}

// Writers store this text for an empty list and the decoders compare against it, so an empty list
// needs no JSON work either way.
const QString kEmptyList = QStringLiteral("[]");

[[noreturn]] void fail(const QString& message) { throw DatabaseError(message); }

SqlValue textList(const QStringList& list) {
  if (list.isEmpty()) return kEmptyList;
  return json::dump(json::fromTextList(list));
}

SqlValue jsonText(const Json& value) { return json::dump(value); }

SqlValue recurrenceText(const Recurrence& rule) {
  // The shortcut gives the same text a dump would, so the stored form does not depend on the path
  // taken.
  if (rule == Recurrence()) return noRecurrenceText();
  return jsonText(rule.toJson());
}

SqlValue ms(DateTime t) { return t.millisSinceEpoch(); }
// An absent date becomes NULL, not 0. The difference matters for columns read with directInstant,
// where 0 is a date of its own.
SqlValue optMs(const std::optional<DateTime>& t) {
  return t ? SqlValue(t->millisSinceEpoch()) : SqlValue();
}
// Widens to the 64-bit integer the database stores; an absent value becomes NULL.
template <typename I>
SqlValue optInt(const std::optional<I>& v) {
  return v ? SqlValue(qint64(*v)) : SqlValue();
}

// Fills five neighbouring slots from `owner` on, in the order of LF_SYNC_COLUMNS. For a tag
// owner_id is 6, so updated_at goes to 7, deleted to 8, dirty to 9 and server_seq to 10.
template <typename Record>
void putSync(std::vector<SqlValue>& v, std::size_t owner, const Record& r) {
  v[owner] = r.ownerId;
  v[owner + 1] = ms(r.updatedAt);
  v[owner + 2] = r.deleted;
  v[owner + 3] = r.dirty;
  v[owner + 4] = r.serverSeq;
}

// The values must be as many as the layout has columns and in its order; the writers ensure that
// by sizing their vector with kCount and filling it by column number.
SqlRow makeRow(LayoutId id, std::vector<SqlValue> values) {
  return SqlRow(layout(id).columns, std::move(values));
}

DateTime fromMs(qint64 value, const char* column) {
  // Both limits themselves are accepted. The column name is there for the message alone.
  if (value > kMaxEpochMs || value < -kMaxEpochMs) {
    fail(QStringLiteral("%1 holds %2, which is not a date").arg(QLatin1String(column)).arg(value));
  }
  return DateTime::fromMillisSinceEpoch(value);
}

// Reads a list of texts in the form the writers give it, `["a","b"]`, when
// every item is printable ASCII without escapes and nothing else is in the
// text. It answers nothing for anything else, which then goes to the JSON
// parser; what it does read, the parser reads the same.
std::optional<QStringList> readPlainTextList(std::string_view s, SharedTexts* shared) {
  // The length check comes first because a lone "[" would otherwise pass for its own closing
  // bracket further on.
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  const std::size_t end = s.size() - 1;
  QStringList out;
  std::size_t i = 1;
  if (i == end) return out;
  // In a text this function accepts, each item has exactly two quotes, so half their number is the
  // exact size.
  out.reserve(qsizetype(std::count(s.begin(), s.end(), '"') / 2));
  for (;;) {
    // Also catches a trailing comma: in ["a",] the position is then on the closing bracket, which
    // is not a quote. Reading there is in range because end is the last character.
    if (s[i] != '"') return std::nullopt;
    const std::size_t start = ++i;
    for (; i < end && s[i] != '"'; ++i) {
      const auto ch = static_cast<unsigned char>(s[i]);
      // Escapes and bytes outside printable ASCII are left to the parser. That makes the remaining
      // bytes the text itself, so they can be taken over as Latin-1 unchanged.
      if (ch < 0x20 || ch > 0x7e || ch == '\\') return std::nullopt;
    }
    // The item's closing quote is missing.
    if (i == end) return std::nullopt;
    const std::string_view item = s.substr(start, i - start);
    out.append(shared ? shared->text(item)
                      : QString::fromLatin1(item.data(), qsizetype(item.size())));
    // For ["a","b"] end is 8. The first item closes at 3, the comma is at 4 and the next quote at
    // 5; the second closes at 7, and stepping to 8 ends the list. A space after the comma fails
    // the quote test on the next round and goes to the parser.
    if (++i == end) return out;
    if (s[i] != ',') return std::nullopt;
    ++i;
  }
}

// Reads a list of reminders in the form the writer gives it,
// `[{"minutesBefore":10},{"minutesBefore":-5}]`, with whole minutes of at
// most nine digits. Anything else goes to the JSON parser, as for lists of
// texts.
std::optional<QList<Reminder>> readPlainReminders(std::string_view s) {
  constexpr std::string_view kOpen = R"({"minutesBefore":)";
  if (s.size() < 2 || s.front() != '[' || s.back() != ']') return std::nullopt;
  QList<Reminder> out;
  std::size_t i = 1;
  const std::size_t end = s.size() - 1;
  if (i == end) return out;
  for (;;) {
    // The key must follow exactly, without spaces or other keys. The prefix ends in a colon and
    // the text in a bracket, so after a match the position is at most end.
    if (s.substr(i, kOpen.size()) != kOpen) return std::nullopt;
    i += kOpen.size();
    const bool negative = i < end && s[i] == '-';
    if (negative) ++i;
    const std::size_t digitsStart = i;
    while (i < end && s[i] >= '0' && s[i] <= '9') ++i;
    const std::size_t digits = i - digitsStart;
    // Counted before summing: ten digits may not fit an int.
    if (digits == 0 || digits > 9) return std::nullopt;
    int minutes = 0;
    // Nine digits reach at most 999,999,999, which fits an int with either sign.
    for (std::size_t d = digitsStart; d < i; ++d) minutes = minutes * 10 + (s[d] - '0');
    // "01" and "-0" are left to the parser.
    if (s[digitsStart] == '0' && (digits > 1 || negative)) return std::nullopt;
    // A fraction such as 10.5 stops at the dot and is refused here, so the parser path decides how
    // to shorten it.
    if (i == end || s[i] != '}') return std::nullopt;
    // For [{"minutesBefore":-5}] the minus is at 18, the digit at 19 and the brace at 20. The item
    // becomes -5, and the step to 21 meets the end.
    out.append(Reminder{negative ? -minutes : minutes});
    if (++i == end) return out;
    if (s[i] != ',') return std::nullopt;
    ++i;
  }
}

// ---- reading one row ----

// A column's storage class, as the engine reports it.
enum class Stored { Null, Integer, Real, Text, Blob };

Stored storedOf(const SqlValue& v) {
  if (v.isNull()) return Stored::Null;
  if (v.isInteger()) return Stored::Integer;
  if (v.isReal()) return Stored::Real;
  if (v.isText()) return Stored::Text;
  // What is none of the other four counts as a blob, which the typed readers of Cells refuse.
  return Stored::Blob;
}

// Where a layout's columns sit among a query's columns (-1 when missing).
// Looked up once per distinct column list: every row of one query shares
// its list, which makes the comparison a pointer check.
const std::vector<int>& positionsOf(const QStringList& columns, LayoutId id) {
  struct Cache {
    QStringList key;
    std::vector<int> positions;
    bool filled = false;
  };
  // One cache per thread, so no lock is needed. It holds the last column list of each layout; a
  // different list overwrites the positions in place, so the returned reference describes the new
  // list from then on.
  thread_local std::array<Cache, kLayoutCount> caches;
  Cache& cache = caches[id];
  // The key holds on to the list it was made from, so the same data means
  // the same list; this Qt compares lists item by item even then.
  const bool same = cache.filled && cache.key.constData() == columns.constData() &&
                    cache.key.size() == columns.size();
  // The address is compared first and the names only when it differs. A list with equal names at
  // another address keeps the positions already found.
  if (!same && (!cache.filled || cache.key != columns)) {
    const Layout& l = layout(id);
    cache.positions.assign(l.names.size(), -1);
    for (std::size_t c = 0; c < l.names.size(); ++c) {
      // A column the query lacks stays at -1, which both value sources read as NULL.
      cache.positions[c] = int(columns.indexOf(QLatin1String(l.names[c])));
    }
    // The copy shares the list's data, so the address stays in use and cannot come to belong to
    // another list while this key exists.
    cache.key = columns;
    cache.filled = true;
  }
  return cache.positions;
}

// The values of a SqlRow by position.
class RowValues {
 public:
  // Keeps a reference, so the row must outlive this object; the readers build and use both within
  // one call.
  explicit RowValues(const SqlRow& row) : row_(row) {}
  const QStringList& columns() const { return row_.columns(); }

  const SqlValue& value(int at) const {
    // Gives a missing column something to refer to, as the function returns a reference and not a
    // value.
    static const SqlValue null;
    return at < 0 || std::size_t(at) >= row_.size() ? null : row_.values()[std::size_t(at)];
  }
  Stored stored(int at) const { return storedOf(value(at)); }
  // The typed getters do not check the type themselves; Cells asks for the stored class before it
  // calls them.
  qint64 integer(int at) const { return value(at).integer(); }
  double real(int at) const { return value(at).real(); }
  QString text(int at) const { return value(at).text(); }
  // A SqlRow has no pool of shared texts, so this is the plain read under the name Cells expects
  // from both sources.
  QString sharedText(int at) const { return text(at); }
  QStringList list(int at) const { return detail::decodeStringList(value(at)); }
  // Giving nothing sends Cells::reminders to the JSON decoder, which suits a row whose values are
  // already copied out.
  std::optional<QList<Reminder>> plainReminders(int) const { return std::nullopt; }
  Recurrence recurrence(int at) const { return detail::decodeRecurrence(value(at)); }

 private:
  const SqlRow& row_;
};

// The UTF-8 form of the rule that does not repeat, to compare stored bytes with.
const QByteArray& noRecurrenceUtf8() {
  static const QByteArray bytes = noRecurrenceText().toUtf8();
  return bytes;
}

// The current row of a running query, read where the engine keeps it: no
// copy of the row, and one conversion for each text a record keeps.
class QueryValues {
 public:
  // Describes one row only: it must be made anew after each step of the statement, because the
  // kept classes would otherwise belong to the row before. `shared` may be null, in which case
  // texts are not pooled.
  QueryValues(const SqliteStatement& query, SharedTexts* shared)
      : query_(query), stmt_(query.handle()), columns_(query.columnNames()), shared_(shared) {
    // -1 marks a column whose class has not been asked for yet.
    known_.fill(-1);
  }
  const QStringList& columns() const { return columns_; }

  SqlValue value(int at) const { return at < 0 ? SqlValue() : query_.column(at); }
  // Asked once per column and row: the readers ask for a column's class
  // before and while they read it.
  Stored stored(int at) const {
    if (at < 0) return Stored::Null;
    // Columns past the fixed array are asked for each time, which gives the same answer without
    // the saving.
    if (std::size_t(at) >= kKnownColumns) return storedNow(at);
    std::int8_t& known = known_[std::size_t(at)];
    if (known < 0) known = std::int8_t(storedNow(at));
    return Stored(known);
  }

 private:
  Stored storedNow(int at) const {
    switch (sqlite3_column_type(stmt_, at)) {
      case SQLITE_INTEGER:
        return Stored::Integer;
      case SQLITE_FLOAT:
        return Stored::Real;
      case SQLITE_TEXT:
        return Stored::Text;
      case SQLITE_BLOB:
        return Stored::Blob;
      default:
        return Stored::Null;
    }
  }

 public:
  // SQLite converts here instead of failing, so text that is no number would come back as 0.
  // Callers must have seen the class Integer first.
  qint64 integer(int at) const { return sqlite3_column_int64(stmt_, at); }
  double real(int at) const { return sqlite3_column_double(stmt_, at); }
  QString text(int at) const {
    const std::string_view bytes = utf8(at);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
  }
  // For texts that many rows repeat, so that equal bytes can share one text from the pool.
  QString sharedText(int at) const {
    if (!shared_) return text(at);
    return shared_->text(utf8(at));
  }
  QStringList list(int at) const {
    // Follows decodeStringList: a cell that is not text, or an empty text, is an empty list.
    if (stored(at) != Stored::Text) return {};
    const std::string_view bytes = utf8(at);
    if (bytes.empty()) return {};
    if (shared_) {
      // A list with the same bytes was read before, so it is handed out again without scanning it.
      if (const QStringList* seen = shared_->findList(bytes)) return *seen;
    }
    if (auto plain = readPlainTextList(bytes, shared_)) {
      // Only lists in the plain form are kept. One that needs the JSON parser is decoded again
      // each time it occurs.
      if (shared_) shared_->keepList(bytes, *plain);
      return std::move(*plain);
    }
    return detail::decodeStringList(value(at));
  }
  std::optional<QList<Reminder>> plainReminders(int at) const {
    // With no text here the caller goes on to decodeReminders, which then looks at the old lead
    // column.
    if (stored(at) != Stored::Text) return std::nullopt;
    return readPlainReminders(utf8(at));
  }
  Recurrence recurrence(int at) const {
    if (stored(at) != Stored::Text) return Recurrence();
    const std::string_view bytes = utf8(at);
    // Compares bytes where the engine holds them, so the common rule that does not repeat costs
    // neither a text conversion nor a parse.
    if (bytes.empty() || bytes == std::string_view(noRecurrenceUtf8())) return Recurrence();
    return detail::decodeRecurrence(value(at));
  }

 private:
  // Only for a column whose stored class is text.
  std::string_view utf8(int at) const {
    // The text is asked for before its length, so that the length belongs to the UTF-8 form. The
    // view points into SQLite's memory and ends with the next step or reset; what outlives the row
    // must be copied.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, at));
    return {data, std::size_t(sqlite3_column_bytes(stmt_, at))};
  }

  const SqliteStatement& query_;
  sqlite3_stmt* stmt_;
  const QStringList& columns_;
  SharedTexts* shared_;
  static constexpr std::size_t kKnownColumns = 64;
  // Mutable because stored() is const and fills it on demand. Each entry holds a Stored value or
  // -1.
  mutable std::array<std::int8_t, kKnownColumns> known_;
};

// A row's values by the layout's column numbers.
template <typename Values>
class Cells {
 public:
  // values_ must stay declared before positions_: members are set up in the order of declaration,
  // and the positions are looked up from the columns of values_.
  Cells(Values values, LayoutId id)
      : values_(std::move(values)),
        layout_(layout(id)),
        positions_(&positionsOf(values_.columns(), id)) {}

  // A const reference into a SqlRow, a value read from a query.
  using Value = decltype(std::declval<const Values&>().value(0));

  Value operator[](int column) const { return values_.value(at(column)); }
  const char* name(int column) const { return layout_.names[std::size_t(column)]; }

  QString id() const {
    // The one column without a fallback: a row with a NULL or numeric id fails whatever its table.
    if (stored(0) != Stored::Text)
      fail(QStringLiteral("a row of %1 has no text id").arg(QLatin1String(layout_.table)));
    return values_.text(at(0));
  }

  // NULL gives the fallback, which is a null text unless the caller names one; a stored empty text
  // stays empty.
  QString text(int c, const QString& fallback = {}) const {
    switch (stored(c)) {
      case Stored::Null:
        return fallback;
      case Stored::Text:
        return values_.text(at(c));
      default:
        mismatch(c, "text");
    }
  }
  std::optional<QString> optText(int c) const {
    if (stored(c) == Stored::Null) return std::nullopt;
    return text(c);
  }
  // The same for a text that many rows hold, such as the id of a record
  // that others point at.
  QString sharedText(int c, const QString& fallback = {}) const {
    // Only real text goes to the pool. The other classes are left to text(), which gives the
    // fallback or fails with the same message as an ordinary text column.
    if (stored(c) == Stored::Text) return values_.sharedText(at(c));
    return text(c, fallback);
  }
  std::optional<QString> optSharedText(int c) const {
    if (stored(c) == Stored::Null) return std::nullopt;
    return sharedText(c);
  }
  // A real is refused even when it has no fraction, so the two number classes are not mixed up
  // silently.
  qint64 integer(int c, qint64 fallback) const {
    const Stored s = stored(c);
    if (s == Stored::Null) return fallback;
    if (s != Stored::Integer) mismatch(c, "a whole number");
    return values_.integer(at(c));
  }
  std::optional<qint64> optInteger(int c) const {
    // Tested before integer() so that NULL stays apart from a stored 0, which matters for colours
    // and due minutes.
    if (stored(c) == Stored::Null) return std::nullopt;
    return integer(c, 0);
  }
  int minutes(int c, int fallback) const {
    const qint64 v = integer(c, fallback);
    // Checked in 64 bits before narrowing: 3,000,000,000 fails here instead of wrapping to a
    // negative number.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      fail(QStringLiteral("%1 holds %2, which is out of range").arg(QLatin1String(name(c))).arg(v));
    }
    return int(v);
  }
  std::optional<int> optMinutes(int c) const {
    if (stored(c) == Stored::Null) return std::nullopt;
    return minutes(c, 0);
  }
  // True only for exactly 1; NULL gives the fallback.
  bool flag(int c, bool fallback) const {
    if (stored(c) == Stored::Null) return fallback;
    return integer(c, 0) == 1;
  }
  double real(int c) const {
    switch (stored(c)) {
      case Stored::Null:
        return 0.0;
      case Stored::Real:
        return values_.real(at(c));
      // Whole numbers are accepted as well, so a coordinate stored as 2 reads as 2.0.
      case Stored::Integer:
        return double(values_.integer(at(c)));
      default:
        mismatch(c, "a number");
    }
  }
  std::optional<DateTime> instant(int c) const {
    const qint64 v = integer(c, 0);
    // NULL and 0 both mean no instant. Use directInstant for columns where 0 is a real date, such
    // as an event's start.
    if (v == 0) return std::nullopt;
    return fromMs(v, name(c));
  }
  // Task dates and the event start: 0 is an instant like any other.
  std::optional<DateTime> directInstant(int c) const {
    // optInteger keeps NULL and 0 apart, so 0 goes on to fromMs and becomes the epoch itself.
    const auto v = optInteger(c);
    if (!v) return std::nullopt;
    return fromMs(*v, name(c));
  }

  // Runs a decoder, naming the column in what it throws.
  template <typename F>
  auto named(int c, F&& read) const -> decltype(read()) {
    try {
      return read();
    } catch (const std::exception& e) {
      // Whatever the decoder threw becomes a DatabaseError with the column in front, for example
      // "reminders: a reminder is out of range".
      fail(QStringLiteral("%1: %2").arg(QLatin1String(name(c)), errorMessage(e)));
    }
  }
  template <typename F>
  auto decode(int c, F&& decoder) const -> decltype(decoder(std::declval<Value>())) {
    // Hands the decoder the whole cell without checking its class, so the decoder decides what to
    // do with NULL or a wrong type.
    return named(c, [&] { return decoder((*this)[c]); });
  }
  QStringList list(int c) const {
    return named(c, [&] { return values_.list(at(c)); });
  }
  Recurrence recurrence(int c) const {
    return named(c, [&] { return values_.recurrence(at(c)); });
  }
  QList<Reminder> reminders(int c, int legacyLead) const {
    return named(c, [&] {
      // The fast form is tried first. When it gives nothing, the decoder gets both cells, because
      // it falls back on the old lead if the reminders cell has no text.
      if (auto plain = values_.plainReminders(at(c))) return std::move(*plain);
      return detail::decodeReminders((*this)[c], (*this)[legacyLead]);
    });
  }

  // The five sync columns from `owner` on, and the share id where the
  // table has that column.
  SyncEntity::Init sync(int owner, int share = -1) const {
    // Depends on the five columns following each other from `owner`. A row without a dirty value
    // counts as changed, and one without an owner belongs to the default profile. A `share` of -1
    // means the table has no such column, which leaves the share id empty.
    return SyncEntity::Init{.ownerId = sharedText(owner, kDefaultProfileId),
                            .updatedAt = instant(owner + 1),
                            .deleted = flag(owner + 2, false),
                            .dirty = flag(owner + 3, true),
                            .serverSeq = integer(owner + 4, 0),
                            .shareId = share < 0 ? std::nullopt : optSharedText(share)};
  }

 private:
  int at(int column) const { return (*positions_)[std::size_t(column)]; }
  Stored stored(int column) const { return values_.stored(at(column)); }

  [[noreturn]] void mismatch(int c, const char* expected) const {
    fail(
        QStringLiteral("%1 holds %2 where %3 is expected")
            .arg(QLatin1String(name(c)), SqlValue((*this)[c]).describe(), QLatin1String(expected)));
  }

  Values values_;
  const Layout& layout_;
  // Points into the cache of the thread that built this object. It holds as long as that thread
  // does not look up the same layout with other column names, so these objects are meant for one
  // read and not for keeping.
  const std::vector<int>* positions_ = nullptr;
};

// A JSON array decoded from a column's text; anything else fails.
Json decodeArray(const QString& text) {
  Json decoded = json::parse(text);
  // Thrown without a column name; when the decoder runs inside Cells::named, the name is added
  // there.
  if (!decoded.is_array()) throw TypeError(QStringLiteral("not a JSON list"));
  return decoded;
}

// Reads a list whose loss is acceptable: any error gives an empty list, so the row around it still
// loads. One bad item drops the good ones too, because the partly filled list is abandoned with
// the exception.
template <typename T>
QList<T> decodeValuesOrNothing(const SqlValue& value) {
  if (!value.isText() || value.text().isEmpty()) return {};
  try {
    const Json list = decodeArray(value.text());
    QList<T> out;
    out.reserve(qsizetype(list.size()));
    for (const Json& item : list) out.append(T::fromJson(item));
    return out;
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

namespace detail {

// ---- column readers ----

std::optional<DateTime> readMs(const SqlValue& value) {
  if (value.isNull()) return std::nullopt;
  if (!value.isInteger())
    fail(QStringLiteral("%1 is not a whole number of milliseconds").arg(value.describe()));
  if (value.integer() == 0) return std::nullopt;
  // No column is known at this point, so the message speaks of the value.
  return fromMs(value.integer(), "the value");
}

QStringList decodeStringList(const SqlValue& value) {
  // The three cheap cases come before the parser. An empty text has to be among them, as it is not
  // valid JSON.
  if (!value.isText() || value.text().isEmpty() || value.text() == kEmptyList) return {};
  const Json list = decodeArray(value.text());
  QStringList out;
  out.reserve(qsizetype(list.size()));
  for (const Json& item : list) {
    if (!item.is_string()) throw TypeError(QStringLiteral("a list item is not text"));
    // Takes a reference to the text inside the JSON value, which saves one copy per item.
    out.append(json::toQString(item.get_ref<const std::string&>()));
  }
  return out;
}

Recurrence decodeRecurrence(const SqlValue& value) {
  // Rows without a rule, and those with the text recurrenceText writes for the default, need no
  // parsing.
  if (!value.isText() || value.text().isEmpty() || value.text() == noRecurrenceText()) {
    return Recurrence();
  }
  return Recurrence::fromJson(json::parse(value.text()));
}

QList<Reminder> decodeReminders(const SqlValue& reminders, const SqlValue& legacyLead) {
  if (reminders.isText() && !reminders.text().isEmpty()) {
    // An explicit empty list wins over the old lead column: the event has no reminders, whatever
    // notification_lead says.
    if (reminders.text() == kEmptyList) return {};
    const Json list = decodeArray(reminders.text());
    QList<Reminder> out;
    out.reserve(qsizetype(list.size()));
    for (const Json& item : list) {
      if (!item.is_object()) throw TypeError(QStringLiteral("a reminder is not a JSON map"));
      const qint64 minutes = json::truncatedInteger(item, "minutesBefore", 0);
      // The number is read in 64 bits and must be checked before it is narrowed to the int a
      // Reminder holds.
      if (minutes < std::numeric_limits<int>::min() || minutes > std::numeric_limits<int>::max()) {
        throw TypeError(QStringLiteral("a reminder is out of range"));
      }
      out.append(Reminder{int(minutes)});
    }
    return out;
  }
  if (!legacyLead.isNull() && !legacyLead.isInteger()) {
    throw TypeError(QStringLiteral("notification_lead holds %1").arg(legacyLead.describe()));
  }
  // Reached only when the reminders cell is not text or is empty. A NULL lead is passed on as 0.
  return Reminder::fromLegacyLead(legacyLead.isNull() ? 0 : legacyLead.integer());
}

// Does not throw on malformed JSON, so a template with damaged subtasks loads without them.
QList<TemplateSubtaskDef> decodeSubtaskDefs(const SqlValue& value) {
  return decodeValuesOrNothing<TemplateSubtaskDef>(value);
}

QList<TemplateCompanion> decodeCompanions(const SqlValue& value) {
  return decodeValuesOrNothing<TemplateCompanion>(value);
}

std::vector<std::optional<double>> decodeHourlyTemps(const SqlValue& value) {
  if (!value.isText() || value.text().isEmpty()) return {};
  const Json list = decodeArray(value.text());
  std::vector<std::optional<double>> out;
  out.reserve(list.size());
  for (const Json& item : list) {
    if (item.is_null()) {
      // An hour without a reading keeps its place: [1.5,null,3] gives three entries with the
      // middle one empty. Dropping it would move the later hours forward.
      out.emplace_back();
    } else if (item.is_number()) {
      out.emplace_back(item.get<double>());
    } else {
      throw TypeError(QStringLiteral("an hourly temperature is not a number"));
    }
  }
  return out;
}

// Works as for the temperatures, but accepts whole numbers only: [3,null] gives two entries, while
// [3.5] fails. A number above the signed 64-bit range, such as 9223372036854775808, is refused
// before the conversion could turn it negative.
std::vector<std::optional<qint64>> decodeHourlyCodes(const SqlValue& value) {
  if (!value.isText() || value.text().isEmpty()) return {};
  const Json list = decodeArray(value.text());
  std::vector<std::optional<qint64>> out;
  out.reserve(list.size());
  for (const Json& item : list) {
    if (item.is_null()) {
      out.emplace_back();
    } else if (item.is_number_integer() &&
               !(item.is_number_unsigned() &&
                 item.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))) {
      out.emplace_back(item.get<qint64>());
    } else {
      throw TypeError(QStringLiteral("an hourly weather code is not a whole number"));
    }
  }
  return out;
}

// ---- layouts ----

const QStringList& writtenColumns(RecordKind table) {
  // The cast holds because the record entries of LayoutId are defined as the storeIndex of their
  // kind.
  return *layout(LayoutId(storeIndex(table))).columns;
}
const std::string& insertStatement(RecordKind table) {
  return layout(LayoutId(storeIndex(table))).insert;
}
const std::string& insertOrReplaceStatement(RecordKind table) {
  return layout(LayoutId(storeIndex(table))).insertOrReplace;
}
const std::string& insertUserStatement() { return layout(kUsers).insert; }

QString weatherRowKey(const QString& ownerId, const QString& recordId) {
  // Joins the owner to the id so that two profiles can each hold a record with the same id: owner
  // p1 and record w7 give p1/w7. readWeather takes the owner off again.
  return ownerId % QLatin1Char('/') % recordId;
}

// ---- writers ----

SqlRow eventToRow(const Event& e) {
  using namespace ev;
  // Every slot starts as NULL and the vector has the layout's full length, so a column that is not
  // assigned below is written as NULL and not left out. The other writers start the same way.
  std::vector<SqlValue> v(kCount);
  v[id] = e.id;
  v[share_id] = e.shareId;
  v[name] = e.name;
  v[description] = QString();  // legacy column; the text lives in notes
  v[start] = ms(e.start);
  v[duration] = e.durationMinutes;
  v[is_hard] = e.isHard;
  v[task_ids] = textList(e.taskIds);
  v[series_id] = e.seriesId;
  v[recurrence] = recurrenceText(e.recurrence);
  v[notes] = e.notes;
  // Reminders are stored twice: as the single number of the old column and, below, as the full
  // list. The reader uses the list when it has text.
  v[notification_lead] = Reminder::toLegacyLead(e.reminders);
  Json reminderList = Json::array();
  for (const Reminder& r : e.reminders) reminderList.push_back(r.toJson());
  // An event without reminders stores "[]" and not NULL, which keeps the reader from falling back
  // on the old lead.
  v[reminders] = jsonText(reminderList);
  v[path_ids] = textList(e.pathIds);
  v[mode_id] = e.modeId;
  v[label_ids] = textList(e.labelIds);
  v[accountability_confirmed] = e.accountabilityConfirmed;
  v[calendar_id] = e.calendarId;
  v[location] = e.location;
  v[source_url] = e.sourceUrl;
  v[ghosted] = e.ghosted;
  v[batch_id] = e.batchId;
  v[batch_bound] = e.batchBound;
  putSync(v, owner_id, e);
  return makeRow(kEvents, std::move(v));
}

SqlRow taskToRow(const Task& t) {
  using namespace tk;
  std::vector<SqlValue> v(kCount);
  v[id] = t.id;
  v[share_id] = t.shareId;
  v[claimed_by] = textList(t.claimedBy);
  v[name] = t.name;
  v[description] = t.description;
  // Absent dates become NULL. A date at the epoch is stored as 0 and read back as a date, since
  // readTask uses directInstant for both.
  v[assigned_date] = optMs(t.assignedDate);
  v[due_date] = optMs(t.dueDate);
  v[due_minutes] = optInt(t.dueMinutes);
  v[estimated] = t.estimatedMinutes;
  v[is_completed] = t.isCompleted;
  v[archived] = t.archived;
  v[is_disposable] = t.isDisposable;
  // The column name differs from the field; readTask makes the same pairing, so change both
  // together.
  v[carry_forward] = t.toBacklog;
  v[to_next_day] = t.toNextDay;
  v[created_at] = ms(t.createdAt);
  v[event_ids] = textList(t.eventIds);
  v[dependency_ids] = textList(t.dependencyIds);
  v[tag_ids] = textList(t.tagIds);
  v[subtasks] = kEmptyList;  // legacy column; subtasks are rows of their own
  v[series_id] = t.seriesId;
  v[parent_id] = t.parentId;
  v[recurrence] = recurrenceText(t.recurrence);
  v[habit_id] = t.habitId;
  v[cue_anchor_event_id] = t.cueAnchorEventId;
  v[goal_id] = t.goalId;
  v[chapter_id] = t.chapterId;
  v[template_id] = t.templateId;
  v[batch_id] = t.batchId;
  v[batch_order] = t.batchOrder;
  v[batch_gap_before] = t.batchGapBefore;
  v[calendar_id] = t.calendarId;
  v[path_ids] = textList(t.pathIds);
  v[mode_id] = t.modeId;
  v[label_ids] = textList(t.labelIds);
  v[location] = t.location;
  putSync(v, owner_id, t);
  return makeRow(kTasks, std::move(v));
}

SqlRow tagToRow(const Tag& t) {
  using namespace tg;
  std::vector<SqlValue> v(kCount);
  v[id] = t.id;
  // Stored by name, so reordering the enum does not change the meaning of stored rows; renaming an
  // entry does.
  v[kind] = QString::fromLatin1(enumName(kTagKindNames, t.kind));
  v[name] = t.name;
  v[color_value] = optInt(t.colorValue);
  v[origin_goal_id] = t.originGoalId;
  v[created_at] = ms(t.createdAt);
  putSync(v, owner_id, t);
  return makeRow(kTags, std::move(v));
}

SqlRow goalToRow(const Goal& g) {
  using namespace gl;
  std::vector<SqlValue> v(kCount);
  v[id] = g.id;
  v[share_id] = g.shareId;
  v[canvas_id] = g.canvasId;
  v[name] = g.name;
  v[status] = QString::fromLatin1(enumName(kGoalStatusNames, g.status));
  v[accomplished] = g.accomplished;
  v[description] = g.description;
  v[assignee_uids] = textList(g.assigneeUids);
  v[link_target_id] = g.linkTargetId;
  v[dependency_ids] = textList(g.dependencyIds);
  v[habit_id] = g.habitId;
  v[x] = g.x;
  v[y] = g.y;
  v[due_date] = optMs(g.dueDate);
  v[path_ids] = textList(g.pathIds);
  v[mode_id] = g.modeId;
  v[label_ids] = textList(g.labelIds);
  v[created_at] = ms(g.createdAt);
  putSync(v, owner_id, g);
  return makeRow(kGoals, std::move(v));
}

SqlRow canvasToRow(const Canvas& c) {
  using namespace cv;
  std::vector<SqlValue> v(kCount);
  v[id] = c.id;
  v[name] = c.name;
  v[parent_goal_id] = c.parentGoalId;
  // Three states: NULL when nothing was chosen, otherwise the chosen true or false. Writing false
  // for an absent value would lose the first.
  v[delegated_override] = c.delegatedOverride ? SqlValue(*c.delegatedOverride) : SqlValue();
  v[is_template] = c.isTemplate;
  v[color_value] = optInt(c.colorValue);
  v[share_id] = c.shareId;
  v[created_at] = ms(c.createdAt);
  putSync(v, owner_id, c);
  return makeRow(kCanvases, std::move(v));
}

SqlRow calendarToRow(const Calendar& c) {
  using namespace cl;
  std::vector<SqlValue> v(kCount);
  v[id] = c.id;
  v[name] = c.name;
  v[file_name] = c.fileName;
  v[source_url] = c.sourceUrl;
  v[source_kind] = c.sourceKind;
  v[ghost_new_events] = c.ghostNewEvents;
  v[default_mode_id] = c.defaultModeId;
  v[last_fetched_at] = optMs(c.lastFetchedAt);
  v[enabled] = c.enabled;
  // The shortcut stores the same text as a dump of an empty array would.
  if (c.items.isEmpty()) {
    v[items] = kEmptyList;
  } else {
    Json list = Json::array();
    for (const CalendarItem& item : c.items) list.push_back(item.toJson());
    v[items] = jsonText(list);
  }
  v[created_at] = ms(c.createdAt);
  putSync(v, owner_id, c);
  return makeRow(kCalendars, std::move(v));
}

SqlRow weatherToRow(const WeatherRecord& w) {
  using namespace wx;
  std::vector<SqlValue> v(kCount);
  // The owner is part of the stored key, so the key changes with the owner. Anything that looks
  // for the row by id has to build it the same way.
  v[id] = weatherRowKey(w.ownerId, w.id);
  v[lat] = w.lat;
  v[lon] = w.lon;
  v[day] = w.day;
  Json temps = Json::array();
  // An hour without a value is written as null and not skipped, so the position in the list still
  // tells the hour when it is read back.
  for (const auto& t : w.tempsC) temps.push_back(t ? Json(*t) : Json(nullptr));
  v[temps_c] = jsonText(temps);
  Json codeList = Json::array();
  for (const auto& c : w.codes) codeList.push_back(c ? Json(*c) : Json(nullptr));
  v[codes] = jsonText(codeList);
  v[place_name] = w.placeName;
  v[created_at] = ms(w.createdAt);
  putSync(v, owner_id, w);
  return makeRow(kWeather, std::move(v));
}

SqlRow chapterToRow(const Chapter& c) {
  using namespace ch;
  std::vector<SqlValue> v(kCount);
  v[id] = c.id;
  v[share_id] = c.shareId;
  v[name] = c.name;
  v[note] = c.note;
  // Start and end are stored as ISO 8601 text, unlike the other dates, which are milliseconds;
  // readChapter parses them accordingly.
  v[start_date] = c.startDate.toIso8601();
  v[end_date] = c.endDate.toIso8601();
  v[goal_ids] = textList(c.goalIds);
  v[implied_goal_ids] = textList(c.impliedGoalIds);
  v[path_ids] = textList(c.pathIds);
  v[mode_id] = c.modeId;
  v[label_ids] = textList(c.labelIds);
  v[calendar_id] = c.calendarId;
  v[recurrence] = recurrenceText(c.recurrence);
  v[series_id] = c.seriesId;
  v[created_at] = ms(c.createdAt);
  putSync(v, owner_id, c);
  return makeRow(kChapters, std::move(v));
}

SqlRow templateToRow(const Template& t) {
  using namespace tp;
  std::vector<SqlValue> v(kCount);
  v[id] = t.id;
  v[share_id] = t.shareId;
  v[kind] = t.kind;
  v[name] = t.name;
  v[description] = t.description;
  v[estimated] = t.estimatedMinutes;
  v[mode_id] = t.modeId;
  v[label_ids] = textList(t.labelIds);
  v[path_ids] = textList(t.pathIds);
  v[goal_id] = t.goalId;
  v[location] = t.location;
  v[to_next_day] = t.toNextDay;
  v[is_disposable] = t.isDisposable;
  v[to_backlog] = t.toBacklog;
  // Both nested lists are written in full as JSON within the row, so replacing the row replaces
  // them as well.
  Json defs = Json::array();
  for (const TemplateSubtaskDef& d : t.subtasks) defs.push_back(d.toJson());
  v[subtasks] = jsonText(defs);
  Json companionList = Json::array();
  for (const TemplateCompanion& c : t.companions) companionList.push_back(c.toJson());
  v[companions] = jsonText(companionList);
  v[active] = t.active;
  v[show_stats] = t.showStats;
  v[quick_access] = t.quickAccess;
  v[quick_access_starts] = t.quickAccessStartsNow;
  v[created_at] = ms(t.createdAt);
  putSync(v, owner_id, t);
  return makeRow(kTemplates, std::move(v));
}

SqlRow userToRow(const AppUser& u) {
  using namespace us;
  // The avatar slot stays NULL unless the profile has one, and readUser turns that NULL back into
  // a null text.
  std::vector<SqlValue> v(kCount);
  v[id] = u.id;
  v[name] = u.name;
  // A profile read without an avatar keeps none.
  if (!u.avatarEmoji.isNull()) v[avatar_emoji] = u.avatarEmoji;
  v[created_at] = ms(u.createdAt);
  return makeRow(kUsers, std::move(v));
}

// ---- readers ----

template <typename Values>
std::shared_ptr<Event> readEvent(const Cells<Values>& c) {
  using namespace ev;
  QString rowId = c.id();
  // An event starting exactly at the epoch is valid, so 0 is accepted. Only a NULL or missing
  // start is refused on the next line.
  const auto startAt = c.directInstant(start);
  if (!startAt) fail(QStringLiteral("event %1 has no start").arg(rowId));
  // The id is moved in here, so it must not be used after this point; the error message above had
  // to come first.
  Event::Args a{
      .id = std::move(rowId),
      .name = c.text(name),
      .notes = c.text(notes),
      .start = *startAt,
      .durationMinutes = c.minutes(duration, 60),
      .taskIds = c.list(task_ids),
      .isHard = c.flag(is_hard, false),
      .recurrence = c.recurrence(recurrence),
      .seriesId = c.optSharedText(series_id),
      .reminders = c.reminders(reminders, notification_lead),
      .pathIds = c.list(path_ids),
      .modeId = c.optSharedText(mode_id),
      .labelIds = c.list(label_ids),
      .accountabilityConfirmed = c.flag(accountability_confirmed, false),
      .calendarId = c.optSharedText(calendar_id),
      .location = c.text(location),
      .sourceUrl = c.optText(source_url),
      .ghosted = c.flag(ghosted, false),
      .batchId = c.optSharedText(batch_id),
      .batchBound = c.flag(batch_bound, true),
  };
  return buildRecord<Event>(std::move(a), c.sync(owner_id, share_id));
}

template <typename Values>
std::shared_ptr<Task> readTask(const Cells<Values>& c) {
  using namespace tk;
  // Each column is read with the type its writer used, and the fallbacks stand in when a query
  // does not return it. A task without an estimate gets 60 minutes, and an absent created_at is
  // passed on as none.
  Task::Args a{
      .id = c.id(),
      .name = c.text(name),
      .description = c.text(description),
      .assignedDate = c.directInstant(assigned_date),
      .dueDate = c.directInstant(due_date),
      .dueMinutes = c.optMinutes(due_minutes),
      .estimatedMinutes = c.minutes(estimated, 60),
      .eventIds = c.list(event_ids),
      .dependencyIds = c.list(dependency_ids),
      .tagIds = c.list(tag_ids),
      .pathIds = c.list(path_ids),
      .modeId = c.optSharedText(mode_id),
      .labelIds = c.list(label_ids),
      .isCompleted = c.flag(is_completed, false),
      .archived = c.flag(archived, false),
      .isDisposable = c.flag(is_disposable, false),
      .toBacklog = c.flag(carry_forward, false),
      .toNextDay = c.flag(to_next_day, false),
      .recurrence = c.recurrence(recurrence),
      .seriesId = c.optSharedText(series_id),
      .parentId = c.optSharedText(parent_id),
      .createdAt = c.instant(created_at),
      .habitId = c.optSharedText(habit_id),
      .cueAnchorEventId = c.optSharedText(cue_anchor_event_id),
      .goalId = c.optSharedText(goal_id),
      .chapterId = c.optSharedText(chapter_id),
      .templateId = c.optSharedText(template_id),
      .batchId = c.optSharedText(batch_id),
      .batchOrder = c.minutes(batch_order, 0),
      .batchGapBefore = c.minutes(batch_gap_before, 0),
      .calendarId = c.optSharedText(calendar_id),
      .location = c.text(location),
      .claimedBy = c.list(claimed_by),
  };
  return buildRecord<Task>(std::move(a), c.sync(owner_id, share_id));
}

template <typename Values>
std::shared_ptr<Tag> readTag(const Cells<Values>& c) {
  using namespace tg;
  // The kind is passed on as an optional name, so NULL and a stored name both reach
  // tagKindFromName. The colour is read as optional so that a stored 0 does not turn into no
  // colour.
  Tag::Args a{.id = c.id(),
              .kind = tagKindFromName(c.optText(kind)),
              .name = c.text(name),
              .colorValue = c.optInteger(color_value),
              .originGoalId = c.optSharedText(origin_goal_id),
              .createdAt = c.instant(created_at)};
  return buildRecord<Tag>(std::move(a), c.sync(owner_id));
}

template <typename Values>
std::shared_ptr<Goal> readGoal(const Cells<Values>& c) {
  using namespace gl;
  Goal::Args a{.id = c.id(),
               .canvasId = c.sharedText(canvas_id),
               .name = c.text(name),
               .x = c.real(x),
               .y = c.real(y),
               .status = goalStatusFromName(c.optText(status)),
               .accomplished = c.flag(accomplished, false),
               .description = c.text(description),
               .assigneeUids = c.list(assignee_uids),
               .linkTargetId = c.optSharedText(link_target_id),
               .dependencyIds = c.list(dependency_ids),
               .habitId = c.optSharedText(habit_id),
               .dueDate = c.instant(due_date),
               .pathIds = c.list(path_ids),
               .modeId = c.optSharedText(mode_id),
               .labelIds = c.list(label_ids),
               .createdAt = c.instant(created_at)};
  return buildRecord<Goal>(std::move(a), c.sync(owner_id, share_id));
}

template <typename Values>
std::shared_ptr<Canvas> readCanvas(const Cells<Values>& c) {
  using namespace cv;
  std::optional<bool> delegated;
  // Any number but 0 counts as true here, unlike flag(), where only 1 does. NULL leaves the choice
  // open.
  if (const auto v = c.optInteger(delegated_override)) delegated = *v != 0;
  Canvas::Args a{.id = c.id(),
                 .name = c.text(name),
                 .parentGoalId = c.optSharedText(parent_goal_id),
                 .isTemplate = c.flag(is_template, false),
                 .delegatedOverride = delegated,
                 .colorValue = c.optInteger(color_value),
                 .createdAt = c.instant(created_at)};
  return buildRecord<Canvas>(std::move(a), c.sync(owner_id, share_id));
}

template <typename Values>
std::shared_ptr<Calendar> readCalendar(const Cells<Values>& c) {
  using namespace cl;
  Calendar::Args a{.id = c.id(),
                   .name = c.text(name),
                   .fileName = c.text(file_name),
                   .sourceUrl = c.text(source_url),
                   .sourceKind = c.sharedText(source_kind, QStringLiteral("ics")),
                   .lastFetchedAt = c.instant(last_fetched_at),
                   .enabled = c.flag(enabled, true),
                   .ghostNewEvents = c.flag(ghost_new_events, false),
                   .defaultModeId = c.optSharedText(default_mode_id),
                   .items = c.decode(items,
                                     [&](const SqlValue&) -> QList<CalendarItem> {
                                       // Reads through c.text and not the cell it was given, so a
                                       // number or blob in items fails; the other list columns
                                       // would take it as empty. NULL becomes an empty text and
                                       // gives no items.
                                       const QString text = c.text(items);
                                       if (text.isEmpty() || text == kEmptyList) return {};
                                       const Json list = decodeArray(text);
                                       QList<CalendarItem> out;
                                       out.reserve(qsizetype(list.size()));
                                       for (const Json& item : list) {
                                         // An item that cannot be read fails the whole calendar
                                         // row, with the column's name added by decode.
                                         out.append(CalendarItem::fromJson(item));
                                       }
                                       return out;
                                     }),
                   .createdAt = c.instant(created_at)};
  return buildRecord<Calendar>(std::move(a), c.sync(owner_id));
}

template <typename Values>
std::shared_ptr<WeatherRecord> readWeather(const Cells<Values>& c) {
  using namespace wx;
  // Read before the record is built because the owner is needed to take the stored key apart.
  SyncEntity::Init s = c.sync(owner_id);
  QString recordId = c.id();
  const QString prefix = s.ownerId + QLatin1Char('/');
  // With owner p1 the key p1/w7 becomes w7. A key without this prefix is kept as it stands, so a
  // row stored under its bare id still loads.
  if (recordId.startsWith(prefix)) recordId.remove(0, prefix.size());
  WeatherRecord::Args a{.id = std::move(recordId),
                        .day = c.text(day),
                        .lat = c.real(lat),
                        .lon = c.real(lon),
                        .tempsC = c.decode(temps_c, decodeHourlyTemps),
                        .codes = c.decode(codes, decodeHourlyCodes),
                        .placeName = c.text(place_name),
                        .createdAt = c.instant(created_at)};
  return buildRecord<WeatherRecord>(std::move(a), std::move(s));
}

template <typename Values>
std::shared_ptr<Chapter> readChapter(const Cells<Values>& c) {
  using namespace ch;
  // Unreadable dates fall back to the moment of loading.
  const auto date = [&](int column) {
    // NULL reads as an empty text here, so it goes through the same fallback as a text that is no
    // date. A cell of another type still fails in text().
    return DateTime::parseIso8601(c.text(column)).value_or(Clock::now());
  };
  Chapter::Args a{.id = c.id(),
                  .name = c.text(name),
                  .note = c.text(note),
                  .startDate = date(start_date),
                  .endDate = date(end_date),
                  .goalIds = c.list(goal_ids),
                  .impliedGoalIds = c.list(implied_goal_ids),
                  .pathIds = c.list(path_ids),
                  .modeId = c.optSharedText(mode_id),
                  .labelIds = c.list(label_ids),
                  .calendarId = c.optSharedText(calendar_id),
                  .recurrence = c.recurrence(recurrence),
                  .seriesId = c.optSharedText(series_id),
                  .createdAt = c.instant(created_at)};
  return buildRecord<Chapter>(std::move(a), c.sync(owner_id, share_id));
}

template <typename Values>
std::shared_ptr<Template> readTemplate(const Cells<Values>& c) {
  using namespace tp;
  // Subtasks and companions go through the decoders that swallow errors, so only the other columns
  // can make a template row fail. A template without an estimate gets 30 minutes, where a task
  // gets 60.
  Template::Args a{.id = c.id(),
                   .name = c.text(name),
                   .estimatedMinutes = c.minutes(estimated, 30),
                   .modeId = c.optSharedText(mode_id),
                   .labelIds = c.list(label_ids),
                   .pathIds = c.list(path_ids),
                   .goalId = c.optSharedText(goal_id),
                   .subtasks = decodeSubtaskDefs(c[subtasks]),
                   .active = c.flag(active, true),
                   .quickAccess = c.flag(quick_access, false),
                   .kind = c.sharedText(kind, QStringLiteral("task")),
                   .description = c.text(description),
                   .location = c.text(location),
                   .toNextDay = c.flag(to_next_day, false),
                   .isDisposable = c.flag(is_disposable, false),
                   .toBacklog = c.flag(to_backlog, false),
                   .companions = decodeCompanions(c[companions]),
                   .showStats = c.flag(show_stats, true),
                   .quickAccessStartsNow = c.flag(quick_access_starts, false),
                   .createdAt = c.instant(created_at)};
  return buildRecord<Template>(std::move(a), c.sync(owner_id, share_id));
}

template <typename Values>
std::shared_ptr<AppUser> readUser(const Cells<Values>& c) {
  using namespace us;
  QString rowId = c.id();
  QString userName = c.text(name);
  QString emoji = c.text(avatar_emoji);  // a null text for NULL
  // NULL or 0 gives no creation date, and the profile is built without one.
  const auto created = c.instant(created_at);
  return std::make_shared<AppUser>(std::move(rowId), std::move(userName), std::move(emoji),
                                   created);
}

// The readers over a SqlRow, and over the current row of a running query.
#define LF_READER(Type, reader, from, layoutId)                                              \
  std::shared_ptr<Type> from##FromRow(const SqlRow& row) {                                   \
    return reader(Cells(RowValues(row), layoutId));                                          \
  }                                                                                          \
  std::shared_ptr<Type> from##FromQuery(const SqliteStatement& query, SharedTexts* shared) { \
    return reader(Cells(QueryValues(query, shared), layoutId));                              \
  }
// Each line defines two functions: this one gives eventFromRow and eventFromQuery, which differ
// only in the source of values Cells is built on. The third argument is joined to the rest of the
// name, so even the keyword template works there and gives templateFromRow.
LF_READER(Event, readEvent, event, kEvents)
LF_READER(Task, readTask, task, kTasks)
LF_READER(Tag, readTag, tag, kTags)
LF_READER(Goal, readGoal, goal, kGoals)
LF_READER(Canvas, readCanvas, canvas, kCanvases)
LF_READER(Calendar, readCalendar, calendar, kCalendars)
LF_READER(WeatherRecord, readWeather, weather, kWeather)
LF_READER(Chapter, readChapter, chapter, kChapters)
LF_READER(Template, readTemplate, template, kTemplates)
LF_READER(AppUser, readUser, user, kUsers)
#undef LF_READER

}  // namespace detail
}  // namespace lumenfold
