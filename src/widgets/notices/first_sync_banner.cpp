/*
 * Picks the notice an account sees before its first sync completes, and paints it as a strip with
 * a spinner or an offline icon. Each change of the app state or the sync source, and each font
 * change, runs refresh, which picks the banner again and sets visibility, accessible name, height
 * and spinner from it. Painting then only reads the banner and the spinner's current angle.
 */
#include "widgets/notices/first_sync_banner.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "state/app_state/app_state.h"
#include "state/controllers/sync_status.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kPaddingY = 10;
constexpr int kStroke = 2;
constexpr std::chrono::milliseconds kTurn{1000};

const QString kSyncingText = QStringLiteral("Syncing your data from the cloud…");
const QString kOfflineText = QStringLiteral(
    "Can't reach the server — your data is safe and will appear once it reconnects.");

}  // namespace

FirstSyncBanner firstSyncBannerFor(const AppState& app, const SyncStatusSource* sync) {
  if (!sync || !sync->accountReady() || sync->hasCompletedSync()) return FirstSyncBanner::none;
  // One live event or task is enough to hide the banner, even while the first sync is still
  // running.
  if (!app.eventStore().live().empty() || !app.taskStore().live().empty()) {
    return FirstSyncBanner::none;
  }
  return sync->syncStatus() == FirestoreSyncStatus::Offline ? FirstSyncBanner::offline
                                                            : FirstSyncBanner::syncing;
}

FirstSyncGate::FirstSyncGate(AppState& app, SyncStatusSource* sync, QWidget* parent)
    : QWidget(parent), app_(app), sync_(sync) {
  setObjectName(QStringLiteral("firstSyncBanner"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  spin_ = new QVariantAnimation(this);
  spin_->setStartValue(0.0);
  spin_->setEndValue(360.0);
  // Loops until refresh stops it; each step only asks for a repaint, and paintEvent reads the
  // angle.
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  connect(&app, &AppState::changed, this, &FirstSyncGate::refresh);
  if (sync) connect(sync, &SyncStatusSource::changed, this, &FirstSyncGate::refresh);
  // Comes last because refresh uses spin_, and because no signal may arrive to set the first
  // state.
  refresh();
}

QString FirstSyncGate::text() const {
  switch (banner_) {
    case FirstSyncBanner::syncing:
      return kSyncingText;
    case FirstSyncBanner::offline:
      return kOfflineText;
    case FirstSyncBanner::none:
      break;
  }
  return {};
}

void FirstSyncGate::refresh() {
  banner_ = firstSyncBannerFor(app_, sync_);
  setVisible(banner_ != FirstSyncBanner::none);
  setAccessibleName(text());
  // When the scaled duration is 0 the spinner does not run, and the ring is painted standing
  // still.
  const int turn = animation::scaledMs(kTurn);
  if (banner_ == FirstSyncBanner::syncing && turn > 0) {
    spin_->setDuration(turn);
    if (spin_->state() != QAbstractAnimation::Running) spin_->start();
  } else {
    spin_->stop();
  }
  // Room for two lines whichever text shows, so the strip keeps its height when the banner
  // switches: a line spacing of 16 gives 32 + 20 = 52.
  setFixedHeight(fontMetrics().lineSpacing() * 2 + kPaddingY * 2);
  update();
}

void FirstSyncGate::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The fixed height comes from the font's metrics, so it must be worked out again.
  if (event->type() == QEvent::FontChange) refresh();
}

void FirstSyncGate::paintEvent(QPaintEvent*) {
  if (banner_ == FirstSyncBanner::none) return;
  const Theme& t = ThemeScope::of(this);
  const bool offline = banner_ == FirstSyncBanner::offline;
  const QColor fill = t.color(offline ? t.colors.errorContainer : t.colors.primaryContainer);
  const QColor ink = t.color(offline ? t.colors.onErrorContainer : t.colors.onPrimaryContainer);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), fill);
  const int mid = height() / 2;
  int x = tokens::kSpaceXl;
  if (offline) {
    p.drawPixmap(x, mid - tokens::kIconMd / 2,
                 glyphIcon(Glyph::cloudOff, ink, tokens::kIconMd).pixmap(tokens::kIconMd));
    x += tokens::kIconMd + tokens::kSpaceLg;
  } else {
    // Inset by half the stroke on each side, which keeps the pen within the 16 pixel box: the ring
    // itself is 14 across.
    const QRectF ring(x + kStroke / 2.0, mid - kSpinnerSize / 2.0 + kStroke / 2.0,
                      kSpinnerSize - kStroke, kSpinnerSize - kStroke);
    p.setPen(QPen(ink, kStroke, Qt::SolidLine, Qt::RoundCap));
    const double angle = spin_->currentValue().toDouble();
    // drawArc counts sixteenths of a degree, counterclockwise when positive, so the negated angle
    // turns the three-quarter ring clockwise; at 90 degrees it starts at -1440.
    p.drawArc(ring, int(-angle * 16), 270 * 16);
    x += kSpinnerSize + tokens::kSpaceLg;
  }
  p.setPen(ink);
  p.setFont(font());
  p.drawText(QRect(x, kPaddingY, width() - x - tokens::kSpaceXl, height() - 2 * kPaddingY),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
}

}  // namespace lumenfold
