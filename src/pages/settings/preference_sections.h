#pragma once

#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

#include "widgets/kit/glyph_icons.h"

class QToolButton;

namespace lumenfold {

class AppState;
class LayoutScope;
class SettingsController;
class SwitchTile;

namespace preferences {
class AccentSwatch;
class SettingChoice;
}  // namespace preferences

// The theme mode, the true-black switch and the accent swatches. It follows
// every change of the preferences and of the theme while it is open.
class AppearanceSection : public QWidget {
  Q_OBJECT

 public:
  explicit AppearanceSection(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void attach(bool required);
  void refresh();
  void showMode();

  QPointer<SettingsController> settings_;
  std::vector<std::pair<QToolButton*, Glyph>> segments_;
  QWidget* trueBlack_;
  std::vector<preferences::AccentSwatch*> swatches_;
};

// Scheduling and drag preferences; the merge switch follows the model, the
// Days in Plan drop-down shows only in the mobile layout.
class SchedulingSection : public QWidget {
  Q_OBJECT

 public:
  explicit SchedulingSection(QWidget* parent = nullptr);

 protected:
  bool event(QEvent* event) override;

 private:
  void attach(bool required);
  void refresh();
  void showMerge();
  void showLayout();

  QPointer<SettingsController> settings_;
  QPointer<AppState> app_;
  QPointer<LayoutScope> layout_;
  SwitchTile* merge_;
  QWidget* plannerDays_;
  std::vector<preferences::SettingChoice*> choices_;
};

// The journal and note switches.
class ReflectSection : public QWidget {
  Q_OBJECT

 public:
  explicit ReflectSection(QWidget* parent = nullptr);
};

}  // namespace lumenfold
