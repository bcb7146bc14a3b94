/*
 * Shows a strip over the bottom edge of a host widget while an update is available, downloading or
 * ready. Service changes, theme changes and the dismiss button all lead to UpdateGate::refresh,
 * which decides whether the strip shows and then has UpdateBanner reread the same service for its
 * text, buttons and sweep. The strip must be refreshed before it is placed, because its height
 * depends on how the current text wraps in the current font. Painting reads the service and the
 * sweep directly, so progress needs nothing more than a repaint.
 */
#include "widgets/notices/update_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include "state/update_service.h"
#include "widgets/kit/animation.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/glyph_icons.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"
#include "widgets/kit/update_scope.h"

namespace lumenfold {

namespace {

// Height of the shadow band above the strip. It is part of the widget's own height, so the
// margins, the painting and the minimum height in place() all have to count it.
constexpr int kElevation = 6;
constexpr int kBarHeight = 2;
constexpr int kMinRowHeight = 48;
constexpr int kMaxLines = 2;
constexpr double kShadowOpacity = 0.22;
constexpr double kIndeterminateShare = 0.3;
constexpr std::chrono::milliseconds kIndeterminateSweep{1400};

// The banner's message, wrapped to two lines at most.
class BannerText : public QWidget {
 public:
  explicit BannerText(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateBannerText"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
  }

  void setText(const QString& text) {
    // The banner is refreshed on each change of the service, progress included, so an unchanged
    // text stops here and costs no new layout.
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text);
    updateGeometry();
    update();
  }
  const QString& text() const { return text_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // Empty text still takes one line, so the row does not collapse. With a line spacing of 20,
    // one line gives 20 and a wrapped text 40.
    const int lines = std::max<qsizetype>(1, wrappedLines(text_, font(), width, kMaxLines).size());
    return lines * fontMetrics().lineSpacing();
  }
  QSize sizeHint() const override {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().lineSpacing()};
  }
  // Far narrower than the one-line size hint, which lets the layout squeeze the message until it
  // wraps instead of forcing the window wider.
  QSize minimumSizeHint() const override { return {fontMetrics().averageCharWidth() * 6, 0}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    p.setPen(t.color(t.colors.onInverseSurface));
    const QStringList lines = wrappedLines(text_, font(), width(), kMaxLines);
    const int spacing = fontMetrics().lineSpacing();
    // Centres the block of lines: with a height of 60 and two lines of 20, they start at 10 and
    // 30.
    int top = (height() - int(lines.size()) * spacing) / 2;
    for (const QString& line : lines) {
      p.drawText(QRect(0, top, width(), spacing), Qt::AlignLeft | Qt::AlignVCenter, line);
      top += spacing;
    }
  }

 private:
  QString text_;
};

}  // namespace

// The strip itself: the inverse surface with its shadow above, the thin
// progress bar while downloading, the update glyph and the message, and
// the two buttons while there is something to decide.
class UpdateBanner : public QWidget {
 public:
  UpdateBanner(UpdateService& updater, std::function<void()> dismiss, QWidget* parent)
      : QWidget(parent), updater_(&updater) {
    setObjectName(QStringLiteral("updateBanner"));
    QHBoxLayout* row = new QHBoxLayout(this);
    // The update glyph is painted, not laid out, so the left margin keeps its place free. The top
    // margin clears the shadow and the progress bar in the same way. Changes here must match
    // paintEvent.
    row->setContentsMargins(tokens::kSpaceXl + tokens::kIconMd + tokens::kSpaceLg,
                            kElevation + kBarHeight + tokens::kSpaceMd, tokens::kSpaceMd,
                            tokens::kSpaceMd);
    row->setSpacing(4);
    text_ = new BannerText(this);
    row->addWidget(text_, 1);
    action_ = new QPushButton(buttonText(QStringLiteral("Update & restart")), this);
    action_->setObjectName(QStringLiteral("updateBannerAction"));
    action_->setFlat(true);
    action_->setAutoDefault(false);
    action_->setCursor(Qt::PointingHandCursor);
    connect(action_, &QAbstractButton::clicked, this,
            [this] { [[maybe_unused]] auto run = updateAndRestart(updater_); });
    row->addWidget(action_, 0, Qt::AlignVCenter);
    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("updateBannerClose"));
    close_->setAutoRaise(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setToolTip(QStringLiteral("Not now"));
    close_->setAccessibleName(QStringLiteral("Not now"));
    close_->setIconSize(QSize(tokens::kIconMd, tokens::kIconMd));
    connect(close_, &QAbstractButton::clicked, this, std::move(dismiss));
    row->addWidget(close_, 0, Qt::AlignVCenter);

    sweep_ = new QVariantAnimation(this);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    // Loops until stopped, which refresh() does once the sweep no longer applies and hideEvent()
    // does when the strip goes away.
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  }

