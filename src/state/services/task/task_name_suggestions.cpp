/*
 * Two lookups turn typed text into a short list of existing records. Each filters its input, pairs
 * every survivor with its lower-cased name, sorts the pairs and returns the leading records. Tasks
 * are ranked by fuzzy score, templates by where the query begins in the name.
 */
#include "state/services/task/task_name_suggestions.h"

#include <QRegularExpression>
#include <algorithm>

#include "util/fuzzy_match.h"

namespace lumenfold {

namespace {

constexpr double kSuggestedScore = 0.55;
constexpr std::size_t kMaxTasks = 4;
constexpr std::size_t kMaxTemplates = 3;

template <typename Record>
struct Ranked {
  std::shared_ptr<Record> record;
  QString lowerName;
  double score = 0;
};

// Equal keys keep the order they came in.
template <typename Record>
void sortByName(std::vector<Ranked<Record>>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const Ranked<Record>& a, const Ranked<Record>& b) {
                     return a.lowerName < b.lowerName;
                   });
}

}  // namespace

std::vector<std::shared_ptr<Task>> taskNameSuggestions(
    const QString& query, const std::vector<std::shared_ptr<Task>>& tasks) {
  // The length is taken after trimming, so one letter among spaces still gives nothing.
  if (query.trimmed().size() < 2) return {};
  const QStringList queryWords = fuzzyWords(query);
  std::vector<Ranked<Task>> ranked;
  for (const auto& task : tasks) {
    if (task->isCompleted || task->archived || task->parentId) continue;
    const double score = fuzzyNameScoreFor(queryWords, task->name);
    if (score >= kSuggestedScore) ranked.push_back({task, task->name.toLower(), score});
  }
  // Sorting by name first lets the stable score sort below keep ties alphabetical: b 0.9, a 0.9, c
  // 0.6 comes out as a, b, c.
  sortByName(ranked);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked<Task>& a, const Ranked<Task>& b) { return a.score > b.score; });
  std::vector<std::shared_ptr<Task>> out;
  for (std::size_t i = 0; i < ranked.size() && i < kMaxTasks; ++i) out.push_back(ranked[i].record);
  return out;
}

std::vector<std::shared_ptr<Template>> templateSuggestions(
    const QString& query, const std::vector<std::shared_ptr<Template>>& templates) {
  const QString q = query.trimmed().toLower();
  // Each name starts with the empty string, so a blank query would otherwise match every active
  // task template.
  if (q.isEmpty()) return {};
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  std::vector<Ranked<Template>> starts;
  std::vector<Ranked<Template>> wordStarts;
  for (const auto& tmpl : templates) {
    if (!tmpl->active || tmpl->deleted || tmpl->kind != QLatin1String("task")) continue;
    const QString name = tmpl->name.toLower();
    if (name.startsWith(q)) {
      starts.push_back({tmpl, name});
      // Skipping the word test keeps a template out of both groups, so it can't be suggested
      // twice.
      continue;
    }
    // The pieces hold no spaces, so a query of several words can match only at the start of the
    // whole name.
    const QStringList words = name.split(spaces, Qt::SkipEmptyParts);
    if (std::any_of(words.begin(), words.end(), [&](const QString& w) { return w.startsWith(q); }))
      wordStarts.push_back({tmpl, name});
  }
  sortByName(starts);
  sortByName(wordStarts);
  std::vector<std::shared_ptr<Template>> out;
  // Whole-name matches all come before word matches: two of each yield both of the former and the
  // first of the latter.
  for (const auto* group : {&starts, &wordStarts}) {
    for (const auto& entry : *group) {
      if (out.size() == kMaxTemplates) return out;
      out.push_back(entry.record);
    }
  }
  return out;
}

}  // namespace lumenfold
