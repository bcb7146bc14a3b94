/*
 * Builds the journal's contents in two passes: each chapter is first paired with the note days it
 * contains, then the chapters the options hide are dropped. Two sets of local days feed this: days
 * on which some event starts, which decide whether a chapter is eventless, and those among them
 * with written notes, which become the entries. Note days outside the chapters form a last group
 * with a null chapter.
 */
#include "state/journal_toc.h"

#include <QSet>
#include <algorithm>

#include "models/chapter.h"
#include "models/event.h"
#include "util/dates.h"

namespace lumenfold {

QList<JournalTocGroup> buildJournalToc(const std::vector<std::shared_ptr<Chapter>>& chapters,
                                       const QList<std::shared_ptr<Event>>& events,
                                       bool hideEventlessChapters, bool hideFutureChapters,
                                       bool hideNonChapterDays) {
  QSet<DateTime> eventDays;
  QSet<DateTime> noteDaySet;
  for (const std::shared_ptr<Event>& event : events) {
    const DateTime day = dateOnly(event->start.toLocal());
    eventDays.insert(day);
    // Notes of blanks only give no entry, though the day still counts as an event day for the
    // eventless test.
    if (!event->notes.trimmed().isEmpty()) noteDaySet.insert(day);
  }
  QList<DateTime> noteDays(noteDaySet.begin(), noteDaySet.end());
  std::sort(noteDays.begin(), noteDays.end());

  // Covered before any chapter is dropped: a note day inside a hidden
  // chapter belongs to no other group either.
  QSet<DateTime> covered;
  QList<JournalTocGroup> candidates;
  for (const std::shared_ptr<Chapter>& chapter : chapters) {
    JournalTocGroup group{chapter, {}};
    for (const DateTime& day : noteDays) {
      // No break after a match: a day inside two overlapping chapters is listed under both.
      if (!chapter->contains(day)) continue;
      group.days.append(day);
      covered.insert(day);
    }
    candidates.append(std::move(group));
  }

  const DateTime today = dateOnly(Clock::now().toLocal());
  QList<JournalTocGroup> groups;
  for (JournalTocGroup& group : candidates) {
    const Chapter& chapter = *group.chapter;
    // A chapter that starts today is not yet future and stays.
    if (hideFutureChapters && dateOnly(chapter.startDate) > today) continue;
    // A chapter with a note of its own stays even when no event starts inside it.
    if (hideEventlessChapters && chapter.note.trimmed().isEmpty() &&
        std::none_of(eventDays.begin(), eventDays.end(),
                     [&](const DateTime& day) { return chapter.contains(day); }))
      continue;
    groups.append(std::move(group));
  }

  QList<DateTime> otherDays;
  for (const DateTime& day : noteDays)
    if (!covered.contains(day)) otherDays.append(day);
  if (!otherDays.isEmpty() && !hideNonChapterDays) groups.append({nullptr, otherDays});
  return groups;
}

}  // namespace lumenfold
