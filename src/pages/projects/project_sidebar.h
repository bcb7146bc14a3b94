#pragma once

#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "pages/projects/canvas_commands.h"
#include "pages/projects/projects_page_state.h"
#include "widgets/kit/context_menus.h"
#include "widgets/kit/glyph_icons.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace lumenfold {

class Canvas;
struct Theme;

// The grey of the shared-project icon, whatever the theme.
inline constexpr Argb kSharedProjectGrey = 0xFF828282;

// The menu of a project or sub-canvas row, for the sidebar and the mobile
// sheet alike. The caller asks `canEdit` and `isOwner` once.
ContextMenuSlots canvasVerbs(const std::shared_ptr<Canvas>& canvas, const ProjectListData& data,
                             const ProjectCommands& commands, bool canEdit, bool isOwner);
// The menu of a template row; with a theme the entries carry icons and a
// divider stands before "Delete".
ContextMenuSlots templateVerbs(const std::shared_ptr<Canvas>& canvas,
                               const ProjectCommands& commands, const Theme* withIcons = nullptr);
// The entries as a drop-down below `anchor`; the chosen one runs once the
// menu has closed.
void showDropDown(QWidget* anchor, ContextMenuSlots entries);

// A dense list row: an optional leading icon, a one-line title cut with an
// ellipsis and trailing buttons; taps and right clicks go to its callbacks.
class ProjectRow : public QWidget {
  Q_OBJECT

 public:
  struct Look {
    QString title;
    std::optional<QString> subtitle{};
    int leftInset = 16;
    int rightInset = 0;
    std::optional<Glyph> leading{};
    int leadingSize = 18;
    bool greyLeading = false;
    // Italic at half opacity.
    bool inactive = false;
    bool selected = false;
  };

  explicit ProjectRow(Look look, QWidget* parent = nullptr);

  QToolButton* addTrailing(Glyph glyph, const QString& toolTip, int iconSize, const QColor& color);
  void setTrailingEnd(int inset);
  const Look& look() const { return look_; }
  // Where the title is drawn, in the row's coordinates.
  QRect titleRect() const;

  std::function<void()> onTap;
  std::function<void(QPoint globalPos)> onContextMenu;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  Look look_;
  QHBoxLayout* row_ = nullptr;
  QLabel* leading_ = nullptr;
  QWidget* title_ = nullptr;
};

// A pending invitation: tap opens it, the two buttons answer it.
class InviteTile : public ProjectRow {
  Q_OBJECT

 public:
  InviteTile(const ProjectInvite& invite, std::function<void()> onOpen,
             std::function<void()> onAccept, std::function<void()> onDecline,
             QWidget* parent = nullptr);
};

// The templates at the foot of the sidebar, folded away until asked for.
class TemplatesSection : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxListHeight = 220;

  explicit TemplatesSection(QWidget* parent = nullptr);
  void setData(const ProjectListData& data, const ProjectCommands& commands);
  bool expanded() const { return expanded_; }
  void toggle();

 private:
  void rebuild();

  ProjectListData data_;
  ProjectCommands commands_;
  bool expanded_ = false;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
};

// The project tree beside the desktop canvas.
class Sidebar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 200;

  explicit Sidebar(std::function<void()> onHide, QWidget* parent = nullptr);
  void setData(const ProjectListData& data, const ProjectCommands& commands);
  const QSet<QString>& collapsed() const { return collapsed_; }
  TemplatesSection* templatesSection() const { return templates_; }

 private:
  void rebuildList();
  void addTiles(QVBoxLayout* column, const CanvasNode& node, int depth);

  std::function<void()> onHide_;
  ProjectListData data_;
  ProjectCommands commands_;
  QSet<QString> collapsed_;
  QLabel* title_ = nullptr;
  QToolButton* add_ = nullptr;
  QToolButton* hide_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  TemplatesSection* templates_ = nullptr;
  QWidget* divider_ = nullptr;
};

}  // namespace lumenfold
