#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace lumenfold {

class AppState;
class MarkdownEditingController;
class SettingsController;
class SyncEntity;
class ThemeScope;

// A journal text written where it stands and saved quietly: each change
// goes straight into the record, stamped for saving and sync with no undo
// entry and no notification; the database write follows 600 ms later, or
// at once when the field loses focus or a box is ticked in the read view.
// The field holds the record's id and finds the live record at each write,
// so an undo or a merge never leaves it writing into a stale object, and
// nothing is written once the record is gone.
class JournalTextField : public QWidget {
  Q_OBJECT

 public:
  ~JournalTextField() override;

  const QString& recordId() const { return recordId_; }
  bool editing() const { return editing_; }
  bool editable() const;
  // The text field while one is shown.
  QPlainTextEdit* editor() const { return editor_; }

  // The parent's rebuild: shows the record's text unless the field has focus.
  void rebuild();
  // Opens the markdown editor with the caret in it.
  void startEditing();

 protected:
  JournalTextField(QString recordId, QString hint, QWidget* parent);

  // The live record and its text, found by id at each use; none once the
  // record is gone. Held no longer than the call.
  struct Live {
    SyncEntity* record;
    QString* text;
  };
  virtual std::optional<Live> live(AppState& app) const = 0;
  // Stamps the record as changed without undo entry or notification.
  virtual void markQuiet(AppState& app, SyncEntity& record) const;

  bool event(QEvent* event) override;

 private:
  void attachScopes();
  QString storedText() const;
  void clear();
  void buildField(bool markdown, bool editable);
  void buildReadView(bool editable);
  void restyleField(bool markdown);
  void write(const QString& text);
  void onFocusLost();
  void onCheckboxChanged(const QString& text);

  QString recordId_;
  QString hint_;
  QPointer<AppState> app_;
  QPointer<ThemeScope> themes_;
  QPointer<SettingsController> settings_;
  QVBoxLayout* column_;
  QWidget* shown_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  MarkdownEditingController* controller_ = nullptr;
  bool editing_ = false;
};

// An event's notes.
class JournalNoteField : public JournalTextField {
  Q_OBJECT

 public:
  explicit JournalNoteField(QString eventId, QWidget* parent = nullptr);

 protected:
  std::optional<Live> live(AppState& app) const override;
  void markQuiet(AppState& app, SyncEntity& record) const override;
};

// A chapter's note.
class ChapterNoteField : public JournalTextField {
  Q_OBJECT

 public:
  explicit ChapterNoteField(QString chapterId, QWidget* parent = nullptr);

 protected:
  std::optional<Live> live(AppState& app) const override;
};

// A goal's description, on chapter pages.
class GoalDescriptionField : public JournalTextField {
  Q_OBJECT

 public:
  explicit GoalDescriptionField(QString goalId, QWidget* parent = nullptr);

 protected:
  std::optional<Live> live(AppState& app) const override;
};

}  // namespace lumenfold
