#include "util/ics/ics_parse.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/day_minutes.h"

namespace lumenfold {

namespace {

// The reader works on the raw bytes and decodes UTF-8 only for the fields it
// keeps: a feed of thousands of events never becomes one big QString, and a
// fold inside a multi-byte character joins up before anything is decoded.
using Bytes = std::string_view;

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

Bytes trim(Bytes s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `word` is upper case.
bool equalsIgnoringCase(Bytes s, Bytes word) {
  if (s.size() != word.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (upper(s[i]) != word[i]) return false;
  }
  return true;
}

bool startsWithIgnoringCase(Bytes s, Bytes prefix) {
  return s.size() >= prefix.size() && equalsIgnoringCase(s.substr(0, prefix.size()), prefix);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(Bytes s) { return std::all_of(s.begin(), s.end(), isDigit); }

int digitsValue(Bytes s) {
  int n = 0;
  for (const char c : s) n = n * 10 + (c - '0');
  return n;
}

QString decode(Bytes s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// ---- Properties -------------------------------------------------------------

// The properties an event is made from; everything else is passed over.
enum Key {
  kDtStart,
  kDtEnd,
  kDuration,
  kSummary,
  kDescription,
  kLocation,
  kUrl,
  kUid,
  kCategories,
  kMode,
  kKeyCount
};

int keyOf(Bytes name) {
  switch (name.size()) {
    case 3:
      if (equalsIgnoringCase(name, "UID")) return kUid;
      if (equalsIgnoringCase(name, "URL")) return kUrl;
      break;
    case 5:
      if (equalsIgnoringCase(name, "DTEND")) return kDtEnd;
      break;
    case 7:
      if (equalsIgnoringCase(name, "DTSTART")) return kDtStart;
      if (equalsIgnoringCase(name, "SUMMARY")) return kSummary;
      break;
    case 8:
      if (equalsIgnoringCase(name, "DURATION")) return kDuration;
      if (equalsIgnoringCase(name, "LOCATION")) return kLocation;
      break;
    case 10:
      if (equalsIgnoringCase(name, "CATEGORIES")) return kCategories;
      break;
    case 11:
      if (equalsIgnoringCase(name, "DESCRIPTION")) return kDescription;
      break;
    case 16:
      if (equalsIgnoringCase(name, "X-LUMENFOLD-MODE")) return kMode;
      break;
    default:
      break;
  }
  return -1;
}

// One stored property. The strings keep their capacity from block to block,
// so a long feed allocates for them only while they grow.
struct Prop {
  bool present = false;
  std::string value;       // everything after the first unquoted colon, untrimmed
  bool dateValue = false;  // VALUE=DATE
  bool hasTzid = false;
  std::string tzid;
};

// ---- Dates ------------------------------------------------------------------

// Only names shaped like IANA zone ids are looked up: a TZID comes from the
// feed, and a segment such as ".." would climb out of the zone folder.
bool looksLikeZoneId(Bytes id) {
  if (id.empty() || id.size() > 64) return false;
  bool segmentStart = true;
  for (const char c : id) {
    if (c == '/') {
      if (segmentStart) return false;
      segmentStart = true;
      continue;
    }
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (segmentStart && !letter) return false;
    if (!letter && !isDigit(c) && c != '_' && c != '-' && c != '+' && c != '.') return false;
    segmentStart = false;
  }
  return !segmentStart;
}

// Whether the database holds a zone file of this name, links included; the
// zone lookup reads its named zones from this folder. The lookup alone is no
// test: it takes a name without a file ("Eastern", "UTC+11", "ABC-1") as UTC
// or as a POSIX rule, while for a feed it is a zone we do not know, read as
// floating time.
bool isZoneFile(Bytes id) {
  const QString path = QStringLiteral("/usr/share/zoneinfo/") + decode(id);
  if (!QFileInfo(path).isFile()) return false;  // follows links; not a folder
  QFile file(path);
  // The folder also holds tables and notes that are no zone.
  return file.open(QIODevice::ReadOnly) && file.read(4) == "TZif";
}

// The zones one call has looked up; feeds name only a few.
class ZoneCache {
 public:
  const QTimeZone* find(Bytes id) {
    for (const auto& [name, zone] : zones_) {
      if (name == id) return zone ? &*zone : nullptr;
    }
    std::optional<QTimeZone> zone;
    if (looksLikeZoneId(id) && isZoneFile(id)) {
      QTimeZone candidate(QByteArray(id.data(), static_cast<qsizetype>(id.size())));
      if (candidate.isValid()) zone = std::move(candidate);
    }
    zones_.emplace_back(std::string(id), std::move(zone));
    const auto& stored = zones_.back().second;
    return stored ? &*stored : nullptr;
  }

 private:
  std::vector<std::pair<std::string, std::optional<QTimeZone>>> zones_;
};

struct ParsedDate {
  DateTime at;
  CalendarDay day;  // for all-day values
  bool allDay = false;
};

// Years that four digits can write back; the writer leaves out any other.
bool isWritableYear(int year) { return year >= 1 && year <= 9999; }

std::optional<DateTime> wallClockIn(const QTimeZone& zone, const DateTimeFields& f) {
  const QDateTime at(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second), zone);
  if (!at.isValid()) return std::nullopt;
  return DateTime::fromMillisSinceEpoch(at.toMSecsSinceEpoch());
}

std::optional<ParsedDate> parseDate(const Prop& p, ZoneCache& zones) {
  const Bytes v = trim(p.value);
  const bool isDate = p.dateValue || (v.size() == 8 && v.find('T') == Bytes::npos);
  if (v.size() < 8 || !allDigits(v.substr(0, 8))) return std::nullopt;
  const int y = digitsValue(v.substr(0, 4));
  const int mo = digitsValue(v.substr(4, 2));
  const int d = digitsValue(v.substr(6, 2));
  if (isDate) {
    ParsedDate out;
    out.day = CalendarDay::fromDayNumber(CalendarDay(y, mo, d).toDayNumber());
    if (!isWritableYear(out.day.year())) return std::nullopt;
    out.at = out.day.toLocalMidnight();
    out.allDay = true;
    return out;
  }
  int h = 0, mi = 0, s = 0;
  size_t next = 8;
  if (v.size() >= 15 && v[8] == 'T' && allDigits(v.substr(9, 6))) {
    h = digitsValue(v.substr(9, 2));
    mi = digitsValue(v.substr(11, 2));
    s = digitsValue(v.substr(13, 2));
    next = 15;
  }
  // Out-of-range fields roll over (month 13 is the next January) before the
  // year is checked.
  const DateTime wall = DateTime::utc(y, mo, d, h, mi, s);
  const DateTimeFields fields = wall.fields();
  if (!isWritableYear(fields.year)) return std::nullopt;
  ParsedDate out;
  if (next < v.size() && v[next] == 'Z') {
    out.at = wall.toLocal();
    return out;
  }
  if (p.hasTzid) {
    if (const QTimeZone* zone = zones.find(p.tzid)) {
      if (const auto at = wallClockIn(*zone, fields)) {
        out.at = *at;
        return out;
      }
    }
  }
  out.at = DateTime::local(y, mo, d, h, mi, s);
  return out;
}

// ---- Durations --------------------------------------------------------------

class DurationReader {
 public:
  explicit DurationReader(Bytes s) : s_(s) {}

  // Minutes of [+-]P[nW][nD][T[nH][nM][nS]], sign ignored; none when the
  // text has another shape.
  std::optional<std::int64_t> read() {
    if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
    if (i_ >= s_.size() || s_[i_] != 'P') return std::nullopt;
    ++i_;
    const std::int64_t weeks = part('W');
    const std::int64_t days = part('D');
    std::int64_t hours = 0, minutes = 0, seconds = 0;
    if (i_ < s_.size() && s_[i_] == 'T') {
      ++i_;
      hours = part('H');
      minutes = part('M');
      seconds = part('S');
    }
    if (i_ != s_.size()) return std::nullopt;
    return weeks * 10080 + days * kMinutesPerDay + hours * 60 + minutes + seconds / 60;
  }

 private:
  // Digits followed by `unit`, or 0 (consuming nothing) when they are not
  // there. Values are capped so the sum cannot overflow.
  std::int64_t part(char unit) {
    size_t j = i_;
    std::int64_t n = 0;
    while (j < s_.size() && isDigit(s_[j])) {
      n = std::min<std::int64_t>(n * 10 + (s_[j] - '0'), kCap);
      ++j;
    }
    if (j == i_ || j >= s_.size() || s_[j] != unit) return 0;
    i_ = j + 1;
    return n;
  }

  static constexpr std::int64_t kCap = std::int64_t{1} << 40;
  Bytes s_;
  size_t i_ = 0;
};

// ---- Text -------------------------------------------------------------------

void appendUnescaped(Bytes s, std::string& out) {
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      const char n = s[i + 1];
      if (n == 'n' || n == 'N') {
        out += '\n';
        ++i;
        continue;
      }
      if (n == ',' || n == ';' || n == '\\') {
        out += n;
        ++i;
        continue;
      }
    }
    out += c;
  }
}

QString decodeUnescaped(Bytes s, std::string& scratch) {
  if (std::memchr(s.data(), '\\', s.size()) == nullptr) return decode(s);
  scratch.clear();
  appendUnescaped(s, scratch);
  return decode(scratch);
}

QStringList splitCategories(Bytes raw, std::string& piece, std::string& scratch) {
  QStringList out;
  auto finish = [&] {
    QString category = decodeUnescaped(piece, scratch).trimmed();
    if (!category.isEmpty()) out.append(std::move(category));
    piece.clear();
  };
  piece.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\\') {
      piece += c;
      if (i + 1 < raw.size()) piece += raw[++i];
    } else if (c == ',') {
      finish();
    } else {
      piece += c;
    }
  }
  finish();
  return out;
}

