#pragma once

#include <QList>
#include <memory>
#include <vector>

#include "util/date_time.h"

namespace lumenfold {

class Chapter;
class Event;

// One block of the journal's contents: a chapter and the days inside it on
// which some event has a written note, or (no chapter) the note days that
// lie in no chapter.
struct JournalTocGroup {
  std::shared_ptr<Chapter> chapter;
  // Local midnights, ascending, each once.
  QList<DateTime> days;
};

// The contents' groups, in the order of `chapters`, then the other days.
// Reads the clock once, for today; changes nothing.
QList<JournalTocGroup> buildJournalToc(const std::vector<std::shared_ptr<Chapter>>& chapters,
                                       const QList<std::shared_ptr<Event>>& events,
                                       bool hideEventlessChapters, bool hideFutureChapters,
                                       bool hideNonChapterDays);

}  // namespace lumenfold
