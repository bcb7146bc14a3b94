#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "util/color_scheme.h"

class QWidget;

namespace lumenfold {

class AppState;
class Canvas;
class ProjectsPageState;

// The colours a project may take, in the order the colour dialog offers them.
inline constexpr std::array<Argb, 16> kProjectColors{
    0xFF5B6CF0, 0xFF3FB950, 0xFFE3B341, 0xFFEC6A5E, 0xFFB46CF0, 0xFF2AA5C7,
    0xFFE0719C, 0xFF8A94A6, 0xFFF2843C, 0xFF8FC93A, 0xFF3D9BF0, 0xFFD45CC4,
    0xFFE25563, 0xFF2BC2C2, 0xFF9C7B53, 0xFF7E8CF0};

// A pending invitation to a shared project.
struct ProjectInvite {
  QString shareId;
  QString name;
};

// The whole-canvas commands and invitation answers that the sidebar, the
// mobile bar and its sheet offer next to the page's list data. An empty
// function is an entry that is not offered.
struct ProjectCommands {
  std::function<void()> onNewProject;
  std::function<void()> onNewTemplate;
  std::function<void()> onImportTemplate;
  std::function<void(const Canvas&)> onExportTemplate;
  std::function<void(const Canvas&)> onUseTemplate;
  std::function<void(const Canvas&)> onDeleteTemplate;
  std::function<void(const Canvas&)> onSaveAsTemplate;
  std::function<void(const Canvas&)> onRename;
  std::function<void(const Canvas&)> onDelete;
  std::function<void(const Canvas&)> onDelegation;
  std::function<void(const Canvas&)> onColor;
  // Only with a verified account.
  std::function<void(const Canvas&)> onPublishTemplate;
  std::function<void(const Canvas&)> onShare;
  std::vector<ProjectInvite> invites;
  std::function<void(const ProjectInvite&)> onOpenInvite;
  std::function<void(const ProjectInvite&)> onAcceptInvite;
  std::function<void(const ProjectInvite&)> onDeclineInvite;
};

// The commands of the projects page that act on whole canvases. Each runs
// its dialogs as a coroutine and stops when one is cancelled or the page
// has gone meanwhile.
class CanvasCommands : public QObject {
  Q_OBJECT

 public:
  CanvasCommands(QWidget* page, AppState& app, ProjectsPageState& state);

  ProjectCommands commands();

  QCoro::Task<> newCanvas(bool isTemplate = false);
  QCoro::Task<> renameCanvas(std::shared_ptr<Canvas> canvas);
  QCoro::Task<> deleteCanvas(std::shared_ptr<Canvas> canvas);
  QCoro::Task<> projectColor(std::shared_ptr<Canvas> canvas);
  QCoro::Task<> showDelegation(std::shared_ptr<Canvas> canvas);
  QCoro::Task<> useTemplate(std::shared_ptr<Canvas> templateCanvas);
  void saveAsTemplate(const std::shared_ptr<Canvas>& canvas);
  QCoro::Task<> importTemplate();
  QCoro::Task<> exportTemplate(std::shared_ptr<Canvas> canvas);
  QCoro::Task<> deleteTemplate(std::shared_ptr<Canvas> templateCanvas);
  QCoro::Task<> publishTemplate(std::shared_ptr<Canvas> templateCanvas);

  // What follows an answered invitation: its panel closes and, once
  // accepted, the shared canvas opens when it is here already.
  std::function<void(bool)> inviteAnswered(const QString& shareId);

  // The bar and badge the scene floats over a template canvas.
  QWidget* templateBar(const std::shared_ptr<Canvas>& templateCanvas, QWidget* parent);
  static QWidget* templateBadge(QWidget* parent);

 private:
  void open(const QString& canvasId);
  void snack(const QString& text);

  QPointer<QWidget> page_;
  QPointer<AppState> app_;
  ProjectsPageState& state_;
};

// The file name an exported canvas tree is offered under.
QString projectExportFileName(const QString& canvasName);

}  // namespace lumenfold
