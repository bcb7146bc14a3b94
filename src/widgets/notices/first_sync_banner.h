#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace lumenfold {

class AppState;
class SyncStatusSource;

enum class FirstSyncBanner { none, syncing, offline };

// Which banner a signed-in account with an empty planner sees until its
// first sync completes; none in every other case.
FirstSyncBanner firstSyncBannerFor(const AppState& app, const SyncStatusSource* sync);

// The strip at the top of the window while a verified account's records
// are still on their way: a spinner and "Syncing your data from the
// cloud…", or, while the server is out of reach, a calmer word that the
// data is safe. Hidden otherwise.
class FirstSyncGate : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSpinnerSize = 16;

  // Without a sync source nothing ever shows.
  FirstSyncGate(AppState& app, SyncStatusSource* sync, QWidget* parent = nullptr);

  FirstSyncBanner banner() const { return banner_; }
  QString text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();

  AppState& app_;
  QPointer<SyncStatusSource> sync_;
  FirstSyncBanner banner_ = FirstSyncBanner::none;
  QVariantAnimation* spin_;
};

}  // namespace lumenfold
