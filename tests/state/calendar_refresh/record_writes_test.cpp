/*
 * Checks that a refresh saves just the records it changed. The fixture slips a logging database
 * between the app and the real one; each save notes the ids it is handed and then passes the
 * records on. The test flushes pending saves before it empties or reads that log.
 */
#include "calendar_refresh_fixture.h"
#include "models/event.h"
#include "state/database/app_database.h"
#include "state/persistence_coordinator.h"

namespace lumenfold::test {
namespace {

using namespace std::chrono_literals;

// The real file, noting the ids of every record each save writes.
class WriteLog : public ForwardingDatabase {
 public:
  WriteLog(std::unique_ptr<AppDatabase> real, QStringList* written)
      : ForwardingDatabase(std::move(real)), written_(written) {}

  QCoro::Task<> saveChanges(const QString& ownerId, const RecordLists& records,
                            const RemovedIds& removed) override {
    for (const auto& event : records.events) *written_ << "event " + event->id;
    for (const auto& calendar : records.calendars) *written_ << "calendar " + calendar->id;
    // Other kinds of record leave a single marker, which is enough to break the exact comparison
    // in the test.
    if (!records.tasks.empty() || !records.chapters.empty() || !records.tags.empty()) {
      *written_ << "other records";
    }
    return ForwardingDatabase::saveChanges(ownerId, records, removed);
  }

 private:
  QStringList* written_;
};

class FeedRecordWritesTest : public CalendarRefreshFixture {
 protected:
  void SetUp() override {
    // Set before the base set-up runs, so that a database opened from then on is the logging one.
    app.persistence().setOpener([this]() -> QCoro::Task<std::unique_ptr<RecordDatabase>> {
      std::unique_ptr<AppDatabase> real = co_await AppDatabase::open();
      co_return std::make_unique<WriteLog>(std::move(real), &written);
    });
    CalendarRefreshFixture::SetUp();
  }

  QStringList written;
};

TEST_F(FeedRecordWritesTest, ARefreshChangingOneEventRewritesOnlyThatRecord) {
  const auto calendar = subscribeTo(feedOf({"Standup", "Review", "Retro"}));
  // Saves from subscribing must be written out before the log is cleared, or they would show up
  // among the refresh's writes.
  complete(app.flush());
  written.clear();

  server.setAnswer([](const FeedRequest&) {
    return FeedReply::ok(feedOf({"Standup", "Design review", "Retro"}), "\"v2\"");
  });
  advance(5min);
  tick();
  complete(app.flush());

  QString changed;
  for (const CalendarItem& item : calendar->items) {
    if (item.uid == "e1@feed") changed = item.eventId;
  }
  ASSERT_EQ(app.eventStore().byId(changed)->name, "Design review");
  // The order of saves is not part of the check; sorted, "calendar" comes before "event".
  written.sort();
  EXPECT_EQ(written, (QStringList{"calendar " + calendar->id, "event " + changed}));

  // An unchanged feed writes nothing at all.
  written.clear();
  advance(5min);
  tick();
  complete(app.flush());
  EXPECT_TRUE(written.isEmpty()) << written.join(", ").toStdString();
}

}  // namespace
}  // namespace lumenfold::test
