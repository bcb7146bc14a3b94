/*
 * Holds the shared steps of reading and writing the three kinds of exchange file. readText parses
 * the text and checks its format marker, entries and entryIds pull out the records and their ids,
 * and freshIds gives each file id a new one. The map functions then rewrite references inside
 * entries through such a map, dropping what it does not hold. Structural damage throws FormatError
 * for the whole document, while odd optional fields merely count as absent.
 */
#include "state/exchange/exchange_file.h"

#include "models/tag.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/tag_store.h"

namespace lumenfold::exchange {

namespace {

struct ReaderTexts {
  const char* badJson;
  const char* missingMarker;
};

ReaderTexts textsFor(ExchangeKind kind) {
  switch (kind) {
    case ExchangeKind::TaskList:
      return {"Not a valid .lumenlist file (bad JSON).",
              "Not a Lumenfold task-list file (missing format marker)."};
    case ExchangeKind::ProjectTree:
      return {"Not a valid .lumenproject file (bad JSON).",
              "Not a Lumenfold project file (missing format marker)."};
    case ExchangeKind::Template:
      return {"Not a valid .lumentask file (bad JSON).",
              "Not a Lumenfold template file (missing format marker)."};
  }
  return {};
}

const QString kProjectElsewhere = QStringLiteral(
    "This is a PROJECT template (.lumenproject) file — import it from the Projects sidebar "
    "instead.");
const QString kTemplateElsewhere = QStringLiteral(
    "This is a TASK template (.lumentask) file — import it on the Templates page instead.");
const QString kTaskListElsewhere = QStringLiteral(
    "This is a TASK LIST (.lumenlist) file — import it from Settings → Calendars instead.");

struct Marker {
  std::string_view format;
  ExchangeKind kind;
  const QString* refusal;
};

// The other kinds' markers in the order each reader tests them.
std::vector<Marker> foreignMarkers(ExchangeKind reader) {
  const Marker project{kProjectFormat, ExchangeKind::ProjectTree, &kProjectElsewhere};
  const Marker tpl{kTemplateFormat, ExchangeKind::Template, &kTemplateElsewhere};
  const Marker list{kTaskListFormat, ExchangeKind::TaskList, &kTaskListElsewhere};
  switch (reader) {
    case ExchangeKind::TaskList:
      return {project, tpl};
    case ExchangeKind::ProjectTree:
      return {tpl, list};
    case ExchangeKind::Template:
      return {project, list};
  }
  return {};
}

std::string_view ownMarker(ExchangeKind kind) {
  switch (kind) {
    case ExchangeKind::TaskList:
      return kTaskListFormat;
    case ExchangeKind::ProjectTree:
      return kProjectFormat;
    case ExchangeKind::Template:
      return kTemplateFormat;
  }
  return {};
}

}  // namespace

Json readText(const QString& text, ExchangeKind kind) {
  const ReaderTexts texts = textsFor(kind);
  Json document;
  try {
    document = json::parse(text);
  } catch (const FormatError&) {
    throw FormatError(QString::fromUtf8(texts.badJson));
  }
  if (document.is_object()) {
    const auto format = document.find("format");
    if (format != document.end() && format->is_string()) {
      const auto& marker = format->get_ref<const std::string&>();
      // Foreign markers are tested first so that the message can name the right screen: a
      // lumenfold-project document given to the Template reader gets kProjectElsewhere. An unknown
      // marker, no marker, or JSON that is not an object ends at the last throw.
      for (const Marker& m : foreignMarkers(kind)) {
        if (marker == m.format) throw FormatError(*m.refusal);
      }
      if (marker == ownMarker(kind)) return document;
    }
  }
  throw FormatError(QString::fromUtf8(texts.missingMarker));
}

QString writeText(const Json& document) { return json::dump(document, 2); }

std::vector<Json> entries(const Json& document, std::string_view key) {
  std::vector<Json> out;
  const Json* value = json::find(document, key);
  // A null value counts as absent. Array elements that are not objects are skipped, so [{}, 5, {}]
  // gives two entries.
  if (!value || value->is_null()) return out;
  if (!value->is_array()) refuseEntry();
  for (const Json& element : *value) {
    if (element.is_object()) out.push_back(element);
  }
  return out;
}

QStringList entryIds(const std::vector<Json>& list) {
  QStringList ids;
  QSet<QString> seen;
  for (const Json& entry : list) {
    const Json* id = json::find(entry, "id");
    if (!id || !id->is_string()) refuseEntry();
    const QString text = json::toQString(id->get<std::string>());
    if (seen.contains(text)) {
      throw FormatError(QStringLiteral("The file lists one record twice."));
    }
    seen.insert(text);
    ids.append(text);
  }
  return ids;
}

void refuseEntry() {
  throw FormatError(QStringLiteral("The file holds a record that cannot be read."));
}

// Unset optional values leave their key out instead of writing null. With withOrigin false, the
// goal is omitted even when the tag has one.
Json tagEntry(const Tag& tag, bool withOrigin) {
  Json entry = Json::object();
  entry["id"] = tag.id.toStdString();
  entry["kind"] = enumName(kTagKindNames, tag.kind);
  entry["name"] = tag.name.toStdString();
  if (tag.colorValue) entry["colorValue"] = *tag.colorValue;
  if (withOrigin && tag.originGoalId) entry["originGoalId"] = tag.originGoalId->toStdString();
  return entry;
}

// order and seen must travel together from call to call, since only seen is asked what order
// already holds. Gathering a, b, a leaves a, b.
void gatherId(QStringList& order, QSet<QString>& seen, const QString& id) {
  if (seen.contains(id)) return;
  seen.insert(id);
  order.append(id);
}

// Each call draws new ids, so the references of one import must all go through the same map.
IdMap freshIds(const QStringList& ids) {
  IdMap map;
  for (const QString& id : ids) map.insert(id, MutationTracker::newId());
  return map;
}

std::optional<QString> textAt(const Json& entry, std::string_view key) {
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_string()) return std::nullopt;
  return json::toQString(it->get<std::string>());
}

