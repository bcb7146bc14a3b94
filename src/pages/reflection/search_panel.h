#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "state/analytics/reflection_filters.h"

class QLineEdit;
class QPushButton;
class QTimer;

namespace lumenfold {

class ActiveFilterChips;
class AppState;
class SearchResults;
class ThemeScope;

// The history search under the analytics: a search field, the filters as
// removable chips and the hits grouped by kind. It owns no filters: every
// change goes to `onChanged` as a new value, and the host hands it back
// through `setFilters`.
class SearchPanel : public QWidget {
  Q_OBJECT

 public:
  // Typing waits this long after the last keystroke before it searches.
  static constexpr std::chrono::milliseconds kTypingDebounce{250};

  SearchPanel(ReflectionFilters filters, std::function<void(ReflectionFilters)> onChanged,
              QWidget* parent = nullptr);
  ~SearchPanel() override;

  const ReflectionFilters& filters() const { return filters_; }
  // A new filters value, even one equal to the last: the field follows its
  // text and the results start again from the first page.
  void setFilters(ReflectionFilters filters);

 protected:
  bool event(QEvent* event) override;

 private:
  void attach(bool required);
  void restyle();
  void emitFilters(ReflectionFilters filters);
  bool hasNonNameFilters() const;
  QCoro::Task<> openFilters();
  void showFilters();

  ReflectionFilters filters_;
  std::function<void(ReflectionFilters)> onChanged_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QString typed_;

  QLineEdit* field_;
  QPushButton* filtersButton_;
  QTimer* debounce_;
  ActiveFilterChips* chips_;
  SearchResults* results_;
};

}  // namespace lumenfold
