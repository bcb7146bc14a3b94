#pragma once

#include "models/weather_record.h"
#include "state/stores/record_store.h"

namespace lumenfold {

class WeatherStore : public RecordStore<WeatherRecord> {
 public:
  explicit WeatherStore(MutationTracker& tracker) : RecordStore(tracker, RecordKind::Weather) {}

  std::shared_ptr<WeatherRecord> forDay(DateTime date, double lat, double lon) const;
  std::vector<std::shared_ptr<WeatherRecord>> onDay(DateTime date) const;
  // Merges one day's hours into the record of that day and place, making it
  // when there is none; touches only what changed (a new record always).
  std::shared_ptr<WeatherRecord> mergeDay(const std::vector<std::optional<qint64>>& codes,
                                          DateTime date, const QString& ownerId,
                                          const std::vector<std::optional<double>>& temps,
                                          double lat, double lon);
};

}  // namespace lumenfold
