/*
 * Feeds malformed JSON to the readers of goals, canvases, tags, templates, calendars and weather
 * records, and checks which of two errors comes out. A table of cases drives one parameterised
 * test: each case carries its JSON text, the reader to call and the error expected. The plain
 * tests at the end cover the opposite side, numbers that are accepted although their JSON type
 * differs from the field's, and what they become when written again.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "models/calendar.h"
#include "models/canvas.h"
#include "models/goal.h"
#include "models/tag.h"
#include "models/template.h"
#include "models/weather_record.h"

using namespace lumenfold;

namespace {

// Type stands for TypeError, a value of the wrong JSON type, out of range or absent where
// required. Format stands for FormatError, a string that is present but does not parse as a date.
enum class Expected { Type, Format };

// The document is kept as text, not as a built Json value, so the parser decides how a literal
// such as 255.0 or 1e300 is typed, as it would for real input.
struct Refusal {
  const char* name;
  std::function<void(const Json&)> read;
  std::string json;
  Expected error;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as Refusal. Without it a failure would print the parameter in a far less readable form.
void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name << " " << r.json; }

template <typename T>
std::function<void(const Json&)> reader() {
  // The record is thrown away, since a refusal shows itself only as an exception. Hiding T behind
  // one function type lets six record kinds share a table.
  return [](const Json& json) { T::fromJson(json); };
}

// Builds the inside of a JSON array without brackets: ints(3) gives "0,1,2", and ints(0) gives an
// empty string.
std::string ints(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(i);
  return out;
}

// These readers are copied into the cases by refusals(). Globals in one source file are
// initialised from top to bottom, so keep them above anything that calls it during start-up.
const auto goal = reader<Goal>();
const auto canvas = reader<Canvas>();
const auto tag = reader<Tag>();
const auto tmpl = reader<Template>();
const auto calendar = reader<Calendar>();
const auto weather = reader<WeatherRecord>();

// A wrong type and a bad text in the same field give different errors: dueDate 20260301 is a Type
// case, "next week" a Format case. Whole floats such as 255.0 for a tag colour or 30.0 for an
// estimate are refused too, because the JSON type counts and not the value. An empty createdAt
// string is a Format case, not an absent date.
std::vector<Refusal> refusals() {
  // Names end up in the test names, so they must be unique and made of letters, digits or
  // underscores. Among the limits, 10000000000 exceeds a 32-bit int and 18446744073709551615
  // exceeds a signed 64-bit one. In WeatherBadCodePastTheDay, ints(24) fills indexes 0 to 23 and
  // the text sits at index 24, so entries beyond the day's hours are checked as well.
  return {
      {"GoalWithoutId", goal, R"({"name":"x"})", Expected::Type},
      {"GoalNumberId", goal, R"({"id":7})", Expected::Type},
      {"GoalNumberName", goal, R"({"id":"g","name":3})", Expected::Type},
      {"GoalTextX", goal, R"({"id":"g","x":"1"})", Expected::Type},
      {"GoalNumberStatus", goal, R"({"id":"g","status":1})", Expected::Type},
      {"GoalTextLabels", goal, R"({"id":"g","labelIds":"l1"})", Expected::Type},
      {"GoalNumberInList", goal, R"({"id":"g","assigneeUids":["u",1]})", Expected::Type},
      {"GoalBadDueDate", goal, R"({"id":"g","dueDate":"next week"})", Expected::Format},
      {"GoalBadCreatedAt", goal, R"({"id":"g","createdAt":"2026-13-01"})", Expected::Format},
      {"GoalNumberDueDate", goal, R"({"id":"g","dueDate":20260301})", Expected::Type},
      {"GoalBadSyncField", goal, R"({"id":"g","deleted":"no"})", Expected::Type},

      {"CanvasNullId", canvas, R"({"id":null})", Expected::Type},
      {"CanvasTextColour", canvas, R"({"id":"c","colorValue":"red"})", Expected::Type},
      {"CanvasNumberOverride", canvas, R"({"id":"c","delegatedOverride":1})", Expected::Type},
      {"CanvasTextTemplateFlag", canvas, R"({"id":"c","isTemplate":"yes"})", Expected::Type},
      // Past the 64-bit range a colour cannot be cut down to an integer.
      {"CanvasHugeFloatColour", canvas, R"({"id":"c","colorValue":1e300})", Expected::Type},
      {"CanvasBadCreatedAt", canvas, R"({"id":"c","createdAt":"yesterday"})", Expected::Format},

      {"TagListId", tag, R"({"id":["t"]})", Expected::Type},
      {"TagFloatColour", tag, R"({"id":"t","colorValue":1.5})", Expected::Type},
      {"TagWholeFloatColour", tag, R"({"id":"t","colorValue":255.0})", Expected::Type},
      {"TagHugeColour", tag, R"({"id":"t","colorValue":18446744073709551615})", Expected::Type},
      {"TagNumberKind", tag, R"({"id":"t","kind":2})", Expected::Type},
      {"TagBadCreatedAt", tag, R"({"id":"t","createdAt":""})", Expected::Format},

      {"TemplateWithoutId", tmpl, R"({"name":"x"})", Expected::Type},
      {"TemplateFloatEstimate", tmpl, R"({"id":"t","estimatedMinutes":30.5})", Expected::Type},
      {"TemplateWholeFloatEstimate", tmpl, R"({"id":"t","estimatedMinutes":30.0})", Expected::Type},
      {"TemplateHugeEstimate", tmpl, R"({"id":"t","estimatedMinutes":10000000000})",
       Expected::Type},
      {"TemplateSubtasksMap", tmpl, R"({"id":"t","subtasks":{"name":"x"}})", Expected::Type},
      {"TemplateSubtaskText", tmpl, R"({"id":"t","subtasks":["x"]})", Expected::Type},
      {"TemplateSubtaskNull", tmpl, R"({"id":"t","subtasks":[null]})", Expected::Type},
      {"TemplateSubtaskFloat", tmpl, R"({"id":"t","subtasks":[{"estimatedMinutes":1.5}]})",
       Expected::Type},
      {"TemplateCompanionNumber", tmpl, R"({"id":"t","companions":[5]})", Expected::Type},
      {"TemplateCompanionFloatGap", tmpl, R"({"id":"t","companions":[{"gapMinutes":2.5}]})",
       Expected::Type},
      {"TemplateCompanionTextBefore", tmpl,
       R"({"id":"t","companions":[{"templateId":"a","before":"yes"}]})", Expected::Type},
      {"TemplateTextActive", tmpl, R"({"id":"t","active":"true"})", Expected::Type},
      {"TemplateBadCreatedAt", tmpl, R"({"id":"t","createdAt":"01/03/2026"})", Expected::Format},

      {"CalendarNumberId", calendar, R"({"id":1})", Expected::Type},
      {"CalendarNumberFetch", calendar, R"({"id":"c","lastFetchedAt":5})", Expected::Type},
      {"CalendarTextEnabled", calendar, R"({"id":"c","enabled":"no"})", Expected::Type},
      {"CalendarItemsMap", calendar, R"({"id":"c","items":{}})", Expected::Type},
      {"CalendarItemText", calendar, R"({"id":"c","items":["x"]})", Expected::Type},
      {"CalendarItemWithoutEventId", calendar,
       R"({"id":"c","items":[{"uid":"u","start":"2026-03-07T10:00:00.000"}]})", Expected::Type},
      {"CalendarItemNullEventId", calendar,
       R"({"id":"c","items":[{"eventId":null,"start":"2026-03-07T10:00:00.000"}]})",
       Expected::Type},
      {"CalendarItemWithoutStart", calendar, R"({"id":"c","items":[{"eventId":"e"}]})",
       Expected::Type},
      {"CalendarItemBadStart", calendar, R"({"id":"c","items":[{"eventId":"e","start":"soon"}]})",
       Expected::Format},
      {"CalendarItemFloatDuration", calendar,
       R"({"id":"c","items":[{"eventId":"e","start":"2026-03-07","durationMinutes":1.5}]})",
       Expected::Type},
      {"CalendarBadCreatedAt", calendar, R"({"id":"c","createdAt":"later"})", Expected::Format},

      {"WeatherWithoutId", weather, R"({"day":"2024-03-05"})", Expected::Type},
      {"WeatherTextLat", weather, R"({"id":"w","lat":"52.4"})", Expected::Type},
      {"WeatherNumberDay", weather, R"({"id":"w","day":20240305})", Expected::Type},
      {"WeatherTextTemp", weather, R"({"id":"w","tempsC":[1.0,"warm"]})", Expected::Type},
      {"WeatherTempsMap", weather, R"({"id":"w","tempsC":{}})", Expected::Type},
      {"WeatherFloatCode", weather, R"({"id":"w","codes":[1,1.5]})", Expected::Type},
      {"WeatherBadCodePastTheDay", weather, R"({"id":"w","codes":[)" + ints(24) + R"(,"x"]})",
       Expected::Type},
      {"WeatherBadCreatedAt", weather, R"({"id":"w","createdAt":"noon"})", Expected::Format},
  };
}

class RecordReaderRefusalB : public ::testing::TestWithParam<Refusal> {};

}  // namespace

TEST_P(RecordReaderRefusalB, RaisesOurError) {
  const Refusal& r = GetParam();
  // Parsing happens outside EXPECT_THROW, so a typing slip in a case's JSON fails the test instead
  // of passing for a refusal by the reader.
  const Json json = Json::parse(r.json);
  if (r.error == Expected::Type) {
    EXPECT_THROW(r.read(json), TypeError);
  } else {
    EXPECT_THROW(r.read(json), FormatError);
  }
}

// The case name replaces the default numeric suffix, which lets a single case be picked with a
// test filter.
INSTANTIATE_TEST_SUITE_P(Records, RecordReaderRefusalB, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// A canvas accepts a float colour where a tag refuses one. The cut goes toward zero, so -1.7 gives
// -1 where rounding down would give -2.
TEST(RecordReadersB, ColourOfACanvasIsCutTowardZero) {
  const struct {
    const char* json;
    // 4294967295 is the largest unsigned 32-bit value and does not fit a signed 32-bit int, hence
    // the 64-bit type.
    qint64 colour;
  } cases[] = {
      {R"({"id":"c","colorValue":255.9})", 255},
      {R"({"id":"c","colorValue":-1.7})", -1},
      {R"({"id":"c","colorValue":4294967295})", 4294967295},
      {R"({"id":"c","colorValue":4294967295.5})", 4294967295},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto canvas = Canvas::fromJson(Json::parse(c.json));
    ASSERT_TRUE(canvas->colorValue);
    EXPECT_EQ(*canvas->colorValue, c.colour);
    // Once read, the colour is written as an integer, so the fraction does not survive a save.
    EXPECT_TRUE(canvas->toJson()["colorValue"].is_number_integer());
  }
}

TEST(RecordReadersB, WholeNumbersReadWhereFloatsAreHeld) {
  const auto goal = Goal::fromJson(Json::parse(R"({"id":"g","x":100,"y":-7})"));
  EXPECT_EQ(goal->x, 100.0);
  EXPECT_EQ(goal->y, -7.0);
  // The dump tells a float from an integer: an x read from 100 must be written as 100.0, which a
  // plain numeric comparison would not notice.
  EXPECT_EQ(goal->toJson()["x"].dump(), "100.0");

  // The null stands for an hour without a reading; it must not stop the 12 beside it from being
  // read as 12.0.
  const auto weather =
      WeatherRecord::fromJson(Json::parse(R"({"id":"w","lat":52,"lon":-4,"tempsC":[12,null]})"));
  EXPECT_EQ(weather->lat, 52.0);
  EXPECT_EQ(weather->lon, -4.0);
  EXPECT_EQ(weather->tempsC[0], 12.0);
  const Json written = weather->toJson();
  EXPECT_EQ(written["lat"].dump(), "52.0");
  EXPECT_EQ(written["tempsC"][0].dump(), "12.0");

  // The counterpart of TagWholeFloatColour: a tag takes the integer 255, though it refuses 255.0.
  const auto tag = Tag::fromJson(Json::parse(R"({"id":"t","colorValue":255})"));
  EXPECT_EQ(tag->colorValue, 255);
}
