/*
 * Checks the functions that turn records into table rows and back, against a real new database
 * file and against rows built by hand. rowOf and with make such rows, so a test can spoil or leave
 * out one column at a time. The tests fix three things: the written columns match the schema, a
 * written record reads back equal, and an odd stored value either falls back to a default or fails
 * with a DatabaseError that names the column.
 */
#include "state/database/row_mapping.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QTemporaryDir>
#include <chrono>
#include <functional>

#include "database_test_support.h"
#include "record_samples.h"

using namespace lumenfold;
using namespace lumenfold::detail;
using namespace lumenfold::test;

namespace {

// A row with the given columns, as a query would return it.
SqlRow rowOf(std::initializer_list<std::pair<const char*, SqlValue>> cells) {
  QStringList names;
  std::vector<SqlValue> values;
  for (const auto& [name, value] : cells) {
    names.append(QString::fromLatin1(name));
    values.push_back(value);
  }
  return SqlRow(std::make_shared<const QStringList>(names), std::move(values));
}

// `row` with one column set (added when it is missing).
SqlRow with(const SqlRow& row, const char* column, SqlValue value) {
  QStringList names = row.columns();
  std::vector<SqlValue> values = row.values();
  // indexOf gives -1 for a missing column, which is then added at the end. Names and values are
  // copies, so the row passed in stays usable for the next case.
  const qsizetype at = names.indexOf(QLatin1String(column));
  if (at < 0) {
    names.append(QString::fromLatin1(column));
    values.push_back(std::move(value));
  } else {
    values[std::size_t(at)] = std::move(value);
  }
  return SqlRow(std::make_shared<const QStringList>(names), std::move(values));
}

// The least an event can be read from: start has no fallback, and a row without it fails.
const SqlRow kEventRow = rowOf({{"id", "e1"}, {"start", qint64(1'700'000'000'000)}});

// Returns an empty string when nothing is thrown. The callers search the result for a column name,
// so a read that wrongly succeeds fails the test as well.
std::string failureOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const DatabaseError& e) {
    return e.message().toStdString();
  } catch (const std::exception& e) {
    return std::string("not a DatabaseError: ") + e.what();
  }
  return {};
}

}  // namespace

TEST(RowMapping, WritersFillExactlyTheColumnsOfANewFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("planner/planner.db"));
  // Creates the file with its tables and closes it at once, so the schema is read from what is on
  // disk.
  openDatabase(path).reset();
  const Schema schema = readSchema(*inspect(path));

  const auto columnsOf = [&](const QString& table) {
    QSet<QString> names;
    for (const auto& [name, declaration] : schema.at(table)) names.insert(name);
    return names;
  };
  for (RecordKind table : kStoredKinds) {
    const QString& name = tableName(table);
    QSet<QString> expected = columnsOf(name);
    // The table has this column, but event rows are written without it.
    if (table == RecordKind::Event) expected.remove(QStringLiteral("pomodoro"));
    const QStringList& written = writtenColumns(table);
    EXPECT_EQ(QSet<QString>(written.begin(), written.end()), expected) << name.toStdString();
    // The sets would hide a column written twice; equal sizes rule that out.
    EXPECT_EQ(written.size(), expected.size()) << name.toStdString();
    // The record's own columns first, the sync columns last.
    EXPECT_EQ(written.mid(written.size() - 5),
              QStringList({"owner_id", "updated_at", "deleted", "dirty", "server_seq"}));
  }
  const QStringList userColumns = userToRow(AppUser("u", "n", "e")).columns();
  EXPECT_EQ(QSet<QString>(userColumns.begin(), userColumns.end()), columnsOf("users"));
}

