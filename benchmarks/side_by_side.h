#pragma once

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QString>
#include <algorithm>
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
  // against the bar when there is one.
  void report(benchmark::State& state, const char* costName, const char* yardstickName,
              double bar = 0) const {
    const double ratio = median(ratios_);
    state.counters[costName] = median(costs_);
    state.counters[yardstickName] = median(yardsticks_);
    state.counters["ratio"] = ratio;
    if (bar <= 0) return;
    state.SetLabel(QStringLiteral("%1 the bar of %2x")
                       .arg(ratio <= bar ? QStringLiteral("within") : QStringLiteral("OVER"))
                       .arg(bar)
                       .toStdString());
  }

 private:
  std::vector<double> costs_, yardsticks_, ratios_;
};

}  // namespace lumenfold::bench