// ---- Blocks -----------------------------------------------------------------

class Reader {
 public:
  QList<IcsEvent> run(Bytes text) {
    // Logical lines: physical lines split at CR LF, CR or LF; empty ones are
    // skipped; one starting with a space or tab continues the line before.
    const char* p = text.data();
    const char* const end = p + text.size();
    Bytes current;
    bool haveCurrent = false;
    bool folded = false;
    while (p < end) {
      const size_t rest = static_cast<size_t>(end - p);
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', rest));
      const char* stop = lf ? lf : end;
      const char* cr =
          static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
      const char* lineEnd = cr ? cr : stop;
      const char* next;
      if (cr) {
        next = (cr + 1 < end && cr[1] == '\n') ? cr + 2 : cr + 1;
      } else {
        next = lf ? lf + 1 : end;
      }
      const Bytes physical(p, static_cast<size_t>(lineEnd - p));
      p = next;
      if (physical.empty()) continue;
      if (haveCurrent && (physical.front() == ' ' || physical.front() == '\t')) {
        if (!folded) {
          fold_.assign(current);
          folded = true;
        }
        fold_.append(physical.substr(1));
        continue;
      }
      if (haveCurrent) line(folded ? Bytes(fold_) : current);
      current = physical;
      haveCurrent = true;
      folded = false;
    }
    if (haveCurrent) line(folded ? Bytes(fold_) : current);
    return std::move(events_);
  }

