#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <deque>

namespace lumenfold {

class SnackBarOverlay;

// The one application-wide way to show a transient notice. It shows its
// snack bars on the overlay of the main window, one at a time, in order.
class SnackBarMessenger : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kDefaultDuration{4000};

  static SnackBarMessenger& instance();
  // The messenger when an overlay is there to show its snack bars, else
  // null (nothing in reach).
  static SnackBarMessenger* maybeOf(QWidget* context);

  void showSnackBar(const QString& text, std::chrono::milliseconds duration = kDefaultDuration);
  // The text on screen now, empty when none.
  QString currentText() const;
  // Drops the current snack bar and any that wait.
  void clear();

 signals:
  void currentChanged(const QString& text);

 private:
  friend class SnackBarOverlay;
  struct Pending {
    QString text;
    std::chrono::milliseconds duration;
  };

  SnackBarMessenger();
  void attach(SnackBarOverlay* overlay);
  void detach(SnackBarOverlay* overlay);
  void showNext();

  QPointer<SnackBarOverlay> overlay_;
  std::deque<Pending> queue_;
  QString current_;
  QTimer timer_;
};

// The strip at the bottom of the main window that shows the messenger's
// snack bars, a long text on two lines. Mouse input passes through it.
class SnackBarOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit SnackBarOverlay(QWidget* mainWindow);
  ~SnackBarOverlay() override;

  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The text as it is drawn, one or two lines.
  const QStringList& lines() const { return lines_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();

  QString text_;
  QStringList lines_;
};

}  // namespace lumenfold
