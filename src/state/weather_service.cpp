/*
 * Keeps hourly temperatures and weather codes and answers lookups for a moment or a day. A refresh
 * finds a position, fetches a forecast into hours_, merges the hours already begun into the
 * weather store and saves a cache that rehydrate() reads at start. Lookups prefer hours_ and fall
 * back on stored day records, remembered in dayRecords_. The enabled setting and a timer decide
 * when refreshes run. Coroutines that use the service after a wait copy alive_ beforehand and test
 * it afterwards, since the service may have been destroyed meanwhile.
 */
#include "state/weather_service.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>
#include <exception>

#include "models/weather_record.h"
#include "platform/position/qt_position_provider.h"
#include "state/app_state/app_state.h"
#include "state/build_info.h"
#include "state/controllers/settings_controller.h"
#include "util/error.h"

namespace lumenfold {
namespace {

const QString kLastPosition = QStringLiteral("weather_last_pos");
const QString kCache = QStringLiteral("weather_cache");
constexpr qint64 kOvercast = 3;

// Builds the key of hours_: the day, "T" and a two-digit hour, so hour 7 ends in "T07". It has to
// agree with the keys that applyForecast() cuts from the forecast's times.
QString hourKeyOf(CalendarDay day, int hour) {
  return WeatherRecord::dayKey(day.toLocalMidnight()) + u'T' +
         QString::number(hour).rightJustified(2, u'0');
}

// An hour without a temperature counts as absent, even if it has a code; a temperature without a
// code is shown as overcast. `hour` must be a valid index into the record's hours.
std::optional<HourWeather> storedHour(const WeatherRecord* record, int hour) {
  if (!record || !record->tempsC[hour]) return std::nullopt;
  return HourWeather{record->codes[hour].value_or(kOvercast), *record->tempsC[hour]};
}

// Throws on malformed text and on JSON that is not an object; refreshNow() and rehydrate() both
// call it inside a try block.
QJsonObject parseObject(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) throw Error(error.errorString());
  if (!document.isObject()) throw Error(QStringLiteral("not a JSON object"));
  return document.object();
}

}  // namespace

WeatherService::WeatherService(AppState& state, SettingsController& settings, QObject* parent)
    : WeatherSource(parent),
      state_(state),
      settings_(&settings),
      positions_(std::make_unique<QtPositionProvider>()),
      host_(build::forecastHost()),
      enabled_(settings.weatherEnabled()),
      units_(settings.weatherUnits()) {
  refreshTimer_.setInterval(kRefreshInterval);
  connect(&refreshTimer_, &QTimer::timeout, this, [this] {
    // Letting the task go does not cancel it: the coroutine runs on to its end, which is why it
    // must watch alive_.
    [[maybe_unused]] auto run = refreshNow();
  });
  connect(&settings, &SettingsController::changed, this, &WeatherService::onSettingsChanged);
  // Any change of the history may change what a past day shows.
  connect(&state_.weatherBus(), &ChangeBus::changed, this, [this] {
    // Remembered lookups include days for which nothing was found, so they have to be dropped when
    // the history changes.
    dayRecords_.clear();
    emit changed();
  });
}

WeatherService::~WeatherService() { *alive_ = false; }

void WeatherService::setPositionProvider(std::unique_ptr<PositionProvider> provider) {
  positions_ = std::move(provider);
}

QString WeatherService::units() const { return units_; }

// The cache read is begun before the first refresh so that old hours can show while the fetch is
// under way. Either may finish first: rehydrate() fills only what is still empty, and a forecast
// replaces hours_ as a whole.
void WeatherService::start() {
  if (started_) return;
  started_ = true;
  [[maybe_unused]] auto restoring = rehydrate();
  applyEnabled();
}

// Shows pending at once, before the setting is saved. The fetch is not started here but by
// onSettingsChanged(), when it sees the setting turn on after start().
QCoro::Task<> WeatherService::enableFromUserGesture() {
  status_ = WeatherStatus::pending;
  emit changed();
  if (settings_) co_await settings_->setWeatherEnabled(true);
}

void WeatherService::setStatus(WeatherStatus status) {
  if (status == status_) return;
  status_ = status;
  emit changed();
}

// Compares the setting with the remembered enabled_ to tell a switch of the weather from any other
// change. Before start() a switch is only noted; start() then acts on it.
void WeatherService::onSettingsChanged() {
  units_ = settings_->weatherUnits();
  const bool enabled = settings_->weatherEnabled();
  if (enabled == enabled_) {
    // Another preference, such as the unit.
    emit changed();
    return;
  }
  enabled_ = enabled;
  if (started_) {
    applyEnabled();
    return;
  }
  if (!enabled) status_ = WeatherStatus::off;
  emit changed();
}

