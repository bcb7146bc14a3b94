#pragma once

#include <QPointer>
#include <QWidget>

#include "pages/projects/canvas_commands.h"
#include "pages/projects/projects_page_state.h"
#include "widgets/kit/cloud_session_scope.h"

class QToolButton;

namespace lumenfold {

class CloudSessionScope;
struct ShareHead;

class AppRouter;
class AppState;
class CanvasScene;
class LayoutScope;
class MobileCanvasBar;
class Sidebar;
class ThemeScope;

// The projects screen: one project canvas at a time.
class ProjectsPage : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectsPage(QWidget* parent = nullptr);
  ~ProjectsPage() override;

  // None until the page hangs under the root.
  ProjectsPageState* state() const { return state_; }
  CanvasScene* scene() const { return scene_; }
  const ProjectListData& listData() const { return listData_; }
  const ProjectCommands& projectCommands() const { return projectCommands_; }
  CanvasCommands* commands() const { return commands_; }
  Sidebar* sidebar() const { return sidebar_; }
  MobileCanvasBar* mobileBar() const { return mobileBar_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void attach(bool required);
  // Chooses the open canvas, reports it and lays the page out again.
  void build();
  void placeOverlays();
  // The badge and bar of an open template canvas, made again on each build.
  void buildTemplateOverlays();
  // The shared-project pill and the panel of an open invitation.
  void buildShareOverlays();
  // The open invitation while it is pending for a verified account.
  std::shared_ptr<ShareHead> openInvite() const;

  QPointer<AppState> app_;
  QPointer<AppRouter> router_;
  QPointer<LayoutScope> layout_;
  QPointer<ThemeScope> theme_;
  ProjectsPageState* state_ = nullptr;
  CanvasScene* scene_ = nullptr;
  QToolButton* showList_ = nullptr;
  CanvasCommands* commands_ = nullptr;
  Sidebar* sidebar_ = nullptr;
  QWidget* sidebarDivider_ = nullptr;
  MobileCanvasBar* mobileBar_ = nullptr;
  QWidget* barDivider_ = nullptr;
  QPointer<QWidget> templateBar_;
  QPointer<QWidget> templateBadge_;
  QPointer<CloudSessionScope> session_;
  QPointer<QWidget> pill_;
  QPointer<QWidget> invitePanel_;
  ProjectCommands projectCommands_;
  ProjectListData listData_;
  bool building_ = false;
};

}  // namespace lumenfold
