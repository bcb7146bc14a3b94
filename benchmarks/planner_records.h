/*
 * Fills a Core's stores with made-up records whose content follows from their index alone, so runs
 * can be compared. One run of ids, rec-0 upwards, is cut into consecutive ranges, one for each
 * kind of record, and links between records are computed from the bounds of those ranges. Callers
 * can therefore tell a record's kind from its number, as the save benchmarks do when they pick
 * tasks.
 */
#pragma once

#include <chrono>
#include <memory>

#include "state/core.h"

namespace lumenfold::bench {

constexpr int kRecords = 50000;

// Records lie seven minutes apart from 1 January 2024, 08:00, so index 10 falls at 09:10.
inline DateTime at(int i) { return DateTime::local(2024, 1, 1, 8) + std::chrono::minutes(i * 7); }

// Adds a mix of `size` records that resembles a long-used planner.
inline void fillPlanner(int size, Core& core) {
  // Each bound is the end of one kind and the start of the next. With 50,000 records the tasks
  // take 0 to 24,999, events end at 40,000, goals at 43,000, tags at 45,000, chapters at 47,000,
  // templates at 48,500, canvases at 49,500 and weather at 49,900. Multiplying before dividing
  // keeps the small shares from rounding to zero.
  const int tasksEnd = size / 2;
  const int eventsEnd = tasksEnd + size * 3 / 10;
  const int goalsEnd = eventsEnd + size * 6 / 100;
  const int tagsEnd = goalsEnd + size * 4 / 100;
  const int chaptersEnd = tagsEnd + size * 4 / 100;
  const int templatesEnd = chaptersEnd + size * 3 / 100;
  const int canvasesEnd = templatesEnd + size * 2 / 100;
  const int weatherEnd = canvasesEnd + size * 8 / 1000;
  for (int i = 0; i < size; ++i) {
    const QString id = QStringLiteral("rec-%1").arg(i);
    if (i < tasksEnd) {
      // Tasks share the first 1,000 events and the first 100 goals, so at full size 25 tasks name
      // each of those events. A size under 3,334 has fewer than 1,000 events, and some of these
      // ids would then land on other kinds.
      core.tasks.add(std::make_shared<Task>(
          Task::Args{.id = id,
                     .name = QStringLiteral("Task %1").arg(i),
                     .description = QStringLiteral("Some notes on the task"),
                     .assignedDate = at(i),
                     .estimatedMinutes = 30,
                     .eventIds = {QStringLiteral("rec-%1").arg(tasksEnd + i % 1000)},
                     .pathIds = {QStringLiteral("path-1")},
                     .modeId = QStringLiteral("mode-2"),
                     .labelIds = {QStringLiteral("label-3"), QStringLiteral("label-4")},
                     .goalId = QStringLiteral("rec-%1").arg(eventsEnd + i % 100)}));
    } else if (i < eventsEnd) {
      // The n-th event names the n-th task, which exists because there are fewer events than
      // tasks.
      core.events.add(std::make_shared<Event>(
          Event::Args{.id = id,
                      .name = QStringLiteral("Event %1").arg(i),
                      .notes = QStringLiteral("Agenda"),
                      .start = at(i),
                      .durationMinutes = 45,
                      .taskIds = {QStringLiteral("rec-%1").arg(i - tasksEnd)},
                      .reminders = QList<Reminder>{{10}},
                      .labelIds = {QStringLiteral("label-3")}}));
    } else if (i < goalsEnd) {
      core.goals.add(
          std::make_shared<Goal>(Goal::Args{.id = id,
                                            .canvasId = QStringLiteral("canvas"),
                                            .name = QStringLiteral("Goal %1").arg(i),
                                            .x = i % 40 * 10.0,
                                            .y = i % 25 * 12.0,
                                            .dependencyIds = {QStringLiteral("rec-1")}}));
    } else if (i < tagsEnd) {
      core.tags.add(std::make_shared<Tag>(
          Tag::Args{.id = id, .kind = TagKind::Label, .name = QStringLiteral("Tag %1").arg(i)}));
    } else if (i < chaptersEnd) {
      // 1,440 steps of seven minutes make 10,080 minutes, so a chapter spans seven days.
      core.chapters.add(
          std::make_shared<Chapter>(Chapter::Args{.id = id,
                                                  .name = QStringLiteral("Chapter %1").arg(i),
                                                  .note = QStringLiteral("note"),
                                                  .startDate = at(i),
                                                  .endDate = at(i + 1440)}));
    } else if (i < templatesEnd) {
      core.templates.add(std::make_shared<Template>(
          Template::Args{.id = id,
                         .name = QStringLiteral("Template %1").arg(i),
                         .subtasks = {TemplateSubtaskDef{QStringLiteral("Step"), {}, 5}}}));
    } else if (i < canvasesEnd) {
      core.canvases.add(
          std::make_shared<Canvas>(Canvas::Args{.id = id, .name = QStringLiteral("Project")}));
    } else if (i < weatherEnd) {
      // The round brackets give 24 equal entries; braces would give a list of two.
      core.weather.add(std::make_shared<WeatherRecord>(
          WeatherRecord::Args{.id = id,
                              .day = QStringLiteral("2024-01-01"),
                              .lat = 52.5,
                              .lon = 13.4,
                              .tempsC = std::vector<std::optional<double>>(24, 4.5),
                              .codes = std::vector<std::optional<qint64>>(24, 3)}));
    } else {
      // Calendars take whatever the rounded shares leave over, 100 records at full size.
      core.calendars.add(std::make_shared<Calendar>(
          Calendar::Args{.id = id, .name = QStringLiteral("Calendar %1").arg(i)}));
    }
  }
}

}  // namespace lumenfold::bench