void WeatherService::applyEnabled() {
  // Stopping and restarting counts the interval from the refresh below, so an old tick does not
  // follow right behind it.
  refreshTimer_.stop();
  if (enabled_) {
    if (hours_.empty()) status_ = WeatherStatus::pending;
    refreshTimer_.start();
    [[maybe_unused]] auto run = refreshNow();
  } else {
    status_ = WeatherStatus::off;
  }
  emit changed();
}

// Gives the current position or, after a failure other than denied or switched-off location, the
// last one stored. On a failure it sets the status itself, so refreshNow() can simply return.
QCoro::Task<std::optional<GeoPosition>> WeatherService::position() {
  const auto alive = alive_;
  enum class Failure { none, denied, off, other } failure = Failure::none;
  std::optional<GeoPosition> found;
  // No waiting inside a handler: the failure is acted on after it.
  try {
    found = co_await positions_->currentPosition();
  } catch (const WeatherLocationDenied&) {
    failure = Failure::denied;
  } catch (const WeatherLocationOff&) {
    failure = Failure::off;
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("weather position failed: ") + errorMessage(e);
    failure = Failure::other;
  }
  if (!*alive) co_return std::nullopt;
  switch (failure) {
    case Failure::none:
      co_return found;
    case Failure::denied:
      // Switching off stops the timer and says off; the status then says why.
      if (settings_) co_await settings_->setWeatherEnabled(false);
      if (*alive) setStatus(WeatherStatus::locationDenied);
      co_return std::nullopt;
    case Failure::off:
      // The setting stays on here, unlike after a denial, so the next timer tick tries again.
      setStatus(WeatherStatus::locationOff);
      co_return std::nullopt;
    case Failure::other:
      break;
  }
  const std::optional<QString> stored = co_await state_.getSetting(kLastPosition);
  if (!*alive) co_return std::nullopt;
  if (stored) {
    // Parsed leniently: damaged text gives an empty object, the two checks below fail and the
    // status becomes fetchFailed.
    const QJsonObject last = QJsonDocument::fromJson(stored->toUtf8()).object();
    if (last.value(u"lat").isDouble() && last.value(u"lon").isDouble()) {
      co_return GeoPosition{last.value(u"lat").toDouble(), last.value(u"lon").toDouble()};
    }
  }
  setStatus(WeatherStatus::fetchFailed);
  co_return std::nullopt;
}

