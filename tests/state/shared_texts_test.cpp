/*
 * Checks a table that hands out one shared string for equal bytes and keeps lists under their
 * exact JSON text. The first test compares data pointers as well as contents; the second looks
 * lists up by texts that differ in spacing, order or length.
 */
#include "state/database/shared_texts.h"

#include <gtest/gtest.h>

using namespace lumenfold;

namespace {

TEST(SharedTexts, TheSameBytesGiveOneSharedText) {
  SharedTexts shared;
  const QString first = shared.text("label-3");
  EXPECT_EQ(first, "label-3");
  // Equal pointers show that both strings use one buffer, which equal contents would not. Since
  // first stays in scope, that buffer cannot be freed and its address reused.
  EXPECT_EQ(shared.text("label-3").constData(), first.constData());
  EXPECT_EQ(shared.text("label-4"), "label-4");
  EXPECT_EQ(shared.text("label-"), "label-");
  // The length is passed explicitly because a view made from the plain literal would end at the
  // zero byte.
  EXPECT_EQ(shared.text(std::string_view("a\0b", 3)), QString::fromUtf8("a\0b", 3));

  // Enough distinct texts to make the table grow several times.
  for (int i = 0; i < 5000; ++i) shared.text(QStringLiteral("id-%1").arg(i).toStdString());
  for (int i = 0; i < 5000; i += 499) {
    EXPECT_EQ(shared.text(QStringLiteral("id-%1").arg(i).toStdString()),
              QStringLiteral("id-%1").arg(i));
  }
  EXPECT_EQ(shared.text("label-3").constData(), first.constData());

  // Empty and non-ASCII texts are made as QString::fromUtf8 makes them.
  const QString empty = shared.text(std::string_view("", 0));
  EXPECT_TRUE(empty.isEmpty());
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(shared.text("\xc3\xa9t\xc3\xa9"), QStringLiteral("été"));
  EXPECT_EQ(shared.text("\xff"), QString::fromUtf8("\xff"));
}

TEST(SharedTexts, AListIsFoundOnlyByExactlyItsPlainForm) {
  SharedTexts shared;
  EXPECT_EQ(shared.findList("[]"), nullptr);
  shared.keepList(R"(["a","b"])", {"a", "b"});
  shared.keepList(R"(["a,b"])", {"a,b"});
  shared.keepList(R"([""])", {""});
  shared.keepList("[]", {});
  ASSERT_NE(shared.findList(R"(["a","b"])"), nullptr);
  EXPECT_EQ(*shared.findList(R"(["a","b"])"), QStringList({"a", "b"}));
  EXPECT_EQ(*shared.findList(R"(["a,b"])"), QStringList({"a,b"}));
  EXPECT_EQ(*shared.findList(R"([""])"), QStringList({""}));
  EXPECT_EQ(*shared.findList("[]"), QStringList());
  // The first entry is the same list to a JSON parser, yet its extra space makes it a different
  // key.
  for (const char* other : {R"(["a", "b"])", R"(["a","b","c"])", R"(["a"])", R"(["b","a"])",
                            R"(["a","b"] )", R"(["ab"])", R"(["",""])", "[ ]", ""}) {
    EXPECT_EQ(shared.findList(other), nullptr) << other;
  }
}

}  // namespace
