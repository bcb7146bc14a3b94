#pragma once

// Records to table rows and back. A row is a SqlRow: column names with their
// values. Writers give exactly the columns the program writes for a record,
// the record's own first and the five sync columns last; readers take a row
// as a query of every column returns it (a column the row lacks reads as
// NULL) and throw on a value they cannot read. All of them are pure.

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/app_user.h"
#include "models/calendar.h"
#include "models/canvas.h"
#include "models/chapter.h"
#include "models/event.h"
#include "models/goal.h"
#include "models/record_kind.h"
#include "models/recurrence.h"
#include "models/tag.h"
#include "models/task.h"
#include "models/template.h"
#include "models/weather_record.h"
#include "state/database/shared_texts.h"
#include "state/database/sqlite_connection.h"
#include "util/date_time.h"

namespace lumenfold {

namespace detail {

// ---- writers ----

SqlRow eventToRow(const Event& event);
SqlRow taskToRow(const Task& task);
SqlRow tagToRow(const Tag& tag);
SqlRow goalToRow(const Goal& goal);
SqlRow canvasToRow(const Canvas& canvas);
SqlRow calendarToRow(const Calendar& calendar);
SqlRow weatherToRow(const WeatherRecord& weather);
SqlRow chapterToRow(const Chapter& chapter);
SqlRow templateToRow(const Template& tmpl);
SqlRow userToRow(const AppUser& user);

// Weather ids name a place and a day only, so two local profiles would write
// the same row; their rows are keyed by owner as well. Rows written before
// that carry the bare record id.
QString weatherRowKey(const QString& ownerId, const QString& recordId);

// The columns a writer fills for a table, in its order, and the two insert
// statements over them.
const QStringList& writtenColumns(RecordKind table);
const std::string& insertStatement(RecordKind table);
const std::string& insertOrReplaceStatement(RecordKind table);
const std::string& insertUserStatement();

// ---- readers ----

std::shared_ptr<Event> eventFromRow(const SqlRow& row);
std::shared_ptr<Task> taskFromRow(const SqlRow& row);
std::shared_ptr<Tag> tagFromRow(const SqlRow& row);
std::shared_ptr<Goal> goalFromRow(const SqlRow& row);
std::shared_ptr<Canvas> canvasFromRow(const SqlRow& row);
std::shared_ptr<Calendar> calendarFromRow(const SqlRow& row);
std::shared_ptr<WeatherRecord> weatherFromRow(const SqlRow& row);
std::shared_ptr<Chapter> chapterFromRow(const SqlRow& row);
std::shared_ptr<Template> templateFromRow(const SqlRow& row);
std::shared_ptr<AppUser> userFromRow(const SqlRow& row);

// The same readers over the current row of a running query of every column
// (in any order): each value is read where the engine keeps it. Rows read
// with one `shared` share the texts they have in common.
std::shared_ptr<Event> eventFromQuery(const SqliteStatement& query, SharedTexts* shared = nullptr);
std::shared_ptr<Task> taskFromQuery(const SqliteStatement& query, SharedTexts* shared = nullptr);
std::shared_ptr<Tag> tagFromQuery(const SqliteStatement& query, SharedTexts* shared = nullptr);
std::shared_ptr<Goal> goalFromQuery(const SqliteStatement& query, SharedTexts* shared = nullptr);
std::shared_ptr<Canvas> canvasFromQuery(const SqliteStatement& query,
                                        SharedTexts* shared = nullptr);
std::shared_ptr<Calendar> calendarFromQuery(const SqliteStatement& query,
                                            SharedTexts* shared = nullptr);
std::shared_ptr<WeatherRecord> weatherFromQuery(const SqliteStatement& query,
                                                SharedTexts* shared = nullptr);
std::shared_ptr<Chapter> chapterFromQuery(const SqliteStatement& query,
                                          SharedTexts* shared = nullptr);
std::shared_ptr<Template> templateFromQuery(const SqliteStatement& query,
                                            SharedTexts* shared = nullptr);
std::shared_ptr<AppUser> userFromQuery(const SqliteStatement& query, SharedTexts* shared = nullptr);

// ---- column readers ----

// NULL or 0 give no instant; anything else must be whole epoch milliseconds
// within 100,000,000 days of the epoch, read as a local date-time.
std::optional<DateTime> readMs(const SqlValue& value);
// Not text, or empty text, gives an empty list; else a JSON array of texts.
QStringList decodeStringList(const SqlValue& value);
// Not text, or empty text, gives the rule that does not repeat.
Recurrence decodeRecurrence(const SqlValue& value);
// `reminders` when it is non-empty text; else the legacy single lead.
QList<Reminder> decodeReminders(const SqlValue& reminders, const SqlValue& legacyLead);
// Never fail: anything unreadable gives an empty list.
QList<TemplateSubtaskDef> decodeSubtaskDefs(const SqlValue& value);
QList<TemplateCompanion> decodeCompanions(const SqlValue& value);
std::vector<std::optional<double>> decodeHourlyTemps(const SqlValue& value);
std::vector<std::optional<qint64>> decodeHourlyCodes(const SqlValue& value);

}  // namespace detail
}  // namespace lumenfold
