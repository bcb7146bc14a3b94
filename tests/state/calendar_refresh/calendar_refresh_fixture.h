#pragma once

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include "../app_state/app_state_fixture.h"
#include "../database_test_support.h"
#include "feed_server.h"
#include "models/calendar.h"
#include "platform/secrets/memory_secret_store.h"
#include "state/calendar_refresh/calendar_refresh_service.h"
#include "util/json.h"

namespace lumenfold::test {

// An iCalendar feed with one event per name, on consecutive days.
inline QByteArray feedOf(const QStringList& names) {
  QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
  for (qsizetype i = 0; i < names.size(); ++i) {
    const QByteArray day = QByteArray::number(10 + i);
    out += "BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) +
           "@feed\r\nSUMMARY:" + names[i].toUtf8() + "\r\nDTSTART:202603" + day +
           "T090000\r\nDTEND:202603" + day + "T100000\r\nEND:VEVENT\r\n";
  }
  return out + "END:VCALENDAR\r\n";
}

inline QString sha1Of(const QByteArray& body) {
  return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha1).toHex());
}

// A loaded model on a fresh file, a fake clock at noon on 10 March 2026,
// the refresh service with an in-memory keyring, and a feed server.
class CalendarRefreshFixture : public ::testing::Test {
 protected:
  static inline const QString kFeedPath = QStringLiteral("/feeds/team.ics?token=s3cret");

  void SetUp() override { complete(app.load()); }

  // Subscribes to kFeedPath, which serves `body` with ETag "v1".
  std::shared_ptr<Calendar> subscribeTo(const QByteArray& body) {
    server.setAnswer([body](const FeedRequest&) { return FeedReply::ok(body, "\"v1\""); });
    return complete(service.subscribe(server.url(kFeedPath), false, QStringLiteral("Team")));
  }

  std::optional<QString> stored(const QString& key) { return complete(app.getSetting(key)); }
  Json fetchState(const Calendar& calendar) {
    return json::parse(stored(QStringLiteral("calfetch:") + calendar.id).value_or("null"));
  }
  void advance(std::chrono::seconds by) { clock.advance(by); }
  void tick() { complete(service.fastTick()); }

  QTemporaryDir dir_;
  ScopedEnv appData_{"APPDATA", dir_.path().toUtf8()};
  FakeClock clock{DateTime::local(2026, 3, 10, 12)};
  AppState app;
  MemorySecretStore secrets;
  FeedServer server;
  CalendarRefreshService service{app, secrets};
};

}  // namespace lumenfold::test