TEST(RowMapping, EveryRecordReadsBackAsWritten) {
  // Takes the writer and reader as arguments, so one body serves all the kinds below. Records are
  // compared through their JSON, and the flags beside it one by one. A record fresh from a reader
  // counts as unsaved until a store loads it and clears the flag.
  const auto check = [](const auto& record, auto toRow, auto fromRow) {
    const SqlRow row = toRow(*record);
    const auto back = fromRow(row);
    EXPECT_EQ(back->toJson(), record->toJson()) << json::dump(record->toJson()).toStdString();
    EXPECT_EQ(back->dirty, record->dirty);
    EXPECT_TRUE(back->unsaved());
    EXPECT_EQ(back->editCount, 0);
  };
  check(sampleEvent("e1"), eventToRow, eventFromRow);
  check(sampleTask("t1"), taskToRow, taskFromRow);
  check(sampleTag("tg1"), tagToRow, tagFromRow);
  check(sampleGoal("g1"), goalToRow, goalFromRow);
  check(sampleCanvas("cv1"), canvasToRow, canvasFromRow);
  check(sampleCalendar("cal1"), calendarToRow, calendarFromRow);
  check(sampleWeather("wx-52.5x-13.4-20240314"), weatherToRow, weatherFromRow);
  check(sampleChapter("ch1"), chapterToRow, chapterFromRow);
  check(sampleTemplate("tp1"), templateToRow, templateFromRow);

  // Each chapter date keeps the zone it was written in.
  const auto chapter = chapterFromRow(chapterToRow(*sampleChapter("ch1")));
  EXPECT_TRUE(chapter->startDate.isUtc());
  EXPECT_FALSE(chapter->endDate.isUtc());
  // Chapter dates are stored as text and not as milliseconds; the final Z is what carries UTC
  // back.
  EXPECT_EQ(chapterToRow(*chapter)["start_date"], SqlValue("2024-03-01T00:00:00.000Z"));

  // The fox lies outside the basic plane and takes two UTF-16 units in a QString, so a split or
  // narrowed string shows.
  const AppUser user("u1", "Ann", "🦊", sampleInstant(3));
  const auto userBack = userFromRow(userToRow(user));
  EXPECT_EQ(userBack->toJson(), user.toJson());
}

TEST(RowMapping, LegacyColumnsAndEncodings) {
  auto event = sampleEvent("e1");
  // With no reminders the event writes an empty list and a lead of -1, so neither column brings
  // one back on reading.
  event->reminders.clear();
  const SqlRow eventRow = eventToRow(*event);
  EXPECT_EQ(eventRow["description"], SqlValue(""));
  EXPECT_EQ(eventRow["reminders"], SqlValue("[]"));
  EXPECT_EQ(eventRow["notification_lead"], SqlValue(-1));
  EXPECT_FALSE(eventRow.has("pomodoro"));
  EXPECT_TRUE(eventFromRow(eventRow)->reminders.isEmpty());

  const SqlRow taskRow = taskToRow(*sampleTask("t1"));
  EXPECT_EQ(taskRow["subtasks"], SqlValue("[]"));
  EXPECT_EQ(taskRow["carry_forward"], SqlValue(1));
  EXPECT_EQ(taskRow["path_ids"], SqlValue(R"(["p1","p2"])"));
  EXPECT_EQ(taskRow["assigned_date"], SqlValue(sampleInstant().millisSinceEpoch()));
  Task plain({.id = "t2", .name = "n", .estimatedMinutes = 5});
  // An unset date is stored as NULL, but an empty list as [] and an absent recurrence as an object
  // with freq none.
  EXPECT_EQ(taskToRow(plain)["assigned_date"], SqlValue());
  EXPECT_EQ(taskToRow(plain)["event_ids"], SqlValue("[]"));
  EXPECT_EQ(taskToRow(plain)["recurrence"],
            SqlValue(R"({"freq":"none","weekdays":[],"until":null,"count":null})"));

  Canvas unset({.id = "c"});
  EXPECT_EQ(canvasToRow(unset)["delegated_override"], SqlValue());
}

TEST(RowMapping, EventRemindersFallBackToTheLegacyLead) {
  struct Case {
    SqlValue reminders;
    SqlValue lead;
    QList<int> expected;
  };
  // The lead counts only if reminders is NULL or empty text; [] means none, even with a lead of
  // 15. A lead of -1 gives no reminder and a NULL lead gives one at 0. In the last case 10.7 is
  // cut to 10, and a null or missing minute reads as 0.
  const std::vector<Case> cases = {
      {SqlValue(), 15, {15}},
      {SqlValue(), -1, {}},
      {SqlValue(), SqlValue(), {0}},
      {"", 30, {30}},
      {"[]", 15, {}},
      {R"([{"minutesBefore":10.7},{"minutesBefore":null},{}])", 15, {10, 0, 0}},
  };
  for (const Case& c : cases) {
    const auto event =
        eventFromRow(with(with(kEventRow, "reminders", c.reminders), "notification_lead", c.lead));
    QList<int> minutes;
    for (const Reminder& r : event->reminders) minutes.append(r.minutesBefore);
    EXPECT_EQ(minutes, c.expected)
        << c.reminders.describe().toStdString() << " / " << c.lead.describe().toStdString();
  }
}

