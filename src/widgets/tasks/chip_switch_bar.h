#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "util/date_time.h"

class QLabel;
class QToolButton;

namespace lumenfold {

class AppState;
class LayoutScope;
class TagChipDraggable;
class ThemeScope;

enum class ChipBarTab { modes, goals, labels };

// How long a chip takes to change its look.
inline constexpr std::chrono::milliseconds kChipLookDuration{120};

// The strip of tag chips above a task list: modes, goals or labels, one set
// at a time. The filters belong to the owning list, which calls setFilters
// after its callbacks ran.
class ChipSwitchBar : public QWidget {
  Q_OBJECT

 public:
  using FilterChanged = std::function<void(std::optional<QString>)>;

  // `day` is the owning list's day (today when none); `compact` keeps the
  // cycling button also on the desktop.
  ChipSwitchBar(FilterChanged onModeFilter, FilterChanged onLabelFilter,
                std::optional<DateTime> day, bool compact, QWidget* parent = nullptr);

  void setFilters(std::optional<QString> modeFilterId, std::optional<QString> labelFilterId);
  void setDay(std::optional<DateTime> day);
  ChipBarTab tab() const { return tab_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class ChipArea;
  class SelectionStrip;
  struct Placement;

  void attachScopes(bool required);
  void restyle();
  void rebuild();
  void buildChips();
  void setTab(ChipBarTab tab);
  bool mobile() const;
  bool showsStrip() const;
  bool cycling() const;
  // Where everything goes at `width`; `apply` moves the children there.
  Placement place(int width) const;
  void layOut();

  FilterChanged onModeFilter_;
  FilterChanged onLabelFilter_;
  std::optional<DateTime> day_;
  bool compact_;
  std::optional<QString> modeFilterId_;
  std::optional<QString> labelFilterId_;
  ChipBarTab tab_ = ChipBarTab::modes;

  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QPointer<LayoutScope> layoutScope_;

  ChipArea* area_;
  QLabel* note_;
  QWidget* segments_;
  QToolButton* cycle_;
  SelectionStrip* strip_;
  // The chips of the shown tab by their key, kept across builds so that a
  // chip under the pointer stays the same widget.
  QHash<QString, TagChipDraggable*> chips_;
};

}  // namespace lumenfold
