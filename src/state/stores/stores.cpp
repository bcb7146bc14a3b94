/*
 * Builds, edits and looks up tags, goals, canvases and weather days on top of the generic record
 * store. A new record is filled in, filed in the store and then passed to the mutation tracker,
 * which the generic store does not do itself; an edit changes the held object in place and is
 * passed on the same way. A rename or weather merge that changes nothing is not passed on. Lookups
 * over live() leave tombstones out, which matters to the weather merge because a deleted day still
 * occupies its id.
 */
#include <cmath>

#include "state/base/mutation_tracker.h"
#include "state/stores/canvas_store.h"
#include "state/stores/goal_store.h"
#include "state/stores/tag_store.h"
#include "state/stores/weather_store.h"

namespace lumenfold {

namespace {

// Trims the name; a blank one or the current one changes nothing.
template <typename R>
void renameRecord(MutationTracker& tracker, const std::shared_ptr<R>& record,
                  const QString& name) {
  const QString trimmed = name.trimmed();
  // The comparison is case-sensitive, so "work" to "Work" counts as a change, while " work " for
  // "work" does not.
  if (trimmed.isEmpty() || trimmed == record->name) return;
  record->name = trimmed;
  tracker.touch({record});
}

// One decimal, half away from zero, never negative zero.
double roundToTenth(double v) {
  // 2.25 becomes 22.5, then 23, then 2.3. For -0.04 the rounding gives -0.0, which equals 0.0 and
  // so is replaced by plain zero below.
  const double r = std::round(v * 10.0) / 10.0;
  return r == 0.0 ? 0.0 : r;
}

}  // namespace

std::shared_ptr<Tag> TagStore::create(TagKind kind, const QString& name, const QString& ownerId,
                                      std::optional<qint64> colorValue,
                                      std::optional<QString> originGoalId) {
  auto tag = std::make_shared<Tag>(Tag::Args{.id = MutationTracker::newId(),
                                             .kind = kind,
                                             .name = name.trimmed(),
                                             .colorValue = colorValue,
                                             .originGoalId = std::move(originGoalId),
                                             .sync = {.ownerId = ownerId}});
  // add needs an id the store does not hold, hence the fresh one above; it also marks the tag
  // unsaved.
  add(tag);
  tracker().touch({tag});
  return tag;
}

std::vector<std::shared_ptr<Tag>> TagStore::ofKind(TagKind kind) const {
  // The answer is a separate list of shared pointers in live order, so the store may change while
  // a caller walks it.
  std::vector<std::shared_ptr<Tag>> out;
  for (const auto& t : live()) {
    if (t->kind == kind) out.push_back(t);
  }
  return out;
}

std::shared_ptr<Tag> TagStore::liveByName(TagKind kind, const QString& name) const {
  const QString wanted = name.toLower();
  // When several live tags of the kind share the name, the first in live order is returned.
  for (const auto& t : live()) {
    if (t->kind == kind && t->name.toLower() == wanted) return t;
  }
  return nullptr;
}

void TagStore::setColor(const std::shared_ptr<Tag>& tag, qint64 colorValue) {
  // Returning before the touch leaves a label neither changed nor reported.
  if (tag->kind == TagKind::Label) return;
  tag->colorValue = colorValue;
  tracker().touch({tag});
}

void TagStore::rename(const std::shared_ptr<Tag>& tag, const QString& name) {
  renameRecord(tracker(), tag, name);
}

std::shared_ptr<Goal> GoalStore::create(const QString& canvasId, const QString& ownerId,
                                        const std::optional<QString>& shareId, double x,
                                        double y) {
  auto goal = std::make_shared<Goal>(Goal::Args{.id = MutationTracker::newId(),
                                                .canvasId = canvasId,
                                                .name = QStringLiteral("New goal"),
                                                .x = x,
                                                .y = y,
                                                .sync = {.ownerId = ownerId}});
  // Set before add, because add shows the goal to the undo service, which should see it with its
  // share.
  goal->shareId = shareId;
  add(goal);
  tracker().touch({goal});
  return goal;
}

void GoalStore::rename(const std::shared_ptr<Goal>& goal, const QString& name) {
  renameRecord(tracker(), goal, name);
}

void GoalStore::move(const std::shared_ptr<Goal>& goal, double x, double y) {
  // Unlike a rename, a move is not compared with the old position: each call touches the goal.
  goal->x = x;
  goal->y = y;
  tracker().touch({goal});
}

std::shared_ptr<Canvas> CanvasStore::create(const QString& name, bool isTemplate,
                                            const QString& ownerId,
                                            const std::optional<QString>& parentGoalId,
                                            const std::optional<QString>& shareId) {
  QString finalName = name.trimmed();
  // Counts the live canvases before this one joins them, templates included: with two, the name is
  // "Project 3".
  if (finalName.isEmpty()) finalName = QStringLiteral("Project %1").arg(live().size() + 1);
  auto canvas = std::make_shared<Canvas>(Canvas::Args{.id = MutationTracker::newId(),
                                                      .name = finalName,
                                                      .parentGoalId = parentGoalId,
                                                      .isTemplate = isTemplate,
                                                      .sync = {.ownerId = ownerId}});
  canvas->shareId = shareId;
  add(canvas);
  tracker().touch({canvas});
  return canvas;
}

void CanvasStore::rename(const std::shared_ptr<Canvas>& canvas, const QString& name) {
  renameRecord(tracker(), canvas, name);
}

std::shared_ptr<WeatherRecord> WeatherStore::forDay(DateTime date, double lat, double lon) const {
  // byId answers live records only, so a deleted day reads as missing here although its id is
  // still in the index.
  return byId(WeatherRecord::idFor(date, lat, lon));
}

std::vector<std::shared_ptr<WeatherRecord>> WeatherStore::onDay(DateTime date) const {
  // Uses the same key that mergeDay stores in `day`; the place is not compared, so one date can
  // give several records.
  const QString key = WeatherRecord::dayKey(date);
  std::vector<std::shared_ptr<WeatherRecord>> out;
  for (const auto& w : live()) {
    if (w->day == key) out.push_back(w);
  }
  return out;
}

std::shared_ptr<WeatherRecord> WeatherStore::mergeDay(
    const std::vector<std::optional<qint64>>& codes, DateTime date, const QString& ownerId,
    const std::vector<std::optional<double>>& temps, double lat, double lon) {
  if (auto existing = forDay(date, lat, lon)) {
    if (existing->mergeHours(temps, codes)) tracker().touch({existing});
    return existing;
  }
  auto record = std::make_shared<WeatherRecord>(
      WeatherRecord::Args{.id = WeatherRecord::idFor(date, lat, lon),
                          .day = WeatherRecord::dayKey(date),
                          .lat = roundToTenth(lat),
                          .lon = roundToTenth(lon),
                          .sync = {.ownerId = ownerId}});
  // The hours go in before the record is filed, so the store reports it to undo with its values.
  // The result is ignored because a new record is touched in either case.
  record->mergeHours(temps, codes);
  // A tombstone of this day and place (deleted on another device) takes
  // the new values, so the index never holds two records under one id.
  if (anyById(record->id)) {
    // put copies the values into the object already held and returns that one. Without the
    // reassignment, the touch and the caller would get an object the store does not own.
    record = put(record);
  } else {
    add(record);
  }
  tracker().touch({record});
  return record;
}

}  // namespace lumenfold
