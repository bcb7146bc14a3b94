/*
 * Translates reminders and notification responses to and from strings that fit into program
 * arguments and timer names. A reminder becomes three parts joined by dots, and the decoder gives
 * none at the first part that does not fit. Timer names build on that same text, so a change to
 * the encoding also changes the names of timers for reminders that are otherwise the same.
 */
#include "state/notifications/reminder_wake.h"

#include <QCryptographicHash>

#include "state/database/app_database.h"

namespace lumenfold {

namespace {

constexpr auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
// Longer ids than this are no record's.
constexpr qsizetype kLongestEncoded = 400;
// A week of lead is more than any reminder's.
constexpr int kLongestLeadMinutes = 7 * 24 * 60 * 4;
const QStringList kSlots{QStringLiteral("before"), QStringLiteral("day"), QStringLiteral("due")};

// Each digit keeps 4 bits of the hash: 12 digits keep 48 bits, 16 keep 64.
QString hexOf(const QByteArray& bytes, int digits) {
  return QString::fromLatin1(
      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(digits));
}

}  // namespace

QString encodeReminderWake(const ReminderWake& wake) {
  // The base64url alphabet has no dot, so an id containing one cannot upset the split: "a.b" with
  // a lead of 10 becomes "e.YS5i.10".
  const QString id = QString::fromLatin1(wake.recordId.toUtf8().toBase64(kBase64));
  if (wake.kind == ReminderWake::Kind::event)
    return QStringLiteral("e.") + id + u'.' + QString::number(wake.minutesBefore);
  return QStringLiteral("t.") + id + u'.' + wake.slot;
}

std::optional<ReminderWake> decodeReminderWake(const QString& text) {
  if (text.size() > kLongestEncoded) return std::nullopt;
  const QStringList parts = text.split(u'.');
  if (parts.size() != 3 || parts[1].isEmpty()) return std::nullopt;
  for (const QChar c : parts[1]) {
    // Must run before toLatin1, which would replace characters outside Latin-1 instead of failing;
    // it also refuses "=" padding.
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_') return std::nullopt;
  }
  const auto id = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                 kBase64 | QByteArray::AbortOnBase64DecodingErrors);
  if (!id) return std::nullopt;
  ReminderWake wake;
  wake.recordId = QString::fromUtf8(*id);
  // Invalid UTF-8 is decoded with replacement characters, not refused, so encoding the id again
  // and comparing the bytes is what catches it.
  if (wake.recordId.isEmpty() || wake.recordId.toUtf8() != *id) return std::nullopt;
  if (parts[0] == QStringLiteral("e")) {
    bool number = false;
    wake.minutesBefore = parts[2].toInt(&number);
    // toInt also takes a sign, so "-5" would pass as a number without this test.
    const bool digitsOnly =
        std::all_of(parts[2].begin(), parts[2].end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (!number || !digitsOnly || wake.minutesBefore > kLongestLeadMinutes) return std::nullopt;
    // Written without leading zeros, so one reminder has one text.
    if (QString::number(wake.minutesBefore) != parts[2]) return std::nullopt;
    return wake;
  }
  if (parts[0] == QStringLiteral("t") && kSlots.contains(parts[2])) {
    wake.kind = ReminderWake::Kind::task;
    wake.slot = parts[2];
    return wake;
  }
  return std::nullopt;
}

QString wakeTimerPrefix(const QString& databasePath) {
  // Hashing the path gives a prefix of fixed length in plain characters, whatever the path
  // contains.
  return QStringLiteral("lumenfold-reminder-") +
         hexOf(AppDatabase::canonicalPath(databasePath).toUtf8(), 12) + u'-';
}

QString wakeTimerName(const QString& prefix, const ReminderWake& wake, const DateTime& fireAt) {
  // Whole seconds are used, so fire times within the same second give one reminder the same name.
  return prefix + QString::number(fireAt.millisSinceEpoch() / 1000) + u'-' +
         hexOf(encodeReminderWake(wake).toUtf8(), 16);
}

QStringList notificationResponseArguments(const NotificationResponse& response) {
  // Absent values are sent as empty strings, so the action id and the payload keep their places
  // after the option.
  return {QString::fromLatin1(kNotificationResponseOption), response.actionId.value_or(QString()),
          response.payload.value_or(QString())};
}

std::optional<NotificationResponse> notificationResponseFrom(const QStringList& arguments) {
  const qsizetype at = arguments.indexOf(QString::fromLatin1(kNotificationResponseOption));
  // Both values must follow the option; a list that ends early gives none.
  if (at < 0 || at + 2 >= arguments.size()) return std::nullopt;
  const auto present = [](const QString& text) {
    // Empty text turns back into an absent value, so a value that was present but empty comes back
    // as absent.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
  };
  return NotificationResponse{present(arguments[at + 1]), present(arguments[at + 2])};
}

}  // namespace lumenfold
