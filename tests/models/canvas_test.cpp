/*
 * Checks the defaults of a canvas read from a bare map and the round trip of its optional override
 * flag.
 */
#include <gtest/gtest.h>

#include "models/canvas.h"

using namespace lumenfold;

TEST(Canvas, MapWithOnlyIdReadsARootProject) {
  // The missing createdAt is taken from this clock.
  FakeClock clock(DateTime::local(2026, 3, 7, 12));
  const auto canvas = Canvas::fromJson(Json{{"id", "c1"}});
  EXPECT_EQ(canvas->name, "");
  EXPECT_FALSE(canvas->parentGoalId);
  EXPECT_FALSE(canvas->delegatedOverride);
  EXPECT_FALSE(canvas->isTemplate);
  EXPECT_FALSE(canvas->colorValue);
  EXPECT_EQ(canvas->createdAt, DateTime::local(2026, 3, 7, 12));
  EXPECT_EQ(canvas->recordKind(), RecordKind::Canvas);
}

TEST(Canvas, DelegatedOverrideKeepsFalseApartFromUnset) {
  // There are three states to keep. Unset leaves the key out, while false is written explicitly.
  // Dropping false as if it were a default would turn it into unset on the next read.
  for (const std::optional<bool> value : {std::optional<bool>(), std::optional(false),
                                          std::optional(true)}) {
    const Canvas canvas({.id = "c", .name = "P", .delegatedOverride = value});
    const Json json = canvas.toJson();
    EXPECT_EQ(json.contains("delegatedOverride"), value.has_value());
    EXPECT_EQ(Canvas::fromJson(json)->delegatedOverride, value);
  }
}