// Colours such as 0xFF5B6CF0, which is 4284181744, do not fit a signed 32-bit int. A number
// written with a fraction, like 1.0, counts as absent.
std::optional<qint64> colorOf(const Json& entry) {
  const auto it = entry.find("colorValue");
  if (it == entry.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

TagKind tagKindOf(const Json& entry) {
  const auto it = entry.find("kind");
  return it == entry.end() ? TagKind::Label : enumByName(kTagKindNames, *it, TagKind::Label);
}

QString trimmedName(const Json& entry) {
  return textAt(entry, "name").value_or(QString()).trimmed();
}

// With a mapped to x and nothing else in the map, the list ["a", "b", 7] becomes ["x"]. A missing
// list becomes an empty array.
Json mapIdList(const Json& entry, std::string_view key, const IdMap& map) {
  Json out = Json::array();
  const auto it = entry.find(key);
  if (it == entry.end() || !it->is_array()) return out;
  for (const Json& id : *it) {
    if (!id.is_string()) continue;
    const auto found = map.constFind(json::toQString(id.get<std::string>()));
    if (found != map.cend()) out.push_back(found->toStdString());
  }
  return out;
}

Json mapIdOrNull(const Json& entry, std::string_view key, const IdMap& map) {
  const std::optional<QString> id = textAt(entry, key);
  return id && map.contains(*id) ? Json(map.value(*id).toStdString()) : Json(nullptr);
}

// All three keys exist afterwards, even if the entry lacked them. Run it once per entry: a second
// pass would look up the new ids and drop those the map has no key for.
void mapTagFields(Json& entry, const IdMap& tagMap) {
  entry["pathIds"] = mapIdList(entry, "pathIds", tagMap);
  entry["labelIds"] = mapIdList(entry, "labelIds", tagMap);
  entry["modeId"] = mapIdOrNull(entry, "modeId", tagMap);
}

std::optional<TagDef> modeOrLabel(const Json& entry) {
  const std::optional<QString> id = textAt(entry, "id");
  const TagKind kind = tagKindOf(entry);
  const QString name = trimmedName(entry);
  if (!id || kind == TagKind::Path || name.isEmpty()) return std::nullopt;
  return TagDef{colorOf(entry), *id, kind, name};
}

std::shared_ptr<Tag> matchOrCreateTag(TagStore& tags, TagKind kind, const QString& name,
                                      const QString& ownerId, std::optional<qint64> color) {
  // A matching local tag is returned as it is, and the file's colour is ignored.
  if (auto local = tags.liveByName(kind, name)) return local;
  const std::optional<qint64> own =
      kind == TagKind::Mode ? std::optional(color.value_or(kDefaultModeColor)) : std::nullopt;
  return tags.create(kind, name, ownerId, own);
}

// ending holds ids already proved to reach an end, so shared ancestors are not walked again. With
// a→b and b→c, starting at a stops at c, which has no parent, and adds a and b. With a→b and b→a,
// the walk meets a again in chain and answers true; an id that is its own parent does too.
bool hasParentCycle(const QHash<QString, QString>& parentOf) {
  QSet<QString> ending;
  for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
    QSet<QString> chain;
    QString id = it.key();
    while (parentOf.contains(id) && !ending.contains(id)) {
      if (chain.contains(id)) return true;
      chain.insert(id);
      id = parentOf.value(id);
    }
    ending.unite(chain);
  }
  return false;
}

}  // namespace lumenfold::exchange
