#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "models/recurrence.h"
#include "util/date_time.h"
#include "widgets/kit/modal.h"
#include "widgets/kit/share_session.h"
#include "widgets/kit/sync_hold.h"
#include "widgets/kit/task_list_shared.h"
#include "widgets/kit/tokens.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class Chapter;
class CloudServicesScope;
class RecurrenceField;
class TagFields;

// The days a chapter spans, both ends counted: calendar days, so a night
// with a clock change in between counts as one day like any other.
int chapterLengthDays(DateTime start, DateTime end);

// Creates a chapter or edits one. Name, note, days and repetition are
// working values written on Save as one step; tags of an existing chapter,
// its goals and its tasks act at once.
class ChapterEditDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kContentWidth = tokens::kDialogWidth;

  // An existing chapter.
  ChapterEditDialog(std::shared_ptr<Chapter> chapter, QWidget* context);
  // A new chapter over the two days, in either order; today stands in for
  // a missing one.
  ChapterEditDialog(std::optional<DateTime> oneDay, std::optional<DateTime> otherDay,
                    QWidget* context);
  ~ChapterEditDialog() override;

  // Null for a new chapter.
  const std::shared_ptr<Chapter>& chapter() const { return chapter_; }
  bool isNew() const { return !chapter_; }
  bool mayEdit() const { return mayEdit_; }
  DateTime start() const { return start_; }
  DateTime end() const { return end_; }
  const Recurrence& recurrence() const { return recurrence_; }

  QLineEdit* nameField() const { return name_; }
  QPlainTextEdit* noteField() const { return note_; }
  QPushButton* startButton() const { return startButton_; }
  QPushButton* endButton() const { return endButton_; }
  QLabel* lengthLabel() const { return length_; }
  // Null while a note or nothing stands in its place.
  RecurrenceField* repeatField() const { return repeatField_; }
  QLabel* repeatNote() const { return repeatNote_; }
  TagFields* tagFields() const { return tags_; }
  // The collaborators row; empty while no account is signed in.
  QWidget* shareBox() const { return shareBox_; }
  QWidget* goalsBox() const { return goalsBox_; }
  QWidget* tasksBox() const { return tasksBox_; }
  QPushButton* saveButton() const { return save_; }
  // Null for a new chapter.
  QPushButton* deleteButton() const { return delete_; }

 private:
  class AddTaskBox;

  void build(const QString& title);
  QWidget* dateRow();
  void showDates();
  void rebuildRepeat();
  void rebuildSections();
  void rebuildShare();
  void rebuildGoals();
  void rebuildTasks();
  QCoro::Task<> pickDay(bool forStart);
  void chooseDay(bool forStart, CalendarDay day);
  QCoro::Task<> shareChapter();
  QCoro::Task<> addGoal();
  void openGoal(const QString& goalId);
  void save();
  QCoro::Task<> remove();
  ShareSession* shares() const;
  std::optional<ShareHead> chapterShare() const;

  AppState& app_;
  SyncHold hold_;
  QPointer<CloudServicesScope> cloud_;
  std::shared_ptr<Chapter> chapter_;
  bool mayEdit_;
  bool isOccurrence_;
  DateTime start_;
  DateTime end_;
  Recurrence recurrence_;
  std::optional<QString> pendingModeId_;
  QStringList pendingLabelIds_;
  QueuedBuild sectionsLater_{this, [this] { rebuildSections(); }};
  QueuedBuild tasksLater_{this, [this] { rebuildTasks(); }};

  QLineEdit* name_ = nullptr;
  QPlainTextEdit* note_ = nullptr;
  QPushButton* startButton_ = nullptr;
  QPushButton* endButton_ = nullptr;
  QLabel* length_ = nullptr;
  QWidget* repeatBox_ = nullptr;
  RecurrenceField* repeatField_ = nullptr;
  QLabel* repeatNote_ = nullptr;
  // What the repeat line was built for, so a rebuild keeps the field.
  int repeatKind_ = -1;
  DateTime repeatAnchor_;
  TagFields* tags_ = nullptr;
  QWidget* shareBox_ = nullptr;
  std::optional<QString> shownShareId_;
  QWidget* goalsBox_ = nullptr;
  QWidget* tasksBox_ = nullptr;
  QPushButton* save_ = nullptr;
  QPushButton* delete_ = nullptr;
};

// Opens the editor on an existing chapter; completes when it closes.
QCoro::Task<> showChapterEditDialog(QWidget* context, std::shared_ptr<Chapter> chapter);

// Opens the editor on a new chapter from `first` to `last`; the days may
// come in either order. Completes when it closes.
QCoro::Task<> showNewChapterDialog(QWidget* context, std::optional<DateTime> last,
                                   std::optional<DateTime> first);

}  // namespace lumenfold
