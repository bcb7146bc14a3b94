/*
 * Builds the settings hub: a column of custom-painted rows, where a click hands the row's title
 * and stored builder to pushSettingsSubpage, so a subpage body isn't built before it is asked for.
 * Seven rows are made in the constructor; the Account and Published links rows need a cloud
 * session, so they are inserted later, when a Polish or ParentChange event finds one. From then on
 * the auth service's change signal drives the account subtitle and whether the published row
 * shows. The layout column and the rows_ vector are kept in the same order, and About must stay
 * last in both.
 */
#include "pages/settings/settings_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "pages/settings/about_section.h"
#include "pages/settings/account_section.h"
#include "pages/settings/calendars_section.h"
#include "pages/settings/notifications_section.h"
#include "pages/settings/preference_sections.h"
#include "pages/settings/published_section.h"
#include "pages/settings/weather_section.h"
#include "state/sync/auth_service.h"
#include "state/sync/cloud_startup.h"
#include "widgets/kit/cloud_session_scope.h"
#include "widgets/kit/theme.h"
#include "widgets/kit/tokens.h"

namespace lumenfold {

namespace {

constexpr int kChevronSize = 20;

// Wraps a default-constructible section as a builder. It yields a parentless widget, so whoever
// runs the builder must take ownership. Sections that need a session can't use it; attachSession
// writes their builders out.
template <class Body>
SubpageBuilder bodyOf() {
  return [](QWidget*) -> QWidget* { return new Body; };
}

}  // namespace

HubRow::HubRow(Glyph icon, const QString& title, const QString& subtitle, SubpageBuilder builder,
               QWidget* parent)
    : QAbstractButton(parent),
      icon_(icon),
      title_(title),
      subtitle_(subtitle),
      builder_(std::move(builder)) {
  setObjectName(QStringLiteral("hubRow"));
  // Repainted as the pointer comes and goes, whatever the style.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // The title is painted by hand and never set as the button's text, so assistive tools need it
  // given here.
  setAccessibleName(title);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this, &HubRow::open);
}

QSize HubRow::sizeHint() const { return {320, kHeight}; }

// What remains between the icon and the chevron. paintEvent and shownSubtitle both take their
// width from here, so the elided text matches what is painted.
QRect HubRow::textRect() const {
  const int left = tokens::kSpaceXl + kIconSize + tokens::kSpaceXl;
  return QRect(left, 0, width() - left - tokens::kSpaceXl - kChevronSize - tokens::kSpaceXl,
               height());
}

QFont HubRow::subtitleFont() const {
  QFont small = font();
  // Nine tenths of the row's font, rounded: 15 px gives 13.5 and so 14. The floor of 1 is there
  // because setPixelSize refuses zero and negative sizes.
  small.setPixelSize(std::max(1, int(std::lround(font().pixelSize() * 0.9))));
  return small;
}

QString HubRow::shownSubtitle() const {
  return QFontMetrics(subtitleFont()).elidedText(subtitle_, Qt::ElideRight, textRect().width());
}

