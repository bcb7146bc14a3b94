/*
 * Reads and writes published links, orders them by time and checks the form of their ids. A
 * payload is read when present but not written back, so a link that went through toJson has lost
 * it.
 */
#include "models/published_template.h"

#include <QRegularExpression>
#include <algorithm>

namespace lumenfold {

namespace {

QString textOrEmpty(const Json& json, std::string_view key) {
  return json::text(json, key, QString());
}

}  // namespace

Json PublishedTemplate::toJson() const {
  Json out{{"id", id.toStdString()},
           {"ownerUid", ownerUid.toStdString()},
           {"authorName", authorName.toStdString()},
           {"kind", kind.toStdString()},
           {"name", name.toStdString()},
           {"sourceId", sourceId.toStdString()}};
  if (updatedAt) out["updatedAt"] = updatedAt->toUtc().toIso8601().toStdString();
  return out;
}

PublishedTemplate PublishedTemplate::fromJson(const Json& json) {
  if (!json.is_object()) throw TypeError(QStringLiteral("A published link must be a JSON map"));
  PublishedTemplate t;
  t.id = json::requiredId(json);
  t.ownerUid = textOrEmpty(json, "ownerUid");
  t.authorName = textOrEmpty(json, "authorName");
  t.kind = json::text(json, "kind", QStringLiteral("project"));
  t.name = textOrEmpty(json, "name");
  t.sourceId = textOrEmpty(json, "sourceId");
  t.payload = json::optText(json, "payload");
  // Text that does not parse leaves the time unset, and sortPublished then puts the link at the
  // end.
  if (const Json* at = json::find(json, "updatedAt"); at && at->is_string()) {
    if (const auto parsed = DateTime::parseIso8601(QString::fromStdString(at->get<std::string>()))) {
      t.updatedAt = parsed->toLocal();
    }
  }
  return t;
}

void sortPublished(std::vector<PublishedTemplate>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const PublishedTemplate& a, const PublishedTemplate& b) {
                     // Exactly one side having a time decides the order; with none on both sides
                     // the result is false, a tie that the stable sort leaves in the given order.
                     if (!a.updatedAt || !b.updatedAt) return a.updatedAt.has_value() && !b.updatedAt;
                     return *a.updatedAt > *b.updatedAt;
                   });
}

bool isPublishedId(const QString& id) {
  static const QRegularExpression uuid(QStringLiteral(
      "^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  // The length test is needed because $ also matches before a final newline, which would let 37
  // characters through.
  return id.size() == 36 && uuid.match(id).hasMatch();
}

}  // namespace lumenfold
