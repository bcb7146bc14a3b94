#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include "util/random_id.h"

#if defined(__linux__)
#include <sys/wait.h>
#include <unistd.h>
#endif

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

#if defined(__linux__)
// A forked child must not hand out the ids its parent has yet to.
TEST(RandomUuidTest, ForkedChildDoesNotRepeatItsParent) {
  randomUuid();  // The pool is filled.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const QByteArray id = randomUuid().toLatin1();
    const ssize_t written = write(pipeEnds[1], id.constData(), std::size_t(id.size()));
    _exit(written == id.size() ? 0 : 1);
  }
  close(pipeEnds[1]);
  char buffer[64] = {};
  const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer - 1);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(read, 36);
  EXPECT_NE(QString::fromLatin1(buffer, 36), randomUuid());
}
#endif

}  // namespace
}  // namespace lumenfold
