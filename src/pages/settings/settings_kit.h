#pragma once

#include <qcoro/qcorotask.h>

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "widgets/kit/form_controls.h"
#include "widgets/kit/glyph_icons.h"

class QScrollArea;
class QVBoxLayout;

namespace lumenfold {

class SettingsController;

// The frame of every settings page: a title bar with a back arrow and the
// title over a scrolling column at most 560 wide, centred. Back, Escape,
// Alt+Left and the mouse's back button leave the page.
class SettingsPageFrame : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxWidth = 560;

  explicit SettingsPageFrame(const QString& title, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  QAbstractButton* backButton() const { return back_; }
  // Where the page's content goes.
  QVBoxLayout* column() const { return column_; }
  QWidget* columnHost() const { return columnHost_; }
  QScrollArea* scrollArea() const { return scroll_; }
  // Off the navigator, as the system back action does.
  void goBack();

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString title_;
  QAbstractButton* back_;
  QScrollArea* scroll_;
  QWidget* columnHost_;
  QVBoxLayout* column_;
};

// Makes a subpage's body with the subpage as its parent-to-be, so that it
// reaches every scope from the start.
using SubpageBuilder = std::function<QWidget*(QWidget* context)>;

// A page opened from a hub row: the frame around exactly one body.
class SettingsSubpage : public SettingsPageFrame {
  Q_OBJECT

 public:
  explicit SettingsSubpage(const QString& title, QWidget* parent = nullptr);

  QWidget* body() const { return body_; }
  void setBody(QWidget* body);

 private:
  QWidget* body_ = nullptr;
};

// Pushes a subpage over the window's pages and builds its body there.
SettingsSubpage* pushSettingsSubpage(const QWidget* from, const QString& title,
                                     const SubpageBuilder& builder);

// A section's heading: the small title style in the accent colour.
class SectionHeader : public QLabel {
  Q_OBJECT

 public:
  explicit SectionHeader(const QString& title, QWidget* parent = nullptr);
};

// "EXPERIMENTAL" in a small tinted box.
class ExperimentalChip : public QWidget {
  Q_OBJECT

 public:
  explicit ExperimentalChip(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont chipFont() const;
};

// A switch row bound to one preference: it shows `read` of the settings and
// hands a flip to `write` without waiting, redrawing on every change of the
// preferences.
class SettingSwitch : public SwitchTile {
  Q_OBJECT

 public:
  using Read = std::function<bool(const SettingsController&)>;
  using Write = std::function<QCoro::Task<>(SettingsController&, bool)>;

  SettingSwitch(const QString& title, const QString& subtitle, Read read, Write write,
                bool experimental = false, QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void attach(bool required);
  void refresh();

  Read read_;
  Write write_;
  QPointer<SettingsController> settings_;
};

// A title with a chip beside it, for switch rows of experimental features.
QWidget* experimentalTitle(const QString& title);

// Calls `retint` whenever the theme in scope of `view` changes, so glyphs
// tinted when the view was built take the new colours; the scope is found
// once the view hangs under it.
void retintOnThemeChange(QWidget* view, std::function<void()> retint);

}  // namespace lumenfold