 private:
  void line(Bytes l) {
    if (equalsIgnoringCase(l, "BEGIN:VEVENT")) {
      for (Prop& prop : props_) prop.present = false;
      inBlock_ = true;
      nestedDepth_ = 0;
      return;
    }
    if (equalsIgnoringCase(l, "END:VEVENT")) {
      if (inBlock_) {
        if (auto event = eventFrom()) events_.append(std::move(*event));
      }
      inBlock_ = false;
      // An alarm left open inside the event ends with it, rather than
      // swallowing the rest of the feed while waiting for its END line.
      nestedDepth_ = 0;
      return;
    }
    if (!inBlock_) return;
    if (nestedDepth_ > 0) {
      if (startsWithIgnoringCase(l, "BEGIN:") && equalsIgnoringCase(l.substr(6), nestedName_)) {
        ++nestedDepth_;
      } else if (startsWithIgnoringCase(l, "END:") &&
                 equalsIgnoringCase(l.substr(4), nestedName_)) {
        --nestedDepth_;
      }
      return;
    }
    if (startsWithIgnoringCase(l, "BEGIN:") && l.size() > 6) {
      nestedName_.clear();
      for (const char c : l.substr(6)) nestedName_ += upper(c);
      nestedDepth_ = 1;
      return;
    }
    property(l);
  }

