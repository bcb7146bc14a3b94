#pragma once

#include <QPointer>

#include "widgets/kit/modal.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

// A modal sheet along the bottom of the window, the full window wide and as
// tall as its content needs up to 9/16 of the window, over a scrim. Its
// content scrolls; subclasses fill `content()`.
class BottomSheet : public ModalDialog {
  Q_OBJECT

 public:
  static constexpr double kRadius = tokens::kRadiusXl;

  // `name` names the sheet; its scroll area and content are `name` with
  // "Scroll" and "Content" after it. `topPad` lies above the scroll area.
  BottomSheet(QWidget* context, const QString& name, double scrimOpacity, int topPad = 0);
  ~BottomSheet() override;

 protected:
  QWidget* content() const { return content_; }
  // Fits the sheet to its content again; for a content that changed.
  void placeAtBottom();

  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> window_;
  QPointer<QWidget> scrim_;
  QWidget* content_;
  double scrimOpacity_;
  int topPad_;
};

}  // namespace lumenfold
