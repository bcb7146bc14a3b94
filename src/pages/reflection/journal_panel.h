#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "util/date_time.h"

class QScrollArea;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class Chapter;
class Goal;
class SettingsController;
class ThemeScope;
class QueuedBuild;

// The journal half of the Reflect screen: the day journal, the contents of
// chapters with their note days and goals, or one chapter's page. The host
// owns the day; the panel keeps only which view shows.
class JournalPanel : public QWidget {
  Q_OBJECT

 public:
  enum class JournalView { diary, toc, chapter };

  struct Callbacks {
    std::function<void()> onPrevDay;
    std::function<void()> onNextDay;
    std::function<void()> onPickDay;
    std::function<void(DateTime)> onOpenDay;
  };

  JournalPanel(DateTime day, Callbacks callbacks, QWidget* parent = nullptr);
  ~JournalPanel() override;

  DateTime day() const { return day_; }
  // The view stays as it is.
  void setDay(DateTime day);
  JournalView view() const { return view_; }
  // The id of the chapter whose page is open.
  const QString& chapterId() const { return chapterId_; }

  void openChapter(const Chapter& chapter, std::optional<QString> focusGoalId = std::nullopt);
  // Moves the host to `day` and shows its journal.
  void pickDay(DateTime day);
  // A chapter's goals, link goals replaced by their targets, each once.
  static std::vector<std::shared_ptr<Goal>> chapterGoals(AppState& app, const Chapter& chapter);

 protected:
  bool event(QEvent* event) override;

 private:
  class KeyedColumn;

  void attachScopes();
  void showView(JournalView view);
  void rebuild();
  void buildDiary();
  void buildToc();
  void buildChapterPage();
  QWidget* header(QWidget* title, QWidget* link);
  // The contents and the chapter page: a header over a scrolling list.
  void makeListPage(const QString& name);
  void replaceHeader(QWidget* header);
  QScrollArea* scrollArea(QWidget* content);
  void scrollToGoal(const QString& goalId);

  DateTime day_;
  Callbacks callbacks_;
  JournalView view_ = JournalView::diary;
  // The open chapter by id, and its name as it was, for when it is gone.
  QString chapterId_;
  QString chapterName_;
  std::optional<QString> focusGoalId_;

  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QPointer<SettingsController> settings_;
  std::unique_ptr<QueuedBuild> build_;
  QVBoxLayout* column_;
  // What the current view shows; the keyed list survives the view's
  // rebuilds so that note fields keep their state.
  QWidget* page_ = nullptr;
  KeyedColumn* list_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace lumenfold
