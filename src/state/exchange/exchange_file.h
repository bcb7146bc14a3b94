#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "models/tag.h"
#include "util/json.h"

namespace lumenfold {

class TagStore;

// The three kinds of exchange file: task lists, project trees and task
// templates share one envelope and refuse one another's files.
enum class ExchangeKind { TaskList, ProjectTree, Template };

namespace exchange {

inline constexpr std::string_view kTaskListFormat = "lumenfold-tasklist";
inline constexpr std::string_view kProjectFormat = "lumenfold-project";
inline constexpr std::string_view kTemplateFormat = "lumenfold-template";
inline constexpr int kVersion = 1;

// The colours a path tag is offered, in this order.
inline constexpr std::array<qint64, 16> kPathPalette = {
    0xFF5B6CF0, 0xFF3FB950, 0xFFE3B341, 0xFFEC6A5E, 0xFFB46CF0, 0xFF2AA5C7, 0xFFE0719C, 0xFF8A94A6,
    0xFFF2843C, 0xFF8FC93A, 0xFF3D9BF0, 0xFFD45CC4, 0xFFE25563, 0xFF2BC2C2, 0xFF9C7B53, 0xFF7E8CF0};
// A mode created without a colour of its own.
inline constexpr qint64 kDefaultModeColor = 0xFF5B6CF0;

// The sync and placement keys no exchange entry carries.
inline constexpr std::string_view kCommonKeys[] = {"ownerId",   "updatedAt", "deleted",
                                                   "serverSeq", "shareId",   "dirty"};

// Decodes a file's text for the reader of `kind`: the document, or a
// FormatError with the message the importing screen shows.
Json readText(const QString& text, ExchangeKind kind);
// The document as the files hold it: indented by two spaces.
QString writeText(const Json& document);

// The JSON objects of the array under `key`; none when the key is absent.
// Another value there refuses the document.
std::vector<Json> entries(const Json& document, std::string_view key);
template <typename Keys>
void stripKeys(Json& entry, const Keys& keys) {
  for (std::string_view key : keys) entry.erase(std::string(key));
}

// The text ids of `entries`, in order. An entry without a text id or an id
// given twice refuses the document, so one import never makes two records
// under one id.
QStringList entryIds(const std::vector<Json>& entries);

// A record reader's error turned into the refusal of the whole document.
[[noreturn]] void refuseEntry();

// Whether some id, following its parents, comes back to itself. A chain
// ends at an id without a parent, or at one outside the file.
bool hasParentCycle(const QHash<QString, QString>& parentOf);

// A tag entry: id, kind, name, then the colour and origin goal when set.
Json tagEntry(const Tag& tag, bool withOrigin);

// Appends `id` to `order` the first time it is met.
void gatherId(QStringList& order, QSet<QString>& seen, const QString& id);

// Old id to new id.
using IdMap = QHash<QString, QString>;
// A fresh version-4 UUID for each id.
IdMap freshIds(const QStringList& ids);

// Lenient reads of one entry key: another JSON type counts as absent.
std::optional<QString> textAt(const Json& entry, std::string_view key);
std::optional<qint64> colorOf(const Json& entry);
// A missing or unknown kind is a label.
TagKind tagKindOf(const Json& entry);
QString trimmedName(const Json& entry);

// The mapped text ids of a list; ids that do not map are dropped.
Json mapIdList(const Json& entry, std::string_view key, const IdMap& map);
// The mapping of a text reference, or null.
Json mapIdOrNull(const Json& entry, std::string_view key, const IdMap& map);
// pathIds, labelIds and modeId through the tag mapping.
void mapTagFields(Json& entry, const IdMap& tagMap);

// Every entry must read as a record before anything is created.
template <typename Record>
void checkReadable(const std::vector<Json>& list) {
  for (const Json& entry : list) {
    try {
      Record::fromJson(entry);
    } catch (const TypeError&) {
      refuseEntry();
    } catch (const FormatError&) {
      refuseEntry();
    }
  }
}

// A mode or label a document offers to bring in.
struct TagDef {
  std::optional<qint64> colorValue;
  QString id;
  TagKind kind = TagKind::Label;
  QString name;
};
// A tag entry with a text id, a kind other than path and a name that is
// not blank, with its name trimmed; none for any other entry.
std::optional<TagDef> modeOrLabel(const Json& entry);

// A mode or label of the document: the live local tag of that kind and
// name (ignoring case), else a new one; a new mode takes the entry's colour
// or the default one, a new label none.
std::shared_ptr<Tag> matchOrCreateTag(TagStore& tags, TagKind kind, const QString& name,
                                      const QString& ownerId, std::optional<qint64> color);

}  // namespace exchange
}  // namespace lumenfold
