#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/notifications/notification_client.h"

namespace lumenfold {

// Which reminder a wake-up shows: no text of the record, only what finds
// it again in the database when the wake-up comes.
struct ReminderWake {
  enum class Kind { event, task };
  Kind kind = Kind::event;
  QString recordId;
  // Of an event reminder.
  int minutesBefore = 0;
  // Of a task reminder: "before", "day" or "due".
  QString slot;
  bool operator==(const ReminderWake&) const = default;
};

// The program's option that shows one reminder without the window.
inline constexpr char kNotifyOption[] = "--notify";
// The option that hands a reminder's response to the window.
inline constexpr char kNotificationResponseOption[] = "--notification-response";

// "e." or "t.", the record's id in unpadded base64url, "." and the lead in
// minutes or the slot: letters, digits and "-_." alone.
QString encodeReminderWake(const ReminderWake& wake);
// None for anything encodeReminderWake does not make.
std::optional<ReminderWake> decodeReminderWake(const QString& text);

// The start of the timer names of the planner database at `databasePath`,
// so that each database lists and cancels its own.
QString wakeTimerPrefix(const QString& databasePath);
// The timer's name for showing `wake` at `fireAt`: it changes with both, so
// a timer of that name that is already pending needs no replacing.
QString wakeTimerName(const QString& prefix, const ReminderWake& wake, const DateTime& fireAt);

// The arguments that hand `response` over, after the program's name.
QStringList notificationResponseArguments(const NotificationResponse& response);
// The response among a start's arguments, when they carry one.
std::optional<NotificationResponse> notificationResponseFrom(const QStringList& arguments);

}  // namespace lumenfold
