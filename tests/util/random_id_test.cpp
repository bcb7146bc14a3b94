#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include "util/random_id.h"

namespace lumenfold {
namespace {

// Ids are drawn from a pool refilled now and then: across several refills
// every id is a well-formed version 4 UUID, and none repeats.
TEST(RandomUuidTest, WellFormedAndDistinctAcrossRefills) {
  const QRegularExpression shape(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  QSet<QString> seen;
  for (int i = 0; i < 2000; ++i) {
    const QString id = randomUuid();
    ASSERT_TRUE(shape.match(id).hasMatch()) << id.toStdString();
    ASSERT_EQ(QUuid::fromString(id).version(), QUuid::Random);
    ASSERT_FALSE(seen.contains(id)) << "repeated after " << i;
    seen.insert(id);
  }
}

}  // namespace
}  // namespace lumenfold
