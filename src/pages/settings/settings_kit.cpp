/*
 * Supplies the parts settings pages are built from: a page frame with title bar and scrolling
 * column, a subpage with a replaceable body, headings, the experimental chip, a switch bound to a
 * preference, and a helper that recolours a view. Several parts depend on scopes found through the
 * parent chain, which may be absent while a widget is being built. SettingSwitch and ThemeFollower
 * therefore look again on ParentChange and Polish, and pushSettingsSubpage() pushes the page
 * before building its body.
 */
#include "pages/settings/settings_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "state/controllers/settings_controller.h"
#include "widgets/kit/dialog_parts.h"
#include "widgets/kit/layout_scope.h"
#include "widgets/kit/page_navigator.h"
#include "widgets/kit/settings_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kBarHeight = 56;
constexpr double kChipPoints = 9;
constexpr int kChipWeight = 600;
constexpr double kChipLetterSpacing = 0.5;

// The back arrow in the text colour, drawn again when the theme changes.
class BackButton : public QToolButton {
 public:
  explicit BackButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("settingsBack"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Back"));
    setIconSize(QSize(tokens::kIconXl, tokens::kIconXl));
    paintIcon();
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::PaletteChange) paintIcon();
    QToolButton::changeEvent(event);
  }

 private:
  void paintIcon() {
    setIcon(glyphIcon(Glyph::arrowBack, palette().color(QPalette::WindowText), tokens::kIconXl));
  }
};

}  // namespace

SettingsPageFrame::SettingsPageFrame(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {
  // Paints the page's own background, so a page below it doesn't show through.
  setAutoFillBackground(true);
  // Lets the page take keyboard focus, which keyPressEvent() needs to see the back keys.
  setFocusPolicy(Qt::StrongFocus);
  LayoutScope::installProbing(this);
  QVBoxLayout* outer = bareColumn(this);

  auto* bar = new QWidget(this);
  bar->setFixedHeight(kBarHeight);
  QHBoxLayout* barRow = bareRow(bar, 8);
  barRow->setContentsMargins(4, 0, tokens::kSpaceXl, 0);
  back_ = new BackButton(bar);
  connect(back_, &QAbstractButton::clicked, this, &SettingsPageFrame::goBack);
  barRow->addWidget(back_);
  auto* heading = new QLabel(title, bar);
  heading->setObjectName(QStringLiteral("settingsTitle"));
  heading->setTextFormat(Qt::PlainText);
  // The factor is about 1.57; it takes a size of 14 to 22 and keeps the title in step with the
  // base font.
  heading->setFont(scaledFont(heading->font(), 22.0 / 14.0));
  barRow->addWidget(heading, 1);
  outer->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The canvas follows the viewport's width, so content has to fit that width; the horizontal bar
  // is off.
  scroll_->setWidgetResizable(true);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* canvas = new QWidget;
  QHBoxLayout* centre = bareRow(canvas);
  columnHost_ = new QWidget(canvas);
  columnHost_->setObjectName(QStringLiteral("settingsColumn"));
  columnHost_->setMaximumWidth(kMaxWidth);
  column_ = bareColumn(columnHost_);
  column_->setContentsMargins(tokens::kSpaceXl, tokens::kSpaceMd, tokens::kSpaceXl,
                              tokens::kSpace2xl);
  // The stretches 1:100:1 give the column nearly all the width until its maximum stops it. With
  // 408 pixels it gets about 400 and each side 4; with 1000 it stops at 560 and each side gets
  // 220.
  centre->addStretch(1);
  centre->addWidget(columnHost_, 100);
  centre->addStretch(1);
  scroll_->setWidget(canvas);
  outer->addWidget(scroll_, 1);
}

// Does nothing when the page is not under a navigator.
void SettingsPageFrame::goBack() {
  if (PageNavigator* navigator = PageNavigator::maybeOf(this)) navigator->popPage(this);
}

// QWidget::event() is what calls keyPressEvent(), so an event claimed here doesn't reach it; the
// rest takes the usual way.
bool SettingsPageFrame::event(QEvent* event) {
  return claimBackKey(event) || QWidget::event(event);
}

void SettingsPageFrame::keyPressEvent(QKeyEvent* event) {
  if (isBackKey(event)) {
    goBack();
    // Returning without the base call leaves the event accepted. QWidget would ignore it, and it
    // would go on to the parent, which might act on the same key.
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsPageFrame::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::BackButton) {
    goBack();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

SettingsSubpage::SettingsSubpage(const QString& title, QWidget* parent)
    : SettingsPageFrame(title, parent) {
  setObjectName(QStringLiteral("settingsSubpage"));
}

void SettingsSubpage::setBody(QWidget* body) {
  // deleteLater() keeps the old body alive until control is back in the event loop, so a handler
  // of that body may call this. A null body just removes the old one.
  if (body_) body_->deleteLater();
  body_ = body;
  if (body) {
    column()->addWidget(body);
    // On a shown page the layout would show it only a turn later.
    if (isVisible()) body->show();
  }
  column()->addStretch(1);
}

// The order matters: the page is pushed first so that the builder gets a context already under the
// navigator and can find the scopes above it. That also means the body may arrive on a page
// already shown, which setBody() allows for.
SettingsSubpage* pushSettingsSubpage(const QWidget* from, const QString& title,
                                     const SubpageBuilder& builder) {
  PageNavigator& navigator = PageNavigator::of(from);
  auto* page = new SettingsSubpage(title);
  navigator.push(page);
  page->setBody(builder(page));
  return page;
}

SectionHeader::SectionHeader(const QString& title, QWidget* parent) : QLabel(title, parent) {
  setTextFormat(Qt::PlainText);
  // A palette role and not a fixed colour, so the heading follows palette changes without a
  // retint.
  setForegroundRole(QPalette::Highlight);
  QFont f = font();
  f.setWeight(QFont::Medium);
  setFont(f);
  setContentsMargins(0, 0, 0, tokens::kSpaceXs);
}

ExperimentalChip::ExperimentalChip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("experimentalChip"));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Used for both measuring and painting; if the two differed, the text would no longer fit the box.
QFont ExperimentalChip::chipFont() const {
  QFont f = font();
  f.setPointSizeF(kChipPoints);
  f.setWeight(QFont::Weight(kChipWeight));
  f.setLetterSpacing(QFont::AbsoluteSpacing, kChipLetterSpacing);
  return f;
}

// The text's size plus kSpaceSm on the left and right and kSpace2xs above and below. The Fixed
// policy set in the constructor holds the chip to this size.
QSize ExperimentalChip::sizeHint() const {
  const QFontMetrics metrics(chipFont());
  return {metrics.horizontalAdvance(QStringLiteral("EXPERIMENTAL")) + 2 * tokens::kSpaceSm,
          metrics.height() + 2 * tokens::kSpace2xs};
}

void ExperimentalChip::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The box is filled without an outline; the pen is set again below because text is drawn with
  // it.
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(t.colors.tertiaryContainer));
  p.drawRoundedRect(QRectF(rect()), t.radii.extraSmall, t.radii.extraSmall);
  p.setFont(chipFont());
  p.setPen(t.color(t.colors.onTertiaryContainer));
  p.drawText(rect(), Qt::AlignCenter, QStringLiteral("EXPERIMENTAL"));
}

