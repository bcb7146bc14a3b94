#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>
#include <vector>

#include "pages/projects/canvas_commands.h"
#include "pages/projects/projects_page_state.h"
#include "widgets/kit/bottom_sheet.h"

class QAbstractButton;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class Canvas;

// Above the canvas in the mobile layout: the open project's name, which
// opens the project sheet, and "New project".
class MobileCanvasBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kHeight = 44;

  explicit MobileCanvasBar(QWidget* parent = nullptr);
  void setData(std::vector<std::shared_ptr<Canvas>> canvases, const ProjectListData& data,
               const ProjectCommands& commands);
  QAbstractButton* titleButton() const { return title_; }
  QToolButton* addButton() const { return add_; }

 private:
  std::vector<std::shared_ptr<Canvas>> canvases_;
  ProjectListData data_;
  ProjectCommands commands_;
  QAbstractButton* title_ = nullptr;
  QToolButton* add_ = nullptr;
};

// The sheet along the bottom of the window that lists what the desktop
// sidebar lists. A row closes it first, then runs its action.
class ProjectSheet : public BottomSheet {
  Q_OBJECT

 public:
  ProjectSheet(QWidget* context, const ProjectListData& data, const ProjectCommands& commands);
  ~ProjectSheet() override;

  // The action a row chose, run once the sheet has closed.
  std::function<void()> chosen;

 protected:
 private:
  void addTiles(QVBoxLayout* column, const CanvasNode& node, int depth);
  void choose(std::function<void()> action);

  ProjectListData data_;
  ProjectCommands commands_;
};

// Opens the project sheet over the page; completes when it has closed and
// the chosen row's action has run.
QCoro::Task<> showProjectPicker(QWidget* context, ProjectListData data, ProjectCommands commands);

}  // namespace lumenfold