  // Follows the updater's stage and the theme in force.
  void refresh() {
    // The service may be destroyed before the banner; the last text then stays as it was.
    if (!updater_) return;
    const QString version = updater_->update() ? updater_->update()->version : QString();
    const bool downloading = updater_->stage() == UpdateStage::downloading;
    text_->setText(downloading ? QStringLiteral("Downloading Lumenfold %1…").arg(version)
                               : QStringLiteral("Lumenfold %1 is available.").arg(version));
    action_->setVisible(!downloading);
    close_->setVisible(!downloading);
    const bool indeterminate = downloading && updater_->progress() <= 0;
    const int sweep = animation::scaledMs(kIndeterminateSweep);
    // The gate refreshes the strip before showing it, so the first pass finds it invisible and
    // starts nothing; showEvent() refreshes again to start the sweep. A scaled duration of 0
    // leaves the bar still, and a sweep already running is not restarted, so it does not jump back
    // on a service change.
    if (indeterminate && sweep > 0 && isVisible()) {
      if (sweep_->state() != QAbstractAnimation::Running) {
        sweep_->setDuration(sweep);
        sweep_->start();
      }
    } else {
      sweep_->stop();
    }
    if (const ThemeScope* scope = ThemeScope::maybeOf(this)) dress(scope->theme());
    update();
  }

  int rowTop() const { return kElevation; }

 protected:
  void showEvent(QShowEvent* event) override {
    QWidget::showEvent(event);
    refresh();
  }
  void hideEvent(QHideEvent* event) override {
    sweep_->stop();
    QWidget::hideEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    const Theme& t = ThemeScope::of(this);
    QPainter p(this);
    QLinearGradient shade(0, 0, 0, kElevation);
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, withAlpha(t.color(t.colors.shadow), kShadowOpacity));
    p.fillRect(QRect(0, 0, width(), kElevation), shade);
    const QRect strip(0, kElevation, width(), height() - kElevation);
    p.fillRect(strip, t.color(t.colors.inverseSurface));

    if (updater_ && updater_->stage() == UpdateStage::downloading) {
      const QColor bar = t.color(t.colors.inversePrimary);
      p.fillRect(QRect(strip.left(), strip.top(), width(), kBarHeight), withAlpha(bar, 0.3));
      QRectF done(0, strip.top(), 0, kBarHeight);
      if (updater_->progress() > 0) {
        // Progress above 1 is capped at the full width. At 400 pixels wide, a progress of 0.25
        // fills 100.
        done.setWidth(width() * std::min(1.0, updater_->progress()));
      } else {
        // Without a running sweep the block rests at a fixed point, so a download of unknown
        // progress still shows a bar.
        const double at = sweep_->state() == QAbstractAnimation::Running
                              ? sweep_->currentValue().toDouble()
                              : 0.35;
        const double span = width() * kIndeterminateShare;
        // The block starts just outside the left edge and ends just outside the right one. At 1000
        // wide the span is 300, so it moves from -300 to 1000, and the resting 0.35 puts it at
        // 155.
        done = QRectF(-span + at * (width() + span), strip.top(), span, kBarHeight);
      }
      p.fillRect(done, bar);
    }