QWidget* experimentalTitle(const QString& title) {
  auto* host = new QWidget;
  QHBoxLayout* row = bareRow(host, tokens::kSpaceMd);
  auto* label = new QLabel(title);
  label->setTextFormat(Qt::PlainText);
  row->addWidget(label);
  row->addWidget(new ExperimentalChip, 0, Qt::AlignVCenter);
  row->addStretch(1);
  return host;
}

// Starts unbound: settings_ is empty until attach() finds the scope, and the switch shows off
// until then.
SettingSwitch::SettingSwitch(const QString& title, const QString& subtitle, Read read,
                             Write write, bool experimental, QWidget* parent)
    : SwitchTile(experimental ? experimentalTitle(title) : tileTitle(title), subtitle, false, parent),
      read_(std::move(read)),
      write_(std::move(write)) {
  // The visible title may be a composed widget, so the switch itself carries the name for screen
  // readers.
  toggle()->setAccessibleName(title);
  // clicked comes from the user's action and not from setChecked(), so refresh() can set the
  // switch without causing another write.
  connect(toggle(), &QAbstractButton::clicked, this, [this](bool on) {
    if (!settings_) return;
    [[maybe_unused]] QCoro::Task<> run = write_(*settings_, on);
    // Shows what the settings hold right after the write has started. If the value isn't changed
    // yet, the switch goes back until the settings' changed signal refreshes it.
    refresh();
  });
}

// At a reparenting the new parent may itself not be in the window's tree yet, so the scope is
// optional there; it is asked for as required at Polish, which comes before the first show.
bool SettingSwitch::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) attach(false);
  if (event->type() == QEvent::Polish) attach(true);
  return SwitchTile::event(event);
}

// Runs at each reparenting and polish, so the connection is made only past rebind(); connecting
// each time would pile up refreshes for one change.
void SettingSwitch::attach(bool required) {
  if (!rebind(settings_, SettingsScope::lookUp(this, required), this)) return;
  if (settings_) connect(settings_, &SettingsController::changed, this, [this] { refresh(); });
  refresh();
}

void SettingSwitch::refresh() {
  if (settings_) toggle()->setChecked(read_(*settings_));
}

namespace {

// Ties a view to the theme scope above it. It is a child of the view and dies with it, which is
// why the plain view_ pointer holds.
class ThemeFollower : public QObject {
 public:
  ThemeFollower(QWidget* view, std::function<void()> retint)
      : QObject(view), view_(view), retint_(std::move(retint)) {
    view->installEventFilter(this);
    attach();
    // Built with no theme above it, the view took the fallback colours.
    builtUnthemed_ = !themes_;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view_ &&
        (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange))
      attach();
    // Only watches: false lets the view handle the event as usual.
    return false;
  }

 private:
  // Finds the scope again and moves the connection if it changed. A view built without a parent
  // starts with builtUnthemed_ true; the first scope found calls retint_ once to replace the
  // fallback colours and clears the flag, and later calls come from the changed signal.
  void attach() {
    ThemeScope* themes = ThemeScope::maybeOf(view_);
    if (themes == themes_) return;
    // Without this, a view moved to another scope would still be retinted by the old one.
    if (themes_) disconnect(themes_, nullptr, this, nullptr);
    themes_ = themes;
    if (!themes_) return;
    connect(themes_, &ThemeScope::changed, this, [this] { retint_(); });
    if (builtUnthemed_) {
      builtUnthemed_ = false;
      retint_();
    }
  }

  QWidget* view_;
  bool builtUnthemed_ = false;
  std::function<void()> retint_;
  QPointer<ThemeScope> themes_;
};

}  // namespace

void retintOnThemeChange(QWidget* view, std::function<void()> retint) {
  // Not leaked: the view becomes the follower's parent and deletes it.
  new ThemeFollower(view, std::move(retint));
}

}  // namespace lumenfold