void HubRow::paintEvent(QPaintEvent*) {
  const Theme& t = ThemeScope::of(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The wash goes down first so that the icon, chevron and text lie on top of it. Keyboard focus
  // looks the same as hover, and a press overrides both with the stronger alpha.
  if (underMouse() || isDown() || hasFocus()) {
    QColor wash = t.color(t.colors.onSurface);
    wash.setAlphaF(isDown() ? 0.1 : 0.06);
    p.setPen(Qt::NoPen);
    p.setBrush(wash);
    p.drawRoundedRect(QRectF(rect()), t.radii.medium, t.radii.medium);
  }
  const QRect iconBox(tokens::kSpaceXl, (height() - kIconSize) / 2, kIconSize, kIconSize);
  glyphIcon(icon_, t.color(t.colors.primary), kIconSize).paint(&p, iconBox);
  const QRect chevron(width() - tokens::kSpaceXl - kChevronSize, (height() - kChevronSize) / 2,
                      kChevronSize, kChevronSize);
  glyphIcon(Glyph::chevronRight, t.color(t.colors.onSurfaceVariant), kChevronSize)
      .paint(&p, chevron);

  const QRect text = textRect();
  const QFont titleFont = font();
  const QFont small = subtitleFont();
  const QFontMetrics titleMetrics(titleFont);
  const QFontMetrics smallMetrics(small);
  // Title, gap and subtitle are centred as one block. With line heights of 20 and 16 and a gap of
  // 2, the block is 38 and starts at (64 - 38) / 2 = 13.
  const int block = titleMetrics.height() + tokens::kSpace2xs + smallMetrics.height();
  const int top = (height() - block) / 2;
  p.setFont(titleFont);
  p.setPen(t.color(t.colors.onSurface));
  p.drawText(QRect(text.left(), top, text.width(), titleMetrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter,
             titleMetrics.elidedText(title_, Qt::ElideRight, text.width()));
  p.setFont(small);
  p.setPen(t.color(t.colors.onSurfaceVariant));
  p.drawText(QRect(text.left(), top + titleMetrics.height() + tokens::kSpace2xs, text.width(),
                   smallMetrics.height()),
             Qt::AlignLeft | Qt::AlignVCenter, shownSubtitle());
}

void HubRow::open() { pushSettingsSubpage(this, title_, builder_); }

// A repaint is enough: the size hint doesn't depend on the text, and eliding is done afresh at
// paint time.
void HubRow::setSubtitle(const QString& subtitle) {
  if (subtitle_ == subtitle) return;
  subtitle_ = subtitle;
  update();
}

SettingsPage::SettingsPage(QWidget* parent) : SettingsPageFrame(QStringLiteral("Settings"), parent) {
  setObjectName(QStringLiteral("settingsPage"));
  // The account and published-links rows join once what they open exists.
  const auto add = [this](Glyph icon, const char* title, const char* subtitle,
                          SubpageBuilder builder) {
    auto* hubRow = new HubRow(icon, QString::fromUtf8(title), QString::fromUtf8(subtitle),
                              std::move(builder), columnHost());
    column()->addWidget(hubRow);
    rows_.push_back(hubRow);
  };
  add(Glyph::paletteOutlined, "Appearance", "Theme and accent", bodyOf<AppearanceSection>());
  add(Glyph::notificationsOutlined, "Notifications", "Reminders and accountability",
      bodyOf<NotificationsSection>());
  add(Glyph::schedule, "Scheduling", "Day start, gestures, Do Now", bodyOf<SchedulingSection>());
  add(Glyph::cloudOutlined, "Weather", "Forecast on your schedule", bodyOf<WeatherSection>());
  add(Glyph::menuBook, "Reflect", "Journal and notes", bodyOf<ReflectSection>());
  add(Glyph::calendarMonthOutlined, "Calendars", "Import, export, and subscriptions",
      bodyOf<CalendarsSection>());
  add(Glyph::infoOutlined, "About", "Version, feedback, licenses", bodyOf<AboutSection>());
  // The stretch takes the spare height and keeps the rows at the top. It also means the layout's
  // last item isn't About.
  column()->addStretch(1);
}

// The scope lookup starts from this widget, so it is tried again whenever the page gets a new
// parent or is polished.
bool SettingsPage::event(QEvent* event) {
  if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange) attachSession();
  return SettingsPageFrame::event(event);
}

void SettingsPage::attachSession() {
  // Both event types can arrive more than once; a set account_ means the rows are already in. If
  // no session is found, nothing is stored and the next event tries again.
  if (account_) return;
  CloudSession* session = CloudSessionScope::sessionOf(this);
  if (!session) return;
  session_ = session;
  // The session outlives every page of the window.
  account_ = new HubRow(Glyph::person, QStringLiteral("Account"), QString(),
                        [session](QWidget*) -> QWidget* { return new AccountSubpageBody(*session); },
                        columnHost());
  column()->insertWidget(0, account_);
  rows_.insert(rows_.begin(), account_);
  published_ = new HubRow(
      Glyph::link, QStringLiteral("Published links"), QStringLiteral("Templates you've shared by link"),
      [session](QWidget*) -> QWidget* { return new PublishedSection(*session); }, columnHost());
  // Just above About, the last row.
  column()->insertWidget(column()->indexOf(rows_.back()), published_);
  rows_.insert(rows_.end() - 1, published_);
  // Connected after both rows exist, since followAuth tests account_ but uses published_ as well.
  // The direct call that follows fills in the present state without waiting for a change.
  connect(&session->auth(), &AuthService::authChanges, this, &SettingsPage::followAuth);
  followAuth();
}

void SettingsPage::followAuth() {
  if (!session_ || !account_) return;
  // No user hides the published row and invites signing in. A user with an email shows that
  // address; one whose email is missing or empty shows "Signed in".
  const std::optional<AuthUser> user = session_->auth().currentUser();
  published_->setVisible(user.has_value());
  if (!user) {
    account_->setSubtitle(QStringLiteral("Sign in to sync and share"));
  } else {
    account_->setSubtitle(user->email && !user->email->isEmpty() ? *user->email
                                                                 : QStringLiteral("Signed in"));
  }
}

// Exact match on the title, or null. "Account" gives null until a session is attached, while
// "Published links" is found even when hidden.
HubRow* SettingsPage::row(const QString& title) const {
  for (HubRow* r : rows_)
    if (r->title() == title) return r;
  return nullptr;
}

QWidget* settingsPageRoute() { return new SettingsPage; }

}  // namespace lumenfold
