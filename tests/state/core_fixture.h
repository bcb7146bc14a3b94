#pragma once

#include "state/core.h"

namespace lumenfold::test {

// A core and short names for its parts, for fixtures built on it.
struct CoreFixture {
  explicit CoreFixture(CoreCallbacks callbacks = {}) : core(std::move(callbacks)) {}

  Core core;
  MutationTracker& tracker = core.tracker;
  EventStore& events = core.events;
  TaskStore& tasks = core.tasks;
  TagStore& tags = core.tags;
  GoalStore& goals = core.goals;
  CanvasStore& canvases = core.canvases;
  CalendarStore& calendars = core.calendars;
  WeatherStore& weather = core.weather;
  ChapterStore& chapters = core.chapters;
  TemplateStore& templates = core.templates;
  UndoService& undo = core.undo;
  UserStore& users = core.users;
};

}  // namespace lumenfold::test