QCoro::Task<> WeatherService::refreshNow() {
  if (!enabled_) co_return;
  const auto alive = alive_;
  const std::optional<GeoPosition> where = co_await position();
  if (!*alive || !where) co_return;
  // dayRecord() looks for records at the current position first, so a move makes the remembered
  // ones stale.
  if (where->lat != lat_ || where->lon != lon_) dayRecords_.clear();
  lat_ = where->lat;
  lon_ = where->lon;
  const QJsonObject last{{QStringLiteral("lat"), where->lat}, {QStringLiteral("lon"), where->lon}};
  // Saved in the background for position() to fall back on; the forecast does not wait for it.
  [[maybe_unused]] auto remembering = state_.setSetting(
      kLastPosition, QString::fromUtf8(QJsonDocument(last).toJson(QJsonDocument::Compact)));
  try {
    QUrl url(host_ + QStringLiteral("/v1/forecast"));
    QUrlQuery query;
    // Rounded to four decimals, about 11 m of latitude: 52.52437 is sent as 52.5244.
    query.addQueryItem(QStringLiteral("latitude"), QString::number(where->lat, 'f', 4));
    query.addQueryItem(QStringLiteral("longitude"), QString::number(where->lon, 'f', 4));
    query.addQueryItem(QStringLiteral("hourly"), QStringLiteral("temperature_2m,weathercode"));
    // Yesterday is requested too, because recordPastHours() also fills the day 24 hours back.
    query.addQueryItem(QStringLiteral("past_days"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("forecast_days"), QStringLiteral("7"));
    query.addQueryItem(QStringLiteral("timezone"), QStringLiteral("auto"));
    url.setQuery(query);
    // Made on first need, and only if no function has been set. ownHttp_ keeps the object behind
    // the function alive.
    if (!http_) {
      ownHttp_ = std::make_unique<FeedHttp>();
      http_ = ownHttp_->function();
    }
    const HttpResponse response = co_await http_(url, {}, kFetchLimit);
    if (!*alive) co_return;
    if (response.status != 200) {
      setStatus(WeatherStatus::fetchFailed);
      co_return;
    }
    // Parsing comes before anything is cleared, so a damaged answer throws and leaves the earlier
    // hours in place.
    applyForecast(parseObject(response.body));
    recordPastHours();
    [[maybe_unused]] auto caching = persistCache();
    // Set directly rather than through setStatus(), which would stay silent when the status was
    // already ok although the hours are new.
    status_ = WeatherStatus::ok;
    emit changed();
  } catch (const std::exception& e) {
    if (!*alive) co_return;
    qDebug().noquote() << QStringLiteral("weather fetch failed: ") + errorMessage(e);
    status_ = WeatherStatus::fetchFailed;
    emit changed();
  }
}

// An answer without an "hourly" object changes nothing. Otherwise the three arrays are read by
// index; an hour with no numeric temperature is skipped, and one with no numeric code becomes
// overcast.
void WeatherService::applyForecast(const QJsonObject& json) {
  if (!json.value(u"hourly").isObject()) return;
  const QJsonObject hourly = json.value(u"hourly").toObject();
  const QJsonArray times = hourly.value(u"time").toArray();
  const QJsonArray temps = hourly.value(u"temperature_2m").toArray();
  const QJsonArray codes = hourly.value(u"weathercode").toArray();
  hours_.clear();
  for (qsizetype i = 0; i < times.size(); ++i) {
    const QJsonValue t = i < temps.size() ? temps.at(i) : QJsonValue();
    if (!t.isDouble()) continue;
    const QJsonValue c = i < codes.size() ? codes.at(i) : QJsonValue();
    const qint64 code = c.isDouble() ? static_cast<qint64>(c.toDouble()) : kOvercast;
    // The first 13 characters reach up to the hour: a time ending in "T07:00" is kept under "T07".
    // If a time occurs twice, the later entry wins.
    hours_[times.at(i).toString().left(13)] = HourWeather{code, t.toDouble()};
  }
  fetchedAt_ = Clock::now().toLocal();
}

// Merges the hours that have already begun, for today and the day 24 hours back. At 14:20, today
// gives hours 0 to 14, since 14:00 is not after now, and yesterday can give all of its hours.
// Missing hours stay empty, and a day with none is not merged at all.
void WeatherService::recordPastHours() {
  if (!lat_ || !lon_ || hours_.empty()) return;
  const DateTime now = Clock::now().toLocal();
  const auto user = state_.currentUser();
  // With no user signed in, the record is stored under an empty owner.
  const QString owner = user ? user->id : QString();
  for (const DateTime moment : {now, now - std::chrono::hours(24)}) {
    const CalendarDay day = CalendarDay::of(moment);
    std::vector<std::optional<double>> temps(WeatherRecord::kHours);
    std::vector<std::optional<qint64>> codes(WeatherRecord::kHours);
    bool any = false;
    for (int h = 0; h < WeatherRecord::kHours; ++h) {
      if (DateTime::local(day.year(), day.month(), day.day(), h).isAfter(now)) break;
      const auto found = hours_.find(hourKeyOf(day, h));
      if (found == hours_.end()) continue;
      temps[h] = found->second.tempC;
      codes[h] = found->second.code;
      any = true;
    }
    if (any) state_.weatherStore().mergeDay(codes, day.toLocalMidnight(), owner, temps, *lat_, *lon_);
  }
}

// Everything up to the co_await runs within the caller's call, so the cache holds the forecast
// just applied. Without a position nothing is saved.
QCoro::Task<> WeatherService::persistCache() {
  if (!lat_ || !lon_) co_return;
  QJsonObject hours;
  // Each hour is stored as [temperature, code]; rehydrate() reads the pair back in that order.
  for (const auto& [key, hour] : hours_) hours.insert(key, QJsonArray{hour.tempC, hour.code});
  const QJsonObject cache{
      {QStringLiteral("lat"), *lat_},
      {QStringLiteral("lon"), *lon_},
      {QStringLiteral("fetchedAt"), fetchedAt_.value_or(Clock::now()).toLocal().toIso8601()},
      {QStringLiteral("hours"), hours}};
  co_await state_.setSetting(kCache,
                             QString::fromUtf8(QJsonDocument(cache).toJson(QJsonDocument::Compact)));
}

// Restores the saved cache without overwriting anything fresher: position, fetch time and hours
// are each filled only if still empty. A damaged cache is logged and leaves the status alone.
QCoro::Task<> WeatherService::rehydrate() {
  if (!hours_.empty()) co_return;
  const auto alive = alive_;
  try {
    const std::optional<QString> stored = co_await state_.getSetting(kCache);
    if (!*alive) co_return;
    if (stored) {
      const QJsonObject cache = parseObject(stored->toUtf8());
      if (!lat_ && cache.value(u"lat").isDouble()) lat_ = cache.value(u"lat").toDouble();
      if (!lon_ && cache.value(u"lon").isDouble()) lon_ = cache.value(u"lon").toDouble();
      if (!fetchedAt_) fetchedAt_ = DateTime::parseIso8601(cache.value(u"fetchedAt").toString());
      if (hours_.empty()) {
        const QJsonObject hours = cache.value(u"hours").toObject();
        for (auto it = hours.begin(); it != hours.end(); ++it) {
          const QJsonArray entry = it.value().toArray();
          if (!entry.at(0).isDouble()) continue;
          const QJsonValue c = entry.at(1);
          hours_[it.key()] = HourWeather{
              c.isDouble() ? static_cast<qint64>(c.toDouble()) : kOvercast, entry.at(0).toDouble()};
        }
      }
    }
    // Only pending is lifted, so a failure or location status set while the cache was loading
    // stays visible.
    if (enabled_ && !hours_.empty() && status_ == WeatherStatus::pending) {
      status_ = WeatherStatus::ok;
    }
    emit changed();
  } catch (const std::exception& e) {
    qDebug().noquote() << QStringLiteral("weather cache rehydrate failed: ") + errorMessage(e);
  }
}

// Prefers the record for the current position; without one, takes the most recently updated record
// of that day from any place. The result is remembered even when it is null, which saves repeating
// a search that found nothing.
std::shared_ptr<WeatherRecord> WeatherService::dayRecord(DateTime localDay) const {
  const QString key = WeatherRecord::dayKey(localDay);
  const auto cached = dayRecords_.constFind(key);
  if (cached != dayRecords_.cend()) return *cached;
  std::shared_ptr<WeatherRecord> found;
  if (lat_ && lon_) found = state_.weatherForDay(localDay, *lat_, *lon_);
  if (!found) {
    for (const auto& record : state_.weatherOn(localDay)) {
      if (!found || record->updatedAt.isAfter(found->updatedAt)) found = record;
    }
  }
  dayRecords_.insert(key, found);
  return found;
}

std::optional<HourWeather> WeatherService::hourOf(DateTime local) const {
  const CalendarDay day = CalendarDay::of(local);
  const auto live = hours_.find(hourKeyOf(day, local.hour()));
  // The live forecast wins over the stored record for the same hour.
  if (live != hours_.end()) return live->second;
  return storedHour(dayRecord(day.toLocalMidnight()).get(), local.hour());
}

std::optional<HourWeather> WeatherService::at(DateTime moment) const {
  if (!enabled_) return std::nullopt;
  return hourOf(moment.toLocal());
}

std::optional<HourWeather> WeatherService::current() const { return at(Clock::now()); }

std::optional<DayWeather> WeatherService::daySummary(DateTime date) const {
  if (!enabled_) return std::nullopt;
  // Its fields name the day, also for a date held in UTC.
  const CalendarDay day = CalendarDay::of(date);
  // The day's key and its stored record are found once, not for every
  // hour: the month asks this of every cell it builds.
  const DateTime midnight = day.toLocalMidnight();
  const QString prefix = WeatherRecord::dayKey(midnight) + u'T';
  // Two levels of absence: an empty optional means the record has not been looked up yet, a null
  // pointer inside it means the day has none. A day fully covered by hours_ never causes the
  // lookup.
  std::optional<std::shared_ptr<WeatherRecord>> record;
  std::optional<DayWeather> summary;
  std::optional<qint64> firstCode, noonCode;
  for (int h = 0; h < WeatherRecord::kHours; ++h) {
    // Read back from the built time, so an hour that DateTime::local() shifts is looked up under
    // the hour it became.
    const int hour = DateTime::local(day.year(), day.month(), day.day(), h).hour();
    std::optional<HourWeather> found;
    if (const auto live = hours_.find(prefix + QString::number(hour).rightJustified(2, u'0'));
        live != hours_.end()) {
      found = live->second;
    } else {
      if (!record) record = dayRecord(midnight);
      found = storedHour(record->get(), hour);
    }
    if (!found) continue;
    if (!firstCode) firstCode = found->code;
    // The day's code is the first one found from 12 to 15: with hour 12 missing and code 2 at 13,
    // the day shows 2. If all four are missing, the day's first known code is used.
    if (!noonCode && h >= 12 && h <= 15) noonCode = found->code;
    if (!summary) summary = DayWeather{found->code, found->tempC, found->tempC};
    summary->highC = std::max(summary->highC, found->tempC);
    summary->lowC = std::min(summary->lowC, found->tempC);
  }
  // firstCode is set in the same pass that creates the summary, so it has a value whenever the
  // summary does.
  if (summary) summary->code = noonCode.value_or(*firstCode);
  return summary;
}

}  // namespace lumenfold
