/*
 * Builds the page that follows a meeting out of its route arguments: what happened, how long it
 * lasted, the meeting number, a star rating and the ways on. The constructor creates and lays out
 * the widgets with empty texts and ends in retranslate(), which fills them and therefore needs
 * every one of them to exist. shownTitle() and shownNumber() hold the fallbacks for missing
 * arguments, so that the labels and the copied details agree. The buttons lead to the prejoin
 * step, the clipboard or, through goTo(), another route.
 */
#include "features/meeting/lobby/meeting_ended_page.h"

#include "features/meeting/application/meeting_navigation.h"
#include "features/meeting/lobby/meeting_pc_constrained_body.h"
#include "features/meeting/screens/meeting_invite_clipboard.h"
#include "features/meeting/screens/meeting_screen_widgets.h"

#include "core/navigation/app_router.h"
#include "core/navigation/navigator_view.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/selectable_text.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "l10n/active_localization.h"
#include "screen_kit/notices.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// The leading FF is the alpha, which QColor::fromRgba() reads; without it the colour would be
// fully transparent.
constexpr QRgb kEndedCheckGreen = 0xFF4CAF50;
constexpr QRgb kRatedStarAmber = 0xFFFFC107;

// The label starts without text or parent: retranslate() sets the one, and the column layout it is
// added to gives it the other.
design::StyledLabel *centredLabel(const QString &name, const design::TextStyle &style)
{
    auto *label = new design::StyledLabel(QString(), style);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

QFrame *cardDivider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    // A plain frame is drawn in the palette's WindowText colour, which is why the divider's colour
    // is set there; a raised or sunken one would use the light and dark shades instead.
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, design::currentTheme().colors.outlineVariant);
    line->setPalette(palette);
    return line;
}

} // namespace

MeetingEndedPage::MeetingEndedPage(state::ProviderContainer &container, MeetingEndedRouteArgs args, QWidget *parent)
    : Page(container, parent)
    , m_args(std::move(args))
{
    const design::AppTheme &theme = design::currentTheme();
    // Has no parent until it is handed to the constrained body at the end of the constructor.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 32, 24, 24);
    column->setSpacing(12);

    column->addWidget(new design::IconView(design::Icon::checkCircle, QColor::fromRgba(kEndedCheckGreen), 72), 0,
                      Qt::AlignHCenter);
    m_headline = centredLabel(u"meetingEndedHeadline"_s,
                              theme.text.headlineSmall.withWeight(700).withColor(theme.colors.onSurface));
    column->addWidget(m_headline);
    m_title = centredLabel(u"meetingEndedTitle"_s, theme.text.bodyLarge.withColor(design::onSurfaceVariant()));
    // Caps the title at two lines, since its length comes from the route arguments.
    m_title->setMaxLines(2);
    column->addWidget(m_title);
    m_reason = centredLabel(u"meetingEndedReason"_s, theme.text.bodyMedium.withColor(theme.colors.onSurface));
    column->addWidget(m_reason);

    design::DecoratedBox *card = meetingOutlinedCard(u"meetingEndedCard"_s);
    QVBoxLayout *inCard = card->contentLayout();
    const design::TextStyle caption = theme.text.labelMedium.withColor(design::onSurfaceVariant());
    m_durationLabel = new design::StyledLabel(QString(), caption);
    inCard->addWidget(m_durationLabel);
    m_duration = new design::StyledLabel(QString(), theme.text.headlineSmall.withWeight(700).withColor(theme.colors.onSurface));
    m_duration->setObjectName(u"meetingEndedDuration"_s);
    inCard->addWidget(m_duration);
    inCard->addSpacing(4);
    inCard->addWidget(cardDivider());
    inCard->addSpacing(4);
    m_numberLabel = new design::StyledLabel(QString(), caption);
    inCard->addWidget(m_numberLabel);
    auto *numberRow = new QHBoxLayout;
    m_number = new design::SelectableText;
    m_number->setObjectName(u"meetingEndedNumber"_s);
    numberRow->addWidget(m_number, 1);
    m_copy = new design::IconButton(design::Icon::contentCopy, theme.colors.primary);
    m_copy->setObjectName(u"meetingEndedCopy"_s);
    connect(m_copy, &QAbstractButton::clicked, this, &MeetingEndedPage::copyDetails);
    numberRow->addWidget(m_copy);
    inCard->addLayout(numberRow);
    column->addSpacing(8);
    column->addWidget(card);
    column->addSpacing(8);

    m_rateHeading = centredLabel(u"meetingEndedRateHeading"_s, theme.text.titleSmall.withColor(theme.colors.onSurface));
    column->addWidget(m_rateHeading);
    auto *stars = new QHBoxLayout;
    stars->addStretch(1);
    // Counts from 1 so that `i` is the rating itself, and the lambda copies it because the loop
    // goes on changing it. The star for rating i ends up at m_stars[i - 1].
    for (int i = 1; i <= 5; ++i) {
        auto *star = new design::IconButton(design::Icon::starBorder, QColor::fromRgba(design::tokens::kMuted));
        star->setObjectName(u"meetingEndedStar%1"_s.arg(i));
        star->setToolTip(QString::number(i));
        star->setGlyphSize(32);
        star->setBoxSize(44);
        connect(star, &QAbstractButton::clicked, this, [this, i] { setRating(i); });
        stars->addWidget(star);
        m_stars.append(star);
    }
    stars->addStretch(1);
    // The row has no parent widget until it joins the column, which is when its stars become
    // children of `content`.
    column->addLayout(stars);
    // Takes up the spare height, which keeps the buttons below at the bottom of the page.
    column->addStretch(1);

    m_rejoin = new design::ThemeButton(design::ButtonVariant::outlined, QString());
    m_rejoin->setObjectName(u"meetingEndedRejoin"_s);
    connect(m_rejoin, &QAbstractButton::clicked, this, &MeetingEndedPage::rejoin);
    column->addWidget(m_rejoin);
    m_hall = new design::ThemeButton(design::ButtonVariant::filled, QString());
    m_hall->setObjectName(u"meetingEndedHall"_s);
    connect(m_hall, &QAbstractButton::clicked, this, [this] { goTo(u"/meeting"_s); });
    column->addWidget(m_hall);
    m_home = new design::ThemeButton(design::ButtonVariant::text, QString());
    m_home->setObjectName(u"meetingEndedHome"_s);
    connect(m_home, &QAbstractButton::clicked, this, [this] { goTo(u"/"_s); });
    column->addWidget(m_home);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new MeetingPcConstrainedBody(content, 560));
    // Comes last, since it writes to the labels and buttons created above.
    retranslate();
}

