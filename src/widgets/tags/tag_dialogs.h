#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QSet>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "models/tag.h"
#include "state/exchange/exchange_file.h"

namespace lumenfold {

// The sixteen colours of paths, modes and projects, always in this order.
inline constexpr const std::array<qint64, 16>& tagPalette = exchange::kPathPalette;
// What a new path or mode is given until the user picks another.
inline constexpr qint64 kNewTagColor = exchange::kPathPalette[0];

// Colour circles in wrapping lines; the chosen one is ringed, a press picks.
class ColorSwatches : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSide = 30;
  static constexpr int kGap = 10;
  static constexpr int kRing = 3;

  ColorSwatches(QList<qint64> colors, std::optional<qint64> chosen,
                std::function<void(qint64)> onPick, QWidget* parent = nullptr);

  const QList<qint64>& colors() const { return colors_; }
  const std::optional<qint64>& chosen() const { return chosen_; }
  void setChosen(std::optional<qint64> color);
  QRect swatchRect(int index) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int perLine(int width) const;

  QList<qint64> colors_;
  std::optional<qint64> chosen_;
  std::function<void(qint64)> onPick_;
};

// "New mode", "Edit label": names a tag and, for paths and modes, colours
// it. Answers the created tag, or the edited one; null when cancelled.
QCoro::Task<std::shared_ptr<Tag>> showTagEditorDialog(QWidget* context, TagKind kind,
                                                      std::shared_ptr<Tag> existing = nullptr);

// Every tag by kind, with new, edit and delete; ends when it closes.
QCoro::Task<> showTagManagerDialog(QWidget* context);

// The palette colours still free for a path (its own one ringed); none
// when cancelled.
QCoro::Task<std::optional<qint64>> showPathColorPicker(QWidget* context,
                                                       std::optional<qint64> current,
                                                       QSet<qint64> used);

}  // namespace lumenfold
