#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include "models/model_object.h"
#include "widgets/kit/task_list_shared.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace lumenfold {

class AppState;
class Chip;
class FlowLayout;

struct TagFieldsOptions {
  // Write-through: every change applies to the record at once. Without one
  // the block is pending and reports changes to its owner.
  ModelObjectPtr record;
  bool showMode = true;
  bool showLabels = true;
  std::optional<QString> pendingModeId;
  QStringList pendingLabelIds;
  std::function<void(const std::optional<QString>&)> onModeChanged;
  std::function<void(const QStringList&)> onLabelsChanged;
};

// One row of the label drop-down.
struct TagDropDownRow {
  enum class Kind { match, create, empty };
  Kind kind = Kind::match;
  QString text;
  QString trailing;
  QString tagId;
};

// The labels that match what is typed, under the search field; it never
// takes the focus, so the field keeps it while a row is clicked.
class TagDropDown : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kMaxHeight = 200;
  static constexpr int kRowHeight = 36;

  explicit TagDropDown(QWidget* parent);

  void setRows(QList<TagDropDownRow> rows);
  const QList<TagDropDownRow>& rows() const { return rows_; }
  QRect rowRect(int index) const;
  // The row's rectangle in this view, scrolled into sight first.
  QRect visibleRowRect(int index);

 signals:
  void picked(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  class List;
  QScrollArea* scroll_;
  List* list_;
  QList<TagDropDownRow> rows_;
};

// The Tags block of the editors: the record's mode as chips, its labels
// as chips with counts, and a search field that adds or creates labels.
class TagFields : public QWidget {
  Q_OBJECT

 public:
  explicit TagFields(TagFieldsOptions options, QWidget* parent = nullptr);
  ~TagFields() override;

  // Pending form: what the owner holds now, after a change of its own.
  void setPending(std::optional<QString> modeId, QStringList labelIds);

  std::optional<QString> modeId() const;
  QStringList labelIds() const;
  // False when the user may not change the record's tags.
  bool editable() const;

  QList<Chip*> modeChips() const { return modeChips_; }
  Chip* newModeChip() const { return newMode_; }
  QList<Chip*> labelChips() const { return labelChips_; }
  QLineEdit* searchField() const { return search_; }
  QPushButton* manageButton() const { return manage_; }
  // Null until the field first has the focus.
  TagDropDown* dropDown() const { return dropDown_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attachScopes(bool required);
  void rebuild();
  void rebuildModes();
  void rebuildLabels();
  void syncDropDown();
  void placeDropDown();
  void applyMode(const std::optional<QString>& id);
  void bumpLabel(const QString& id, int delta);
  void createLabel(const QString& name);
  void submit();
  void pickRow(int index);
  QCoro::Task<> newMode();
  QCoro::Task<> openManager();

  TagFieldsOptions options_;
  QPointer<AppState> app_;
  QueuedBuild rebuildLater_{this, [this] { rebuild(); }};

  QPushButton* manage_ = nullptr;
  QWidget* modeBox_ = nullptr;
  FlowLayout* modeFlow_ = nullptr;
  QWidget* labelBox_ = nullptr;
  FlowLayout* labelFlow_ = nullptr;
  QLineEdit* search_ = nullptr;
  QList<Chip*> modeChips_;
  Chip* newMode_ = nullptr;
  QList<Chip*> labelChips_;
  QPointer<TagDropDown> dropDown_;
};

// "Tags": the block for one record, write-through, with "Done".
QCoro::Task<> showRecordTagsDialog(QWidget* context, ModelObjectPtr record);

}  // namespace lumenfold