// Hours are not split off: 3725 seconds give 62 minutes and 5 seconds.
QString MeetingEndedPage::formatDuration(qint64 seconds, const l10n::AppLocalizations &localizations)
{
    const qint64 minutes = seconds / 60; // toward zero
    // In C++ the remainder takes the sign of the dividend, so 60 is added and the remainder taken
    // again to keep the result within 0..59: -5 becomes 55, while 5 goes through 65 back to 5.
    const qint64 rest = ((seconds % 60) + 60) % 60;
    return l10n::isChinese(localizations) ? u"%1 分 %2 秒"_s.arg(minutes).arg(rest)
                                          : u"%1 min %2 sec"_s.arg(minutes).arg(rest);
}

QString MeetingEndedPage::shownTitle() const
{
    // The fallback is picked at each call, so it follows the language, whereas a given title is
    // shown unchanged.
    return m_args.title.isEmpty() ? l10n::pick(u"Velmora 会议"_s, u"Velmora room"_s) : m_args.title;
}

QString MeetingEndedPage::shownNumber() const
{
    // Without a room code the numeric id stands in, so id 42 shows as "42".
    return m_args.roomCode.isEmpty() ? QString::number(m_args.roomId) : m_args.roomCode;
}

void MeetingEndedPage::retranslate()
{
    const design::AppTheme &theme = design::currentTheme();
    m_headline->setText(l10n::pick(u"会议已结束"_s, u"Meeting ended"_s));
    m_title->setText(shownTitle());
    // The reason line appears only when the meeting ended for everyone; its text is set either
    // way. The label is already in the column by now, as showing a widget without a parent would
    // open it as a window.
    m_reason->setVisible(m_args.endedForEveryone);
    m_reason->setText(m_args.endedByHost ? l10n::pick(u"主持人已解散会议"_s, u"The host has ended this meeting"_s)
                                         : l10n::pick(u"您已解散会议"_s, u"You ended this meeting for everyone"_s));
    m_durationLabel->setText(l10n::pick(u"会议时长"_s, u"Duration"_s));
    m_duration->setText(formatDuration(m_args.durationSeconds, l10n::activeLocalizations()));
    m_numberLabel->setText(l10n::pick(u"会议号"_s, u"Meeting number"_s));
    // The number takes its style along with its text, so it is read from the theme again here,
    // while the other labels keep the style they were constructed with.
    m_number->setContent(shownNumber(), theme.text.titleMedium.withColor(theme.colors.onSurface));
    m_copy->setToolTip(l10n::pick(u"复制会议信息"_s, u"Copy meeting details"_s));
    m_rateHeading->setText(l10n::pick(u"本次会议体验"_s, u"Rate this meeting"_s));
    m_rejoin->setText(l10n::pick(u"重新加入"_s, u"Rejoin"_s));
    // The same lower limit as in rejoin(): without a room id of at least 1 there is nothing to
    // join.
    m_rejoin->setEnabled(m_args.roomId >= 1);
    m_hall->setText(l10n::pick(u"返回会议大厅"_s, u"Meeting hall"_s));
    m_home->setText(l10n::pick(u"返回首页"_s, u"Home"_s));
    // The new texts can change the size the page asks for, so its parent layout is told to look
    // again.
    updateGeometry();
}

void MeetingEndedPage::setRating(int stars)
{
    m_rating = stars;
    for (int i = 0; i < m_stars.size(); ++i) {
        // Position i stands for rating i + 1: a rating of 3 fills positions 0 to 2 and turns 3 and
        // 4 back to outlines, so a lower choice also clears the stars above it.
        const bool filled = i + 1 <= m_rating;
        m_stars[i]->setGlyph(filled ? design::Icon::star : design::Icon::starBorder);
        m_stars[i]->setGlyphColor(QColor::fromRgba(filled ? kRatedStarAmber : design::tokens::kMuted));
    }
    kit::showNotice(this, l10n::pick(u"本次会议体验（演示）"_s, u"Rate this meeting (demo)"_s));
}

void MeetingEndedPage::rejoin()
{
    if (m_args.roomId < 1)
        return;
    // The room code is passed as it was given, even when empty, with the id beside it; only the
    // title uses its fallback. copyDetails() differs in that it passes shownNumber().
    pushMeetingPrejoin(this, MeetingCallMode::video, m_args.roomCode, m_args.roomId, shownTitle());
}

void MeetingEndedPage::copyDetails()
{
    copyMeetingInviteBundleToClipboard(this, l10n::activeLocalizations(), shownNumber(), m_args.roomId, shownTitle());
}

void MeetingEndedPage::goTo(const QString &location)
{
    // The router is looked up from the page at each click, and without one the click does nothing.
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(this))
        router->go(location);
}

} // namespace velmora::meeting
