#pragma once

#include <QString>

#include <memory>

#include "models/app_user.h"
#include "models/calendar.h"
#include "models/canvas.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "models/weather_record.h"
#include "util/date_time.h"

namespace lumenfold::test {

// Records with every field away from its default, instants to the
// millisecond, so a lost or swapped column shows in a round trip.
std::shared_ptr<Event> sampleEvent(const QString& id, const QString& owner = "u1");
std::shared_ptr<Task> sampleTask(const QString& id, const QString& owner = "u1");
std::shared_ptr<Tag> sampleTag(const QString& id, const QString& owner = "u1");
std::shared_ptr<Goal> sampleGoal(const QString& id, const QString& owner = "u1");
std::shared_ptr<Canvas> sampleCanvas(const QString& id, const QString& owner = "u1");
std::shared_ptr<Calendar> sampleCalendar(const QString& id, const QString& owner = "u1");
std::shared_ptr<WeatherRecord> sampleWeather(const QString& id, const QString& owner = "u1");
std::shared_ptr<Chapter> sampleChapter(const QString& id, const QString& owner = "u1");
std::shared_ptr<Template> sampleTemplate(const QString& id, const QString& owner = "u1");

// A fixed instant with milliseconds, `minutes` after a base moment.
DateTime sampleInstant(int minutes = 0);

}  // namespace lumenfold::test
