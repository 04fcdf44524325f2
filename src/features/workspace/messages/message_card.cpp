/*
 * Supplies the message center's fixed notices and draws one as a card. A tab index selects notices
 * through messageCenterNoticesOn(), and MessageCard lays a notice out as an avatar, a title with
 * the time beside it, and a body. Unread notices also get a NoticeDot over the avatar's corner.
 * Unlike labels bound through TranslatedTexts, the card's texts are picked once, in its
 * constructor, so a new language shows only in cards built afterwards.
 */
#include "features/workspace/messages/message_card.h"

#include "design_system/components/icon_view.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::workspace {
namespace {

constexpr QRgb kBlue = design::tokens::kBrandBlue;
constexpr QRgb kSlate = 0xFF64748B;
constexpr int kAvatar = 48;
constexpr int kUnreadDot = 12;
// The ring lies inside the dot's diameter: 12 across with a ring of 2 leaves a red disc of 8.
constexpr int kUnreadRing = 2;
constexpr int kUnreadOverhang = 2;

} // namespace

// The order matters: a notice's `tab` is an index into this list, and index 0 stands for all
// notices.
QList<TextPair> messageCenterTabs()
{
    return {{u"全部"_s, u"All"_s}, {u"协商"_s, u"Negotiation"_s}, {u"合同"_s, u"Contracts"_s}, {u"系统"_s, u"System"_s}};
}

const QList<MessageCenterNotice> &messageCenterNotices()
{
    static const QList<MessageCenterNotice> notices = {
        {design::Icon::handshake, QColor::fromRgba(kBlue),
         {u"协商更新：凤凰计划"_s, u"Negotiation update: Project Phoenix"_s},
         {u"买方对首期交付时间表提出了修订建议。"_s,
          u"The buyer has proposed a revised timeline for the initial delivery phase."_s},
         TextPair(u"14:32"_s), true, 1, u"/negotiations"_s},
        {design::Icon::description, QColor::fromRgba(kBlue), {u"需要签署合同"_s, u"Contract signature required"_s},
         {u"请于今日下班前审阅并签署 Q3 维保 SLA。"_s,
          u"Please review and sign the Q3 Maintenance SLA by end of business today."_s},
         TextPair(u"11:05"_s), true, 2, u"/contracts"_s},
        {design::Icon::infoOutline, QColor::fromRgba(kSlate), {u"系统维护窗口"_s, u"System maintenance window"_s},
         {u"计划停机：周日 02:00–04:00 UTC。"_s, u"Scheduled downtime Sunday 02:00–04:00 UTC."_s},
         {u"周一"_s, u"Mon"_s}, false, 3, QString()},
    };
    return notices;
}

// Returns copies in the order of the full list. Tab 2 gives just the contract notice, tab 0 all
// three, and an index that no notice carries gives an empty list.
QList<MessageCenterNotice> messageCenterNoticesOn(int tab)
{
    QList<MessageCenterNotice> shown;
    for (const MessageCenterNotice &notice : messageCenterNotices()) {
        if (tab == 0 || notice.tab == tab)
            shown.append(notice);
    }
    return shown;
}

NoticeDot::NoticeDot(int diameter, int ring, QWidget *parent)
    : QWidget(parent)
    , m_ring(ring)
{
    setFixedSize(diameter, diameter);
    // The dot lies over other widgets, so mouse events pass through it to what is beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NoticeDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The ring is a full disc in the surface colour with the smaller red one painted over it, so
    // this order must stay. The theme is read while painting, so a repaint picks up its current
    // colours.
    if (m_ring > 0) {
        painter.setBrush(design::currentTheme().colors.surface);
        painter.drawEllipse(QRectF(rect()));
    }
    painter.setBrush(QColor::fromRgba(design::tokens::kDanger));
    painter.drawEllipse(QRectF(rect()).adjusted(m_ring, m_ring, -m_ring, -m_ring));
}

MessageCard::MessageCard(const MessageCenterNotice &notice, std::function<void()> onTap, QWidget *parent)
    : WorkspaceCard(CardLook{.radius = 10, .padding = QMargins(16, 16, 16, 16)}, std::move(onTap), parent)
{
    const design::AppTheme &theme = design::currentTheme();
    auto *line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    contentLayout()->addLayout(line);

    // The avatar leaves room for the dot reaching beyond its corner.
    auto *avatarBox = new QWidget(this);
    // The box has no layout, so its children are placed by hand. It is 50 square: the avatar's 48
    // plus the 2 by which the dot sticks out.
    avatarBox->setFixedSize(kAvatar + kUnreadOverhang, kAvatar + kUnreadOverhang);
    auto *avatar = new design::IconView(notice.icon, Qt::white, 22, avatarBox);
    avatar->setBackground(notice.color, kAvatar, -1);
    // Moved down by the overhang, leaving 2 free above the avatar; the 2 at its right come from
    // the box's width.
    avatar->setGeometry(0, kUnreadOverhang, kAvatar, kAvatar);
    if (notice.unread) {
        m_dot = new NoticeDot(kUnreadDot, kUnreadRing, avatarBox);
        m_dot->setObjectName(u"unreadDot"_s);
        // Puts the dot at x = 48 + 2 - 12 = 38, so it ends at 50, flush with the box and 2 beyond
        // the avatar's top and right edges.
        m_dot->move(kAvatar + kUnreadOverhang - kUnreadDot, 0);
    }
    line->addWidget(avatarBox, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *title = new design::StyledLabel(notice.title.text(), theme.text.titleSmall.withWeight(600), this);
    title->setObjectName(u"title"_s);
    title->setMaxLines(2);
    auto *time = new design::StyledLabel(notice.time.text(), theme.text.labelSmall.withColor(design::onSurfaceVariant()), this);
    time->setObjectName(u"time"_s);
    // The time keeps its own width, and the title, which has the stretch, wraps in what is left.
    time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    head->addWidget(title, 1);
    head->addWidget(time, 0, Qt::AlignTop);
    column->addLayout(head);
    auto *body = new design::StyledLabel(notice.body.text(), theme.text.bodyMedium.withColor(design::onSurfaceVariant()), this);
    body->setObjectName(u"body"_s);
    // Two lines at most here and in the title keep a long notice from making its card much taller
    // than the others.
    body->setMaxLines(2);
    column->addWidget(body);
    line->addLayout(column, 1);
}

} // namespace velmora::workspace
