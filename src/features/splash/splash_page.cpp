/*
 * Shows a welcome screen with three ways out: Skip goes to the login screen, Enter goes to the
 * root location, and a signed-in session found in the background goes there without a tap. That
 * check starts from the first show event, is deferred so painting comes first, and then waits for
 * the auth provider. The small widgets defined at the top draw themselves and read the theme at
 * each paint. Texts are set by stored closures, which retranslate() reruns.
 */
#include "features/splash/splash_page.h"

#include "features/auth/application/auth_session.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/navigator.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/app_wordmark.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "design_system/utils/styled_text.h"
#include "screen_kit/deferral.h"
#include "l10n/active_localization.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace velmora::splash {
namespace {

// The attestation service named on the badge, the same in both languages.
const QString kAttestationService = u"TrustSeal Notary"_s;

constexpr qreal kCircleDiameter = 360;
constexpr qreal kCircleOverhang = 100; // how far each circle reaches beyond its corner

// Does nothing when the widget has no navigator.
void goTo(QWidget *context, const QString &location)
{
    if (navigation::Navigator *navigator = navigation::Navigator::of(context))
        navigator->go(location);
}

// A small outlined pill with a label.
class PillButton : public QAbstractButton
{
public:
    PillButton()
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        // Fixed in both directions, so the layout keeps the pill at its sizeHint() instead of
        // stretching it.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        const design::StyledText label(text(), style(), 1);
        // Rounding up keeps a fraction of a pixel from cutting the label, and 32 leaves 16 on
        // either side. A label 40.3 wide gives 41 + 32 = 73.
        return QSize(int(std::ceil(label.naturalWidth())) + 32, 36);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::AppTheme &theme = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset of half a pixel centres the one pixel pen on the pixel grid, so the outline is
        // sharp and not clipped. A height of 36 leaves a box of 35 and a radius of 17.5, which
        // makes both ends half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = box.height() / 2;
        QColor fill = theme.colors.surface;
        fill.setAlphaF(0.7);
        painter.setBrush(fill);
        painter.setPen(QPen(theme.colors.outline, 1));
        painter.drawRoundedRect(box, radius, radius);
        // A second translucent layer marks the state. Pressing takes precedence with 0.10, while
        // hover and focus share 0.06.
        if (isDown() || underMouse() || hasFocus()) {
            QColor overlay = theme.colors.onSurface;
            overlay.setAlphaF(isDown() ? 0.10 : 0.06);
            // Without this the overlay would stroke the outline a second time.
            painter.setPen(Qt::NoPen);
            painter.setBrush(overlay);
            painter.drawRoundedRect(box, radius, radius);
        }
        const design::StyledText label(text(), style(), 1);
        // Centres the label by its measured size; the extra pixel of width leaves room for
        // rounding, so a label that just fits is not cut.
        label.paint(painter, QPointF((width() - label.naturalWidth()) / 2, (height() - style().lineHeight()) / 2),
                    label.naturalWidth() + 1);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // The helper gets the key first, and only what it does not take goes to the base class,
        // which handles Space.
        if (!design::clickOnEnter(this, event))
            QAbstractButton::keyPressEvent(event);
    }
    // The overlay depends on underMouse(), so entering and leaving must each request a repaint.
    void enterEvent(QEnterEvent *event) override { update(); QAbstractButton::enterEvent(event); }
    void leaveEvent(QEvent *event) override { update(); QAbstractButton::leaveEvent(event); }

private:
    // Used for both measuring and painting, so the width from sizeHint() fits the text that is
    // drawn.
    static design::TextStyle style()
    {
        const design::AppTheme &theme = design::currentTheme();
        return theme.text.labelLarge.withColor(theme.colors.onSurface);
    }
};

// A bordered rounded box around a row.
class BadgeBox : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::AppTheme &theme = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = theme.colors.surface;
        // Slightly transparent, so what the page paints behind the badge still shows through
        // faintly.
        fill.setAlphaF(0.85);
        painter.setBrush(fill);
        painter.setPen(QPen(theme.colors.outlineVariant, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// Three small round dots in a row.
class DotRow : public QWidget
{
public:
    // Three dots of 6 and two gaps of 6 make a width of 18 + 12 = 30.
    DotRow() { setFixedSize(3 * 6 + 2 * 6, 6); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const design::AppTheme &theme = design::currentTheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            QColor color = theme.colors.primary;
            color.setAlphaF(i == 0 ? 0.8 : 0.3);
            painter.setBrush(color);
            // The step of 12 is one dot plus one gap: the dots start at 0, 12 and 24, and the last
            // ends at 30, the full width.
            painter.drawEllipse(QRectF(i * 12, 0, 6, 6));
        }
    }
};

} // namespace

