#pragma once

#include <QString>
#include <optional>

#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// One template published as a link: its cloud document without the server
// fields, and the payload only where a fetch or a publish carries it.
class PublishedTemplate {
 public:
  QString id;
  QString ownerUid;
  QString authorName;
  // "project" (a project-tree document) or "task" (a template document).
  QString kind = QStringLiteral("project");
  QString name;
  // The local canvas or template it was published from.
  QString sourceId;
  std::optional<QString> payload;
  std::optional<DateTime> updatedAt;

  // The cache form: never the payload; the time as UTC text when set.
  Json toJson() const;
  // A present value of another type than text fails the whole read
  // (TypeError); a time that is not ISO-8601 text reads as none.
  static PublishedTemplate fromJson(const Json& json);
};

// Newest first; those without a time after all others.
void sortPublished(std::vector<PublishedTemplate>& list);

// A published id as it is made: a UUID in its 36-character text form.
bool isPublishedId(const QString& id);

}  // namespace lumenfold
