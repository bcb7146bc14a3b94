#pragma once

#include <QList>
#include <QPointer>
#include <QString>

#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/task_list_shared.h"

class QHBoxLayout;
class QScrollArea;

namespace lumenfold {

class AppState;

// One tap on a quick-access template's chip: the template, with how often
// it was done today.
class QuickActionChip : public ThemedView {
  Q_OBJECT

 public:
  QuickActionChip(QString templateId, QString name, int count, bool startsNow,
                  QWidget* parent = nullptr);

  const QString& templateId() const { return templateId_; }
  // The name, and two spaces and the count once done today.
  const QString& label() const { return label_; }
  bool done() const { return count_ > 0; }
  Glyph glyph() const;
  QSize sizeHint() const override;

 signals:
  void pressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QFont labelFont() const;

  QString templateId_;
  QString label_;
  int count_;
  bool startsNow_;
  bool down_ = false;
};

// A row of chips, one per template marked for quick access, that log the
// template (or start it now). With no such template it takes no room.
class QuickActionsStrip : public ThemedView {
  Q_OBJECT

 public:
  static constexpr int kListHeight = 38;

  explicit QuickActionsStrip(QWidget* parent = nullptr);

  QList<QuickActionChip*> chips() const { return chips_; }

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void attachScopes(bool required);
  void buildBody();
  void log(const QString& templateId);

  QPointer<AppState> app_;
  QueuedBuild rebuildLater_{this, [this] { buildBody(); }};
  QScrollArea* scroll_;
  QHBoxLayout* row_;
  QList<QuickActionChip*> chips_;
};

}  // namespace lumenfold
