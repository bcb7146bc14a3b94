#pragma once

#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "models/sync_entity.h"
#include "util/date_time.h"
#include "util/json.h"

namespace lumenfold {

// The hourly weather of one day at one place. The id comes from the rounded
// place and the day, so every device lands the same day in the same record.
class WeatherRecord : public SyncEntity {
 public:
  static constexpr int kHours = 24;
  using Temps = std::array<std::optional<double>, kHours>;
  using Codes = std::array<std::optional<qint64>, kHours>;

  struct Args {
    QString id;
    QString day;
    double lat = 0;
    double lon = 0;
    // Only the first 24 values are kept; missing hours stay empty.
    std::vector<std::optional<double>> tempsC;
    std::vector<std::optional<qint64>> codes;
    QString placeName;
    std::optional<DateTime> createdAt;  // now when not given
    SyncEntity::Init sync;
  };

  explicit WeatherRecord(Args args);

  QString id;
  double lat = 0;  // degrees, one decimal
  double lon = 0;
  QString day;     // zero-padded yyyy-mm-dd
  Temps tempsC;    // slot h: local hour h, degrees Celsius
  Codes codes;     // slot h: the forecast service's weather code
  QString placeName;
  DateTime createdAt;

  // "wx-<lat>x<lon>-<yyyymmdd>", each coordinate rounded to one decimal.
  static QString idFor(DateTime day, double lat, double lon);
  // Zero-padded, unlike the day key of the date helpers.
  static QString dayKey(DateTime date);

  // Takes every present value that differs from its slot; none never clears
  // a slot. Answers whether anything changed.
  bool mergeHours(const std::vector<std::optional<double>>& temps,
                  const std::vector<std::optional<qint64>>& codes);

  RecordKind recordKind() const override { return RecordKind::Weather; }
  const QString& recordId() const override { return id; }
  Json toJson() const override;
  static std::shared_ptr<WeatherRecord> fromJson(const Json& json);
};

}  // namespace lumenfold
