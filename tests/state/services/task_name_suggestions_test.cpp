/*
 * Pins down which tasks and templates are offered for a typed query, and in what order. The
 * builders fill a pool of records, suggested runs the search for either record type, and names
 * reduces the result to a string list, so one comparison covers both the choice and the order.
 */
#include "state/services/task/task_name_suggestions.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace lumenfold;

namespace {

// The name doubles as the id, so tasks in one pool need different names to have different ids.
std::shared_ptr<Task> task(const char* name, Task::Args args = {}) {
  args.id = QString::fromUtf8(name);
  args.name = QString::fromUtf8(name);
  args.estimatedMinutes = 30;
  return std::make_shared<Task>(std::move(args));
}

std::shared_ptr<Template> tmpl(const char* name, Template::Args args = {}) {
  args.id = QString::fromUtf8(name);
  args.name = QString::fromUtf8(name);
  return std::make_shared<Template>(std::move(args));
}

template <typename Record>
QStringList names(const std::vector<std::shared_ptr<Record>>& records) {
  QStringList out;
  for (const auto& r : records) out << r->name;
  return out;
}

QStringList suggested(const char* query, const std::vector<std::shared_ptr<Task>>& pool) {
  return names(taskNameSuggestions(QString::fromUtf8(query), pool));
}

QStringList suggested(const char* query, const std::vector<std::shared_ptr<Template>>& pool) {
  return names(templateSuggestions(QString::fromUtf8(query), pool));
}

}  // namespace

TEST(TaskNameSuggestions, OpenTopLevelTasksScoringEnoughComeBestFirst) {
  const std::vector<std::shared_ptr<Task>> pool{
      task("Buy bread"),        task("Team meeting"),  task("Gymnastics class"),
      task("Plan"),             task("Café au lait"),  task("Встреча с командой"),
      task("Καφές με φίλους"),
  };
  // A missing letter does not stop meetng, and planning finds the shorter Plan, so neither text
  // has to contain the other. The Greek query lacks both the accent and the last letter of its
  // word.
  const struct {
    const char* query;
    QStringList expected;
  } cases[] = {
      {"meetng", {"Team meeting"}},
      {"gym", {"Gymnastics class"}},
      {"buy milk", {}},  // 0.50 stays under the bar
      {"planning", {"Plan"}},
      {"café", {"Café au lait"}},
      {"встреча", {"Встреча с командой"}},
      {"καφε", {"Καφές με φίλους"}},
      {" g ", {}},  // under two characters once trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(suggested(c.query, pool), c.expected) << c.query;
}

TEST(TaskNameSuggestions, DoneArchivedAndSubtasksAreNeverOffered) {
  // The first three are completed, archived or a subtask. Their trailing spaces keep the names,
  // and so the ids, apart.
  const std::vector<std::shared_ptr<Task>> pool{
      task("Water plants", {.isCompleted = true}),
      task("Water plants ", {.archived = true}),
      task("Water plants  ", {.parentId = QStringLiteral("p")}),
      task("Water the plants"),
  };
  EXPECT_EQ(suggested("water plants", pool), QStringList{"Water the plants"});
}

TEST(TaskNameSuggestions, EqualScoresGoByLowerCasedNameAndFourAtMost) {
  // "walk" is the second word of each: equal scores. Case-sensitive order
  // would put "Zebra" before "apple".
  const std::vector<std::shared_ptr<Task>> pool{
      task("Zebra walk"), task("apple walk"), task("Walk"),      task("Moon walk"),
      task("dog walk"),   task("Cat walk"),   task("Walkabout"),
  };
  // Walk and Walkabout start with the query and come first. The five others sort as apple, cat,
  // dog, moon, zebra, and the limit of four leaves room for two of them.
  EXPECT_EQ(suggested("walk", pool),
            (QStringList{"Walk", "Walkabout", "apple walk", "Cat walk"}));
}

TEST(TemplateSuggestions, NameStartsBeforeWordStartsEachByName) {
  const std::vector<std::shared_ptr<Template>> pool{
      tmpl("Morning yoga"),
      tmpl("Yoga"),
      tmpl("Answer mail"),
      tmpl("Read a book"),
      tmpl("Alarm check", {.active = false}),
      tmpl("Apple run", {.kind = QStringLiteral("event")}),
      tmpl("Ask Tom", {.sync = {.deleted = true}}),
      tmpl("Zen"),
  };
  // For the query a, Alarm check is inactive, Apple run is an event template and Ask Tom is
  // deleted. That leaves Answer mail by its start and Read a book by its second word.
  const struct {
    const char* query;
    QStringList expected;
  } cases[] = {
      {"yo", {"Yoga", "Morning yoga"}},
      {"a", {"Answer mail", "Read a book"}},  // one letter is enough
      {" YOGA ", {"Yoga", "Morning yoga"}},
      {"  ", {}},
      {"oga", {}},  // only starts count
  };
  for (const auto& c : cases) EXPECT_EQ(suggested(c.query, pool), c.expected) << c.query;

  const std::vector<std::shared_ptr<Template>> many{tmpl("Run d"), tmpl("Run c"), tmpl("Run b"),
                                                    tmpl("Run a"), tmpl("A run")};
  // The limit is three here, so Run d falls out as well as A run.
  EXPECT_EQ(suggested("run", many), (QStringList{"Run a", "Run b", "Run c"}));
}
