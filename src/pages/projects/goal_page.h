#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/kit/modal.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class Goal;
class Task;
class TagFields;
class ThemeScope;

// The box that takes dropped tasks and adds a new one on a tap.
class GoalTaskZone : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 32;

  GoalTaskZone(std::function<void()> onTap,
               std::function<void(const std::shared_ptr<Task>&)> onDropTask,
               QWidget* parent = nullptr);

  bool active() const { return active_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
  std::function<void(const std::shared_ptr<Task>&)> onDropTask_;
  bool active_ = false;
};

// One goal in full: name, description, tags and path, status, canvas, due
// date, tasks, sub-canvases and prerequisites. It looks the goal up at
// every build, so a change made anywhere shows at once; the name and
// description fields keep the user's typing until a change made elsewhere
// replaces it.
class GoalPage : public QWidget {
  Q_OBJECT

 public:
  explicit GoalPage(QString goalId, QWidget* parent = nullptr);

  const QString& goalId() const { return goalId_; }
  // What closes the dialog or the page route holding the page.
  std::function<void()> onClose;

  // Null until an editor's field is first built.
  QLineEdit* nameField() const { return nameField_; }
  QPlainTextEdit* descField() const { return descField_; }
  QCheckBox* accomplishedBox() const { return accomplished_; }
  QToolButton* deleteButton() const { return delete_; }
  // Null for anyone who may not edit the tags.
  TagFields* tagFields() const { return tagFields_; }
  QWidget* content() const { return content_; }
  QScrollArea* scrollArea() const { return scroll_; }

  // Closes the page, then shows the canvas on the Projects surface.
  void openCanvas(const QString& canvasId);

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void attach(bool required);
  void scheduleBuild();
  void build();
  void buildNameRow(const std::shared_ptr<Goal>& goal, bool canEdit);
  void buildDescription(const std::shared_ptr<Goal>& goal, bool canEdit);
  void buildTags(const std::shared_ptr<Goal>& goal, bool canEdit);
  QWidget* pathOrigin(const std::shared_ptr<Goal>& goal);
  QWidget* activeRow(const std::shared_ptr<Goal>& goal);
  QWidget* projectRow(const std::shared_ptr<Goal>& goal, bool canEdit);
  QWidget* assigneesRow(const std::shared_ptr<Goal>& goal, bool canEdit);
  QWidget* dueDateRow(const std::shared_ptr<Goal>& goal, bool canEdit);
  QWidget* taskSections(const std::shared_ptr<Goal>& goal, bool canEdit);
  QWidget* subcanvases(const std::shared_ptr<Goal>& goal, bool canEdit);
  QWidget* dependencies(const std::shared_ptr<Goal>& goal, bool canEdit);
  void syncedNameController(const Goal& goal);
  void syncedDescController(const Goal& goal);
  void commitName();
  void commitDesc();
  void closePage();

  QCoro::Task<> pickColor();
  QCoro::Task<> pickDueDate();
  QCoro::Task<> moveToCanvas();
  QCoro::Task<> confirmDelete();

  QString goalId_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  bool buildPending_ = false;

  QLabel* title_;
  QToolButton* delete_;
  QScrollArea* scroll_;
  QWidget* content_;
  QVBoxLayout* column_;
  QLabel* gone_;
  // Kept across builds, so that focus and typing survive them.
  QWidget* nameRow_;
  QLabel* nameText_;
  QCheckBox* accomplished_;
  QWidget* descHost_;
  QLabel* descText_;
  QWidget* tagsHost_;
  QWidget* pathHost_ = nullptr;
  QWidget* chipsHost_ = nullptr;
  // Rebuilt from scratch each time.
  QWidget* rest_ = nullptr;

  QLineEdit* nameField_ = nullptr;
  QPlainTextEdit* descField_ = nullptr;
  std::optional<QString> lastName_;
  std::optional<QString> lastDescription_;
  TagFields* tagFields_ = nullptr;
  QString tagFieldsFor_;
};

// The window-modal dialog of the desktop layout: a scrim over the window
// and the page in a card of at most 760 × 680 in its middle. Escape or a
// click on the scrim closes it.
class GoalPageDialog : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 760;
  static constexpr int kMaxHeight = 680;

  GoalPageDialog(const QString& goalId, QWidget* context);

  GoalPage* page() const { return page_; }
  QWidget* card() const { return card_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  QPointer<QWidget> window_;
  QWidget* card_;
  GoalPage* page_;
};

// The full-screen page of the mobile layout, its layout probed anew as the
// window changes.
QWidget* goalPageRoute(const QString& goalId);

// The mobile layout pushes the route onto the window's pages; the desktop
// one opens the dialog. Returns at once.
void showGoalPage(QWidget* context, const QString& goalId);

}  // namespace lumenfold