  void property(Bytes l) {
    // The name runs to the first semicolon or colon outside double quotes.
    bool quoted = false;
    size_t i = 0;
    for (; i < l.size(); ++i) {
      const char c = l[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && (c == ';' || c == ':')) {
        break;
      }
    }
    if (i == l.size()) return;
    const int key = keyOf(trim(l.substr(0, i)));
    if (key < 0) return;

    bool dateValue = false;
    std::optional<Bytes> tzid;
    size_t colon = i;
    if (l[i] == ';') {
      size_t pieceStart = i + 1;
      quoted = false;
      for (size_t j = i + 1;; ++j) {
        if (j == l.size()) return;  // no colon outside quotes: unreadable
        const char c = l[j];
        if (c == '"') {
          quoted = !quoted;
          continue;
        }
        if (quoted || (c != ';' && c != ':')) continue;
        parameter(l.substr(pieceStart, j - pieceStart), dateValue, tzid);
        if (c == ':') {
          colon = j;
          break;
        }
        pieceStart = j + 1;
      }
    }
    Prop& prop = props_[static_cast<size_t>(key)];
    prop.present = true;
    prop.value.assign(l.substr(colon + 1));
    prop.dateValue = dateValue;
    prop.hasTzid = tzid.has_value();
    if (tzid) prop.tzid.assign(*tzid);
  }

  static void parameter(Bytes piece, bool& dateValue, std::optional<Bytes>& tzid) {
    const size_t eq = piece.find('=');
    if (eq == Bytes::npos || eq == 0) return;
    const Bytes name = trim(piece.substr(0, eq));
    Bytes value = trim(piece.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (equalsIgnoringCase(name, "VALUE")) {
      dateValue = equalsIgnoringCase(value, "DATE");
    } else if (equalsIgnoringCase(name, "TZID")) {
      tzid = value;
    }
  }

  const Prop* get(Key key) const {
    const Prop& p = props_[key];
    return p.present ? &p : nullptr;
  }

  QString text(Key key) {
    const Prop* p = get(key);
    return p ? decodeUnescaped(p->value, scratch_) : QString();
  }

  std::optional<IcsEvent> eventFrom() {
    const Prop* startProp = get(kDtStart);
    if (!startProp) return std::nullopt;
    const auto start = parseDate(*startProp, zones_);
    if (!start) return std::nullopt;

    const std::int64_t fallback = start->allDay ? kMinutesPerDay : 60;
    std::int64_t minutes = fallback;
    if (const Prop* endProp = get(kDtEnd)) {
      if (const auto end = parseDate(*endProp, zones_)) {
        if (start->allDay && end->allDay) {
          minutes = std::int64_t{allDaySpanDays(start->day, end->day)} * kMinutesPerDay;
        } else {
          minutes = (end->at.microsSinceEpoch() - start->at.microsSinceEpoch()) / 60'000'000;
        }
      }
    } else if (const Prop* duration = get(kDuration)) {
      minutes = DurationReader(trim(duration->value)).read().value_or(fallback);
    }
    if (minutes <= 0) minutes = fallback;

    IcsEvent e;
    if (const Prop* uid = get(kUid)) e.id = decode(uid->value).trimmed();
    e.name = text(kSummary).trimmed();
    e.description = text(kDescription);
    e.start = start->at;
    e.durationMinutes = static_cast<int>(std::min<std::int64_t>(minutes, INT_MAX));
    e.allDay = start->allDay;
    if (const Prop* categories = get(kCategories)) {
      e.categories = splitCategories(categories->value, piece_, scratch_);
    }
    if (get(kMode)) {
      QString mode = text(kMode).trimmed();
      if (!mode.isEmpty()) e.mode = std::move(mode);
    }
    if (const Prop* url = get(kUrl)) {
      QString link = decode(url->value).trimmed();
      if (!link.isEmpty()) e.url = std::move(link);
    }
    e.location = text(kLocation).trimmed();
    return e;
  }

  std::array<Prop, kKeyCount> props_;
  bool inBlock_ = false;
  std::string nestedName_;  // upper case
  int nestedDepth_ = 0;
  ZoneCache zones_;
  std::string fold_;
  std::string scratch_;
  std::string piece_;
  QList<IcsEvent> events_;
};

}  // namespace

QList<IcsEvent> parseIcs(QByteArrayView utf8) {
  return Reader().run(Bytes(utf8.data(), static_cast<size_t>(utf8.size())));
}

QList<IcsEvent> parseIcs(const QString& text) { return parseIcs(QByteArrayView(text.toUtf8())); }

}  // namespace lumenfold
