/*
 * Writes a template together with its companions as one document, and builds new templates from
 * such a document. encode lists the host first, adds the companions it can find and the modes and
 * labels they use. instantiate settles which entry is the host, strips and checks all entries,
 * maps ids and tags, and rewrites the host's companion links to the new ids. The host must be
 * known before the stripping, because only its entry keeps companions.
 */
#include "state/exchange/template_codec.h"

#include <chrono>

#include "models/tag.h"
#include "models/template.h"
#include "state/base/mutation_tracker.h"
#include "state/stores/tag_store.h"
#include "state/stores/template_store.h"
#include "state/exchange/exchange_file.h"

namespace lumenfold {

namespace {

// Goal links, paths and the quick-access choices stay with their planner.
constexpr std::string_view kTemplateOnlyKeys[] = {"goalId", "quickAccess", "quickAccessStartsNow",
                                                  "pathIds"};

// Dropping companions from all but the host keeps the document one level deep: a companion's own
// companions are not carried.
void sanitize(Json& entry, bool isHost) {
  exchange::stripKeys(entry, exchange::kCommonKeys);
  exchange::stripKeys(entry, kTemplateOnlyKeys);
  if (!isHost) entry.erase("companions");
}

}  // namespace

TemplateCodec::TemplateCodec(TemplateStore& templates, TagStore& tags, MutationTracker& tracker,
                             std::function<QString()> currentUid)
    : templates_(templates), tags_(tags), tracker_(tracker), currentUid_(std::move(currentUid)) {}

QString TemplateCodec::exportText(const Template& host) const {
  return exchange::writeText(encode(host));
}

Json TemplateCodec::encode(const Template& host) const {
  std::vector<const Template*> listed{&host};
  for (const TemplateCompanion& companion : host.companions) {
    const auto t = templates_.byId(companion.templateId);
    // Companions that cannot be found are left out, and a host that names itself is not listed a
    // second time.
    if (t && t->id != host.id) listed.push_back(t.get());
  }
  QStringList order;
  QSet<QString> seen;
  for (const Template* t : listed) {
    for (const QString& id : t->labelIds) exchange::gatherId(order, seen, id);
    if (t->modeId) exchange::gatherId(order, seen, *t->modeId);
  }
  Json tags = Json::array();
  for (const QString& id : order) {
    const auto tag = tags_.anyById(id);
    // Path tags are not written, in step with pathIds being stripped from the entries.
    if (tag && !tag->deleted && tag->kind != TagKind::Path) {
      tags.push_back(exchange::tagEntry(*tag, false));
    }
  }
  Json entries = Json::array();
  for (const Template* t : listed) {
    Json entry = t->toJson();
    sanitize(entry, t->id == host.id);
    entries.push_back(std::move(entry));
  }

  Json document = Json::object();
  document["format"] = std::string(exchange::kTemplateFormat);
  document["version"] = exchange::kVersion;
  document["name"] = host.name.toStdString();
  document["hostId"] = host.id.toStdString();
  document["templates"] = std::move(entries);
  document["tags"] = std::move(tags);
  return document;
}

TemplateCodec::TemplatePtr TemplateCodec::importText(const QString& text) {
  return instantiate(exchange::readText(text, ExchangeKind::Template));
}

TemplateCodec::TemplatePtr TemplateCodec::instantiate(const Json& document) {
  const std::vector<Json> entries = exchange::entries(document, "templates");
  if (entries.empty()) throw FormatError(QStringLiteral("The document contains no template."));
  const QStringList ids = exchange::entryIds(entries);
  const auto hostMarked = exchange::textAt(document, "hostId");
  // Without a usable hostId the first entry is the host, which is also where encode puts it. The
  // list cannot be empty here, as an empty one was refused above.
  const QString hostId = hostMarked && ids.contains(*hostMarked) ? *hostMarked : ids.first();
  std::vector<Json> prepared;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Json entry = entries[i];
    sanitize(entry, ids[i] == hostId);
    prepared.push_back(std::move(entry));
  }
  // Checks the stripped entries before any tag is created or template added.
  exchange::checkReadable<Template>(prepared);

  const QString owner = currentUid_();
  const exchange::IdMap idMap = exchange::freshIds(ids);
  exchange::IdMap tagMap;
  for (const Json& entry : exchange::entries(document, "tags")) {
    const auto def = exchange::modeOrLabel(entry);
    if (!def) continue;
    // Unlike a task list, a template may bring new tags: one without a local match is created for
    // the current owner.
    tagMap.insert(
        def->id,
        exchange::matchOrCreateTag(tags_, def->kind, def->name, owner, def->colorValue)->id);
  }

  const DateTime now = Clock::now();
  TouchList added;
  TemplatePtr host;
  for (std::size_t i = 0; i < prepared.size(); ++i) {
    Json entry = prepared[i];
    const bool isHost = ids[i] == hostId;
    entry["id"] = idMap.value(ids[i]).toStdString();
    entry["modeId"] = exchange::mapIdOrNull(entry, "modeId", tagMap);
    entry["labelIds"] = exchange::mapIdList(entry, "labelIds", tagMap);
    if (isHost) {
      Json companions = Json::array();
      // A companion whose template is not in the document is dropped; the others keep their
      // remaining fields and only change the id. With links to a and x, and only a in the
      // document, one link is left, pointing at the new id of a.
      for (const Json& companion : exchange::entries(entry, "companions")) {
        const auto target = exchange::textAt(companion, "templateId");
        if (!target || !idMap.contains(*target)) continue;
        Json kept = companion;
        kept["templateId"] = idMap.value(*target).toStdString();
        companions.push_back(std::move(kept));
      }
      entry["companions"] = std::move(companions);
    }
    // Companions stay off the list of active templates.
    entry["active"] = isHost;
    auto t = Template::fromJson(entry);
    // Steps of one millisecond keep the document's order when sorted by creation time: three
    // templates get now, now + 1 ms and now + 2 ms.
    t->createdAt = now + std::chrono::milliseconds(i);
    // Set after fromJson, so the current user owns the copy whatever the entry held.
    t->ownerId = owner;
    templates_.add(t);
    added.push_back(t);
    if (isHost) host = t;
  }
  // Reports host and companions in one call, after all of them are in the store.
  tracker_.touch(added);
  return host;
}

}  // namespace lumenfold