SplashPage::SplashPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
{
    setObjectName(u"SplashPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    QColor faint = theme.colors.onSurfaceVariant;
    faint.setAlphaF(0.6);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);

    // 1. Skip, at the top right.
    auto *skip = new PillButton;
    skip->setObjectName(u"skipButton"_s);
    connect(skip, &QAbstractButton::clicked, this, [this] { goTo(this, u"/login"_s); });
    column->addWidget(skip, 0, Qt::AlignRight);
    m_translations.push_back([skip] {
        skip->setText(l10n::pick(u"跳过"_s, u"Skip"_s));
        // sizeHint() is computed from the text, so a new language means a new width for the layout
        // to pick up.
        skip->updateGeometry();
    });

    // 2. The wordmark and the badge, in the middle.
    column->addStretch(1);
    column->addWidget(new design::AppWordmark(48, 280), 0, Qt::AlignHCenter);
    column->addSpacing(32);
    auto *badge = new BadgeBox;
    auto *badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(16, 12, 20, 12);
    badgeRow->setSpacing(12);
    auto *shield = new design::IconView(design::Icon::verifiedUser, theme.colors.onPrimary, 20);
    shield->setBackground(theme.colors.primary, 36, -1);
    badgeRow->addWidget(shield, 0, Qt::AlignVCenter);
    auto *badgeTexts = new QVBoxLayout;
    badgeTexts->setSpacing(2);
    auto *service = new design::StyledLabel(kAttestationService,
                                            theme.text.titleSmall.withWeight(600).withColor(theme.colors.onSurface));
    service->setMaxLines(1);
    badgeTexts->addWidget(service);
    auto *caption = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(theme.colors.onSurfaceVariant));
    caption->setObjectName(u"badgeCaption"_s);
    caption->setMaxLines(1);
    badgeTexts->addWidget(caption);
    badgeRow->addLayout(badgeTexts);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    m_translations.push_back([caption] {
        caption->setText(l10n::pick(u"官方存证确权保障"_s, u"Official notarization & attestation"_s));
    });
    // Pairs with the equal stretch above the wordmark, which keeps the block midway between Skip
    // and Enter.
    column->addStretch(1);

    // 3. Enter, near the bottom.
    auto *enter = new design::PrimaryButton([this] { goTo(this, u"/"_s); }, QString());
    enter->setObjectName(u"enterButton"_s);
    enter->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    enter->setMaximumWidth(360);
    auto *enterRow = new QHBoxLayout;
    enterRow->addStretch(1);
    // On a narrow page the button gets 100 of 102 parts of the width. Once it reaches its maximum
    // of 360, the two side stretches share the rest equally and keep it centred.
    enterRow->addWidget(enter, 100);
    enterRow->addStretch(1);
    column->addLayout(enterRow);
    m_translations.push_back([enter] { enter->setText(l10n::pick(u"进入应用"_s, u"Enter app"_s)); });
    column->addSpacing(24);

    // 4. The faint credit line and the dots.
    auto *footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addStretch(1);
    footer->addWidget(new design::IconView(design::Icon::security, faint, 14), 0, Qt::AlignVCenter);
    auto *credit = new design::StyledLabel(QString(), theme.text.labelSmall.withColor(faint));
    credit->setMaxLines(1);
    footer->addWidget(credit, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    column->addLayout(footer);
    m_translations.push_back([credit] {
        credit->setText(l10n::pick(u"端到端加密 · 可信存证"_s, u"End-to-end encrypted · Trusted attestation"_s));
    });
    column->addSpacing(12);
    column->addWidget(new DotRow, 0, Qt::AlignHCenter);

    // Fills the labels that were created blank, so it must follow the last registered closure.
    retranslate();
}

SplashPage::~SplashPage() = default;

void SplashPage::retranslate()
{
    for (const auto &translate : m_translations)
        translate();
}

// A parent paints before its children, so the circles stay behind the texts and buttons.
void SplashPage::paintEvent(QPaintEvent *)
{
    // Two large faint circles, one past the top-right corner and one past the bottom-left corner.
    const design::AppTheme &theme = design::currentTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor top = theme.colors.primary;
    top.setAlphaF(0.08);
    painter.setBrush(top);
    // On a page 400 wide the left edge is 400 + 100 - 360 = 140 and the right edge 500, so 260 of
    // the 360 pixels lie inside. The top edge is at -100.
    painter.drawEllipse(QRectF(width() + kCircleOverhang - kCircleDiameter, -kCircleOverhang, kCircleDiameter,
                               kCircleDiameter));
    // A theme without a valid tertiary colour falls back to primary.
    QColor bottom = theme.colors.tertiary.isValid() ? theme.colors.tertiary : theme.colors.primary;
    bottom.setAlphaF(0.06);
    painter.setBrush(bottom);
    // The mirror image: on a page 800 high the top edge is 800 + 100 - 360 = 540 and the circle
    // ends 100 below the page.
    painter.drawEllipse(QRectF(-kCircleOverhang, height() + kCircleOverhang - kCircleDiameter, kCircleDiameter,
                               kCircleDiameter));
}

void SplashPage::showEvent(QShowEvent *event)
{
    Page::showEvent(event);
    // A page can be shown more than once, for instance after being hidden; the flag limits the
    // session check to one run per page.
    if (m_started)
        return;
    // Set before deferring, so another show event before the check runs does not schedule a second
    // one.
    m_started = true;
    // After the first frame: the check waits for the session without holding up the paint.
    kit::defer(this, [this] { async::fireAndForget(continueWhenSignedIn(), "splash"); });
}

// Moves on only if the session loads, is not empty and the page still exists. Otherwise the screen
// stays and waits for Skip or Enter.
QCoro::Task<> SplashPage::continueWhenSignedIn()
{
    // Taken before the wait, since a tap on either button may have replaced this page by the time
    // the session arrives.
    auto self = navigation::ownerGuard(this);
    state::ProviderContainer &container = scope().container();
    auth::AuthSession session;
    try {
        session = co_await container.future(auth::authSessionProvider);
    } catch (...) {
        co_return; // the stored token could not be read: signed out, the router decides
    }
    // The order counts: session must be known to hold a value before it is dereferenced for
    // isEmpty().
    if (self && session && !session->isEmpty())
        goTo(this, u"/"_s);
}

} // namespace velmora::splash
