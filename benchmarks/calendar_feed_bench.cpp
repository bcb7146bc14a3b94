/*
 * Measures how much merging a calendar feed into the model costs on top of parsing its text. One
 * benchmark merges the whole feed into a new calendar, the other refreshes an existing calendar
 * with a feed that differs in one event. In both, the merge time includes a parse of its own, and
 * a second, separate parse of the same bytes is the yardstick beside it.
 */
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <memory>

#include "models/calendar.h"
#include "side_by_side.h"
#include "state/app_state/app_state.h"
#include "state/services/calendar_service.h"
#include "util/ics/ics_parse.h"

using namespace lumenfold;
using bench::millisecondsOf;

namespace {

constexpr int kFeedEvents = 6000;

// A subscribed feed of 6,000 timed events over three years, each with a
// description; `changed` renames one of them.
QByteArray feedBody(int changed = -1) {
  // The default of -1 matches no event number, so feedBody() renames nothing. Two bodies built
  // with different arguments differ only in the summaries of the renamed events.
  QByteArray out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//Feed//EN\r\n";
  // Room for 3 MiB is taken at once, so the appends below need not keep moving the text.
  out.reserve(3 << 20);
  for (int n = 0; n < kFeedEvents; ++n) {
    // Days stop at 28 so that each date exists in February too. Event 13 falls on 20260214 and,
    // with its hour of 9, runs from 09:00 to 09:45.
    const QByteArray date = QByteArray::number(2025 + n % 3) +
                            QByteArray::number(1 + n % 12).rightJustified(2, '0') +
                            QByteArray::number(1 + n % 28).rightJustified(2, '0');
    const QByteArray hour = QByteArray::number(7 + n % 11).rightJustified(2, '0');
    out += "BEGIN:VEVENT\r\nUID:" + QByteArray::number(n) + "@bench.test\r\n";
    out += "DTSTAMP:20250101T000000Z\r\nDTSTART:" + date + "T" + hour + "0000\r\n";
    out += "DTEND:" + date + "T" + hour + "4500\r\n";
    out += "SUMMARY:Session " + QByteArray::number(n) + (n == changed ? " (moved)" : "") + "\r\n";
    // The text needs a backslash before the comma, as iCalendar escapes commas in text values.
    out += "DESCRIPTION:Agenda for session " + QByteArray::number(n) +
           "\\, with notes and links to the shared documents.\r\n";
    out += "LOCATION:Room " + QByteArray::number(n % 40) + "\r\nEND:VEVENT\r\n";
  }
  return out + "END:VCALENDAR\r\n";
}

// The first merge of the whole feed into a new calendar, beside parsing it.
void BM_FeedFirstMergeBesideParse(benchmark::State& state) {
  const QByteArray body = feedBody();
  bench::SideBySide turns;
  for (auto _ : state) {
    state.PauseTiming();
    // Each round needs an empty model, since a second merge into the same calendar would be a
    // refresh. Building it, and tearing it down below, stays off the library's clock.
    auto app = std::make_unique<AppState>();
    const auto calendar = app->createCalendar(QStringLiteral("Feed"));
    state.ResumeTiming();
    const double merge = millisecondsOf([&] {
      benchmark::DoNotOptimize(app->mergeFeed(calendar, parseIcs(QByteArrayView(body))));
    });
    const double parse =
        millisecondsOf([&] { benchmark::DoNotOptimize(parseIcs(QByteArrayView(body)).size()); });
    turns.add(merge, parse);
    state.PauseTiming();
    app.reset();
    state.ResumeTiming();
  }
  turns.report(state, "parse+merge ms", "parse ms", 3);
}
BENCHMARK(BM_FeedFirstMergeBesideParse)->Unit(benchmark::kMillisecond)->Iterations(5);

// A refresh in which one event changed, beside parsing the feed: the merge
// itself must cost little next to reading the text.
void BM_FeedRefreshBesideParse(benchmark::State& state) {
  const QByteArray bodies[] = {feedBody(), feedBody(kFeedEvents / 2)};
  AppState app;
  const auto calendar = app.createCalendar(QStringLiteral("Feed"));
  app.mergeFeed(calendar, parseIcs(QByteArrayView(bodies[0])));
  bench::SideBySide turns;
  int round = 0;
  for (auto _ : state) {
    // The first round takes bodies[1], because bodies[0] is already merged. From then on the two
    // alternate, so each refresh finds event 3000 renamed or named back, and nothing else.
    const QByteArray& body = bodies[++round % 2];
    MergeCounts counts;
    const double merge =
        millisecondsOf([&] { counts = app.mergeFeed(calendar, parseIcs(QByteArrayView(body))); });
    const double parse =
        millisecondsOf([&] { benchmark::DoNotOptimize(parseIcs(QByteArrayView(body)).size()); });
    // Guards the meaning of the figure: a merge that changed nothing, or many events, would time a
    // different job.
    if (counts.total() != 1) state.SkipWithError("the refresh did not change one event");
    turns.add(merge, parse);
  }
  turns.report(state, "parse+merge ms", "parse ms", 2);
}
BENCHMARK(BM_FeedRefreshBesideParse)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