TEST(RowMapping, RemindersReadFromAQueryRefuseMinutesOutOfRange) {
  QTemporaryDir dir;
  auto db = SqliteConnection::open(dir.filePath(QStringLiteral("r.db")));
  SqliteStatement query = db->prepare("SELECT 'e1' AS id, 1700000000000 AS start, ?1 AS reminders");
  // Nine digits are the most read in place; longer numbers, also those
  // past an int or past 64 bits, go to the parser, which refuses them.
  const std::vector<std::pair<const char*, std::optional<int>>> cases = {
      {R"([{"minutesBefore":999999999}])", 999999999},
      {R"([{"minutesBefore":-999999999}])", -999999999},
      {R"([{"minutesBefore":2147483648}])", std::nullopt},
      {R"([{"minutesBefore":-4294967296}])", std::nullopt},
      {R"([{"minutesBefore":18446744073709551616}])", std::nullopt},
      {R"([{"minutesBefore":1844674407370955161600000000}])", std::nullopt},
  };
  // The refused numbers would wrap if they were narrowed: 2147483648 turns negative in 32 bits,
  // and -4294967296 and 18446744073709551616 turn into 0 in 32 and 64 bits.
  for (const auto& [stored, expected] : cases) {
    query.bindAll({SqlValue(stored)});
    ASSERT_TRUE(query.step());
    std::shared_ptr<Event> event;
    // event is set only if the read succeeds, so it and the failure text tell the two outcomes
    // apart.
    const std::string failure = failureOf([&] { event = eventFromQuery(query); });
    if (expected) {
      ASSERT_TRUE(event) << stored << ": " << failure;
      ASSERT_EQ(event->reminders.size(), 1) << stored;
      EXPECT_EQ(event->reminders.front().minutesBefore, *expected);
    } else {
      EXPECT_NE(failure.find("reminders"), std::string::npos) << stored << ": \"" << failure << '"';
    }
  }
}

TEST(RowMapping, FlagsAndSyncColumnsWithTheirFallbacks) {
  const auto event = [](const char* column, SqlValue value) {
    return eventFromRow(with(kEventRow, column, std::move(value)));
  };
  // A missing dirty flag reads as true, so a change that may not have been pushed is not
  // forgotten. A stored 2 is not taken as true.
  EXPECT_TRUE(event("dirty", SqlValue())->dirty);
  EXPECT_FALSE(event("dirty", 0)->dirty);
  EXPECT_FALSE(event("dirty", 2)->dirty);
  EXPECT_FALSE(event("deleted", SqlValue())->deleted);
  EXPECT_TRUE(event("deleted", 1)->deleted);
  EXPECT_EQ(event("server_seq", SqlValue())->serverSeq, 0);
  EXPECT_EQ(event("owner_id", SqlValue())->ownerId, "default");
  EXPECT_FALSE(event("is_hard", 2)->isHard);
  EXPECT_TRUE(event("batch_bound", SqlValue())->batchBound);
  EXPECT_FALSE(event("batch_bound", 0)->batchBound);
  EXPECT_EQ(event("duration", SqlValue())->durationMinutes, 60);
  EXPECT_FALSE(event("share_id", SqlValue())->shareId);
  EXPECT_EQ(event("share_id", "s1")->shareId, "s1");

  // This flag has a third state for NULL, and here 7 is true, while dirty and is_hard read 2 as
  // false.
  const auto delegated = [](SqlValue value) {
    return canvasFromRow(rowOf({{"id", "c"}, {"delegated_override", value}}))->delegatedOverride;
  };
  EXPECT_EQ(delegated(SqlValue()), std::nullopt);
  EXPECT_EQ(delegated(0), false);
  EXPECT_EQ(delegated(1), true);
  EXPECT_EQ(delegated(7), true);
  EXPECT_FALSE(canvasFromRow(rowOf({{"id", "c"}, {"is_template", SqlValue()}}))->isTemplate);

  const auto tmpl = templateFromRow(rowOf({{"id", "tp"}}));
  EXPECT_EQ(tmpl->estimatedMinutes, 30);
  EXPECT_TRUE(tmpl->active);
  EXPECT_TRUE(tmpl->showStats);
  EXPECT_EQ(tmpl->kind, "task");
  const auto calendar = calendarFromRow(rowOf({{"id", "cal"}, {"items", SqlValue()}}));
  EXPECT_TRUE(calendar->enabled);
  EXPECT_EQ(calendar->sourceKind, "ics");
  EXPECT_TRUE(calendar->items.isEmpty());
  EXPECT_EQ(taskFromRow(rowOf({{"id", "t"}}))->estimatedMinutes, 60);
}

