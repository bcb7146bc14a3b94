#pragma once

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

namespace lumenfold::bench {

template <typename F>
double millisecondsOf(F&& fn) {
  QElapsedTimer timer;
  timer.start();
  fn();
  return timer.nsecsElapsed() / 1e6;
}

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The value that `share` of them do not exceed (nearest rank): 0.9 gives
// the 90th percentile, 1 the largest.
inline double percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  const auto rank = std::size_t(std::ceil(share * double(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// Costs of what is measured and of its yardstick, taken in turns so that
// whatever else the machine does weighs on both alike.
class SideBySide {
 public:
  void add(double cost, double yardstick) {
    costs_.push_back(cost);
    yardsticks_.push_back(yardstick);
    ratios_.push_back(cost / yardstick);
  }

  // Reports both medians under the given names and the median ratio,
  // against the bar when there is one, and the median cost against
  // `costBar` milliseconds when there is one.
  void report(benchmark::State& state, const char* costName, const char* yardstickName,
              double bar = 0, double costBar = 0) const {
    const double ratio = median(ratios_);
    const double cost = median(costs_);
    state.counters[costName] = cost;
    state.counters[yardstickName] = median(yardsticks_);
    state.counters["ratio"] = ratio;
    if (bar <= 0) return;
    const bool within = ratio <= bar && (costBar <= 0 || cost < costBar);
    QString bars = QStringLiteral("%1x").arg(bar);
    if (costBar > 0)
      bars = QStringLiteral("s of %1 and %2 ms").arg(bars).arg(costBar);
    else
      bars = QStringLiteral(" of ") + bars;
    state.SetLabel(QStringLiteral("%1 the bar%2")
                       .arg(within ? QStringLiteral("within") : QStringLiteral("OVER"), bars)
                       .toStdString());
  }

  // Reports the slowest cost and the 90th percentile under `costName`
  // with "_max" and "_p90" behind it: a median alone hides a cost that
  // only some of the runs pay.
  void reportTail(benchmark::State& state, const std::string& costName) const {
    state.counters[costName + "_max"] = percentile(costs_, 1);
    state.counters[costName + "_p90"] = percentile(costs_, 0.9);
  }

 private:
  std::vector<double> costs_, yardsticks_, ratios_;
};

}  // namespace lumenfold::bench
