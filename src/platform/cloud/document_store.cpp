/*
 * Edits one field inside a JSON document by walking a path of map keys. `SetIfPresent` only
 * follows what is there and leaves early, while the other kinds create missing maps on the way and
 * then act on the last key.
 */
#include "platform/cloud/document_store.h"

#include <algorithm>

namespace lumenfold {

void applyFieldChange(Json& document, const FieldChange& change) {
  if (change.path.isEmpty()) return;
  if (change.kind == FieldChange::Kind::SetIfPresent) {
    Json* field = &document;
    for (const QString& key : change.path) {
      if (!field->is_object()) return;
      const auto it = field->find(key.toStdString());
      if (it == field->end()) return;
      field = &*it;
    }
    *field = change.value;
    return;
  }
  Json* map = &document;
  for (qsizetype i = 0; i + 1 < change.path.size(); ++i) {
    if (!map->is_object()) *map = Json::object();
    map = &(*map)[change.path[i].toStdString()];
  }
  // Whatever stands in the way gives way to a map: setting a.b on {a: 5} leaves {a: {b: value}},
  // and deleting a.b there leaves {a: {}}.
  if (!map->is_object()) *map = Json::object();
  const std::string key = change.path.last().toStdString();
  switch (change.kind) {
    case FieldChange::Kind::Set:
    case FieldChange::Kind::SetIfPresent:
      (*map)[key] = change.value;
      break;
    case FieldChange::Kind::Delete:
      map->erase(key);
      break;
    case FieldChange::Kind::ArrayUnion: {
      Json& list = (*map)[key];
      if (!list.is_array()) list = Json::array();
      for (const Json& element : change.value) {
        // Tested against the growing list, so [1] with [2, 2] becomes [1, 2].
        if (std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
      }
      break;
    }
    case FieldChange::Kind::ArrayRemove: {
      Json& list = (*map)[key];
      if (!list.is_array()) list = Json::array();
      Json kept = Json::array();
      for (const Json& element : list) {
        // Each equal copy goes, not just the first.
        if (std::find(change.value.begin(), change.value.end(), element) == change.value.end()) {
          kept.push_back(element);
        }
      }
      list = std::move(kept);
      break;
    }
  }
}

}  // namespace lumenfold