TEST(RowMapping, MissingInstantsReadAsTheMomentOfLoading) {
  const DateTime now = DateTime::local(2025, 6, 1, 12);
  // Pins the current time, so a value filled in from the clock can be compared exactly.
  FakeClock clock(now);
  const auto task = taskFromRow(
      rowOf({{"id", "t"}, {"created_at", 0}, {"updated_at", 0}, {"assigned_date", SqlValue()}}));
  EXPECT_EQ(task->createdAt, now);
  EXPECT_EQ(task->updatedAt, now);
  EXPECT_FALSE(task->assignedDate);
  // Task dates are read directly: 0 is the epoch, not "none".
  EXPECT_EQ(taskFromRow(rowOf({{"id", "t"}, {"due_date", 0}}))->dueDate,
            DateTime::fromMillisSinceEpoch(0));
  // For a goal, 0 and NULL both mean no due date, unlike for a task.
  EXPECT_FALSE(goalFromRow(rowOf({{"id", "g"}, {"due_date", 0}}))->dueDate);
  EXPECT_FALSE(goalFromRow(rowOf({{"id", "g"}, {"due_date", SqlValue()}}))->dueDate);
  EXPECT_EQ(tagFromRow(rowOf({{"id", "tg"}, {"created_at", SqlValue()}}))->createdAt, now);
  EXPECT_EQ(userFromRow(rowOf({{"id", "u"}, {"created_at", 0}}))->createdAt, now);
  // Empty, NULL and unreadable text are treated alike: the chapter loads with the current time as
  // its start.
  for (const SqlValue& text : {SqlValue(""), SqlValue(), SqlValue("not a date")}) {
    const auto chapter = chapterFromRow(rowOf({{"id", "c"}, {"start_date", text}}));
    EXPECT_EQ(chapter->startDate, now) << text.describe().toStdString();
  }
}

TEST(RowMapping, InstantsKeepMillisecondsAndReadBackLocal) {
  // Has 123 milliseconds and 456 microseconds. The columns hold whole milliseconds, so the last
  // part is dropped, and a UTC instant comes back as the same moment in local time.
  const DateTime withMicros = DateTime::utc(2024, 5, 6, 7, 8, 9, 123, 456);
  Task task({.id = "t",
             .name = "n",
             .assignedDate = withMicros,
             .estimatedMinutes = 5,
             .createdAt = withMicros});
  task.updatedAt = withMicros;
  const auto back = taskFromRow(taskToRow(task));
  const DateTime millis = DateTime::utc(2024, 5, 6, 7, 8, 9, 123);
  EXPECT_EQ(back->assignedDate, millis);
  EXPECT_EQ(back->createdAt, millis);
  EXPECT_EQ(back->updatedAt, millis);
  EXPECT_FALSE(back->assignedDate->isUtc());
  EXPECT_FALSE(back->createdAt.isUtc());

  Event event({.id = "e", .name = "n", .start = withMicros, .durationMinutes = 10});
  const auto eventBack = eventFromRow(eventToRow(event));
  EXPECT_EQ(eventBack->start, millis);
  EXPECT_FALSE(eventBack->start.isUtc());
}

TEST(RowMapping, TemplateSubtasksAndCompanionsNeverFailTheRow) {
  // In turn: broken JSON, an object in place of a list, a list of numbers, an object with fields
  // of the wrong type, and a number in place of text. Each empties both lists, and the rest of the
  // row still loads.
  for (const SqlValue& bad :
       {SqlValue("{not json"), SqlValue(R"({"name":"x"})"), SqlValue(R"([1, 2])"),
        SqlValue(R"([{"name": 5, "templateId": 5}])"), SqlValue(12)}) {
    SqlRow row = templateToRow(*sampleTemplate("tp1"));
    row = with(with(row, "subtasks", bad), "companions", bad);
    const auto tmpl = templateFromRow(row);
    EXPECT_TRUE(tmpl->subtasks.isEmpty()) << bad.describe().toStdString();
    EXPECT_TRUE(tmpl->companions.isEmpty());
    EXPECT_EQ(tmpl->name, "Gym");
    EXPECT_EQ(tmpl->labelIds, QStringList{"l1"});
  }
}

