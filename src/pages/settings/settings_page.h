#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <vector>

#include "pages/settings/settings_kit.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

class CloudSession;

// A hub row: the glyph in the accent colour, the title, a one-line subtitle
// cut with an ellipsis and a chevron; a click opens its subpage.
class HubRow : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kHeight = 64;
  static constexpr int kIconSize = tokens::kIconXl;

  HubRow(Glyph icon, const QString& title, const QString& subtitle, SubpageBuilder builder,
         QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  const QString& subtitle() const { return subtitle_; }
  void setSubtitle(const QString& subtitle);
  // The subtitle as painted at the current width.
  QString shownSubtitle() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textRect() const;
  QFont subtitleFont() const;
  void open();

  Glyph icon_;
  QString title_;
  QString subtitle_;
  SubpageBuilder builder_;
};

// The settings hub: a page titled "Settings" listing the areas.
class SettingsPage : public SettingsPageFrame {
  Q_OBJECT

 public:
  explicit SettingsPage(QWidget* parent = nullptr);

  const std::vector<HubRow*>& rows() const { return rows_; }
  HubRow* row(const QString& title) const;

 protected:
  bool event(QEvent* event) override;

 private:
  // The Account row, once the page hangs under a cloud session.
  void attachSession();
  void followAuth();

  std::vector<HubRow*> rows_;
  CloudSession* session_ = nullptr;
  HubRow* account_ = nullptr;
  HubRow* published_ = nullptr;
};

// The full-screen settings page, to push on the window's navigator.
QWidget* settingsPageRoute();

}  // namespace lumenfold