    const int rowTop = strip.top() + kBarHeight;
    // QRect::bottom() is one less than the real edge, hence the + 1. At a height of 56 the row
    // runs from 8 to 56, and the icon is centred in those 48 pixels.
    const QRect icon(tokens::kSpaceXl, rowTop + (strip.bottom() + 1 - rowTop - tokens::kIconMd) / 2,
                     tokens::kIconMd, tokens::kIconMd);
    glyphIcon(Glyph::systemUpdate, t.color(t.colors.onInverseSurface), tokens::kIconMd)
        .paint(&p, icon);
  }

 private:
  void dress(const Theme& t) {
    const bool dark = t.colors.brightness == Brightness::Dark;
    // The application's style sheet colours every button; only a sheet of
    // the button's own goes over it.
    const QColor blue = toQColor(dark ? kUpdateActionOnLightBanner : kUpdateActionOnDarkBanner);
    const QString sheet = QStringLiteral("QPushButton { color: %1; }").arg(blue.name());
    // Setting a style sheet makes Qt restyle the button, so an unchanged one is left alone.
    if (action_->styleSheet() != sheet) action_->setStyleSheet(sheet);
    close_->setIcon(glyphIcon(Glyph::close, t.color(t.colors.onInverseSurface), tokens::kIconMd));
    text_->setFont(t.font(t.text.bodyMedium));
  }

  QPointer<UpdateService> updater_;
  BannerText* text_;
  QPushButton* action_;
  QToolButton* close_;
  QVariantAnimation* sweep_;
};

UpdateGate::UpdateGate(UpdateService& updater, QWidget* host)
    : QObject(host), updater_(&updater), host_(host) {
  banner_ = new UpdateBanner(updater, [this] {
    dismissed_ = true;
    refresh();
  }, host);
  // Qt shows children along with their parent unless they were hidden explicitly, so without this
  // the strip would appear with the host.
  banner_->hide();
  host->installEventFilter(this);
  connect(&updater, &UpdateService::changed, this, &UpdateGate::refresh);
  if (ThemeScope* themes = ThemeScope::maybeOf(host)) {
    connect(themes, &ThemeScope::changed, this, &UpdateGate::refresh);
  }
}

QWidget* UpdateGate::banner() const { return banner_; }

bool UpdateGate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == host_) {
    // No layout holds the strip, so it has to follow the host by hand. While hidden it can wait,
    // since refresh() places it before showing it.
    if (event->type() == QEvent::Resize && banner_ && banner_->isVisible()) place();
    if (event->type() == QEvent::Paint && !checked_) {
      // Set before the timer fires, so further paints in between cannot queue a second signal.
      checked_ = true;
      // Once the frame is on screen, not while it is being painted.
      QTimer::singleShot(0, this, &UpdateGate::firstFrameShown);
    }
  }
  return QObject::eventFilter(watched, event);
}

void UpdateGate::refresh() {
  if (!banner_) return;
  // A destroyed service counts as idle, which hides the strip.
  const UpdateStage stage = updater_ ? updater_->stage() : UpdateStage::idle;
  const bool shown = !dismissed_ && (stage == UpdateStage::available ||
                                     stage == UpdateStage::downloading ||
                                     stage == UpdateStage::ready);
  if (shown) {
    // Text and font come first because place() measures them; raising last puts the strip above
    // siblings of the host that were added later.
    banner_->refresh();
    place();
    banner_->show();
    banner_->raise();
  } else {
    banner_->hide();
  }
}

void UpdateGate::place() {
  if (!banner_) return;
  const int width = host_->width();
  // The floor is 6 + 2 + 48 = 56 pixels. In a host 600 high, a one-line strip at that floor sits
  // at y 544, while one that needs 70 starts at 530.
  const int height = std::max(banner_->heightForWidth(width),
                              kElevation + kBarHeight + kMinRowHeight);
  banner_->setGeometry(0, host_->height() - height, width, height);
}

}  // namespace lumenfold