TEST(RowMapping, UnreadableValuesFailTheRowWithTheColumnNamed) {
  struct Case {
    std::function<void()> read;
    const char* mentions;
  };
  // A row that reads well, so in the cases built on it the one changed column causes the failure.
  const SqlRow task = taskToRow(*sampleTask("t1"));
  const std::vector<Case> cases = {
      {[&] { taskFromRow(with(task, "path_ids", "{bad")); }, "path_ids"},
      {[&] { taskFromRow(with(task, "path_ids", R"({"a":1})")); }, "path_ids"},
      {[&] { taskFromRow(with(task, "label_ids", "[1]")); }, "label_ids"},
      {[&] { taskFromRow(with(task, "id", 42)); }, "id"},
      {[&] { taskFromRow(with(task, "is_completed", "yes")); }, "is_completed"},
      {[&] { taskFromRow(with(task, "name", 5)); }, "name"},
      {[&] { taskFromRow(with(task, "assigned_date", 1.5)); }, "assigned_date"},
      {[&] { taskFromRow(with(task, "created_at", qint64(9'000'000'000'000'000))); }, "created_at"},
      {[&] { taskFromRow(with(task, "recurrence", "[]")); }, "recurrence"},
      {[&] {
         eventFromRow(rowOf({{"id", "e"}}));
       },
       "start"},
      {[&] { eventFromRow(with(kEventRow, "reminders", R"([3])")); }, "reminders"},
      {[&] {
         calendarFromRow(rowOf({{"id", "c"}, {"items", "[1]"}}));
       },
       "items"},
      {[&] {
         calendarFromRow(rowOf({{"id", "c"}, {"items", 3}}));
       },
       "items"},
      {[&] {
         weatherFromRow(rowOf({{"id", "w"}, {"temps_c", R"(["hot"])"}}));
       },
       "temps_c"},
      {[&] {
         weatherFromRow(rowOf({{"id", "w"}, {"codes", "[1.5]"}}));
       },
       "codes"},
      {[&] {
         // The largest unsigned 64-bit number does not fit qint64 and would turn into -1 if it
         // were only cast.
         weatherFromRow(rowOf({{"id", "w"}, {"codes", "[18446744073709551615]"}}));
       },
       "codes"},
      {[&] {
         goalFromRow(rowOf({{"id", "g"}, {"x", "left"}}));
       },
       "x"},
  };
  for (const Case& c : cases) {
    const std::string message = failureOf(c.read);
    EXPECT_NE(message.find(c.mentions), std::string::npos)
        << c.mentions << ": \"" << message << "\"";
  }
}

TEST(RowMapping, WeatherRowsAreKeyedByOwner) {
  auto weather = sampleWeather("wx-1.0x2.0-20240101", "u1");
  const SqlRow row = weatherToRow(*weather);
  // The stored key is owner, slash, id, so two owners can hold the same place and day. The reader
  // takes the prefix off, and a key without one is kept whole.
  EXPECT_EQ(row["id"], SqlValue("u1/wx-1.0x2.0-20240101"));
  EXPECT_EQ(weatherFromRow(row)->id, "wx-1.0x2.0-20240101");
  // A row written before the key carried the owner.
  EXPECT_EQ(weatherFromRow(with(row, "id", "wx-1.0x2.0-20240101"))->id, "wx-1.0x2.0-20240101");

  // A short list fills the slots from the front, and a null leaves its slot empty. An empty list
  // leaves the first slot empty too.
  const auto hourly = weatherFromRow(with(with(row, "temps_c", "[1, null, 2.5]"), "codes", "[]"));
  EXPECT_EQ(hourly->tempsC[0], 1.0);
  EXPECT_FALSE(hourly->tempsC[1]);
  EXPECT_EQ(hourly->tempsC[2], 2.5);
  EXPECT_FALSE(hourly->codes[0]);
  // NULL or a plain number in the column gives no values and no error, while a list with a wrong
  // element fails the row.
  const auto empty = weatherFromRow(with(with(row, "temps_c", SqlValue()), "codes", 5));
  EXPECT_FALSE(empty->tempsC[0]);
  EXPECT_FALSE(empty->codes[0]);
}
