/*
 * Lays out and paints a contact card by hand, with a child widget for the avatar picture alone.
 * bind stores the texts and colours and decides between picture and letter. sizeForMaxWidth and
 * paintEvent both rely on textHeight, the first to reserve the height and the second to centre the
 * lines in it. A change to the lines, gaps or paddings therefore has to be made in measuring and
 * painting alike.
 */
#include "features/im/widgets/im_contact_card_bubble.h"

#include "design_system/components/network_image.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {
namespace {

constexpr int kContactCardPadH = 12;
constexpr int kContactCardPadV = 10;
constexpr int kCardGap = 12;
constexpr int kCardChevron = 20;
constexpr int kCardLineGap = 2;
constexpr QRgb kLightBlue = 0xFFE8F0FF;
constexpr QRgb kCardHairline = 0xFFE5E7EB;

int avatarSide() { return 2 * ImContactCardBubble::kAvatarRadius; }

} // namespace

ImContactCardBubble::ImContactCardBubble(QWidget *parent)
    : ImBubbleBody(parent)
    , m_avatar(new design::NetworkImage(this))
{
    setTappable(true);
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A corner radius of half the side turns the 44 px square into a circle.
    m_avatar->setCornerRadius(kAvatarRadius);
    m_avatar->resize(avatarSide(), avatarSide());
}

void ImContactCardBubble::bind(const ImChatRow &model, const ImBodyLook &look)
{
    m_title = model.cardTitle.isEmpty() ? QStringLiteral("联系人") : model.cardTitle;
    m_loginId = model.cardLoginId.trimmed();
    m_letter = model.cardLetter.isEmpty() ? QStringLiteral("?") : model.cardLetter;
    m_look = look;
    m_secondary = look.inOwnBubble() ? design::withAlpha(Qt::white, 0.78) : QColor(colors::kMuted);
    m_avatar->setUrl(model.mediaUrl.trimmed());
    // Has to follow setUrl, as showsPicture reads the address just set. Without a picture the
    // child is hidden, so the circle and letter painted beneath it can be seen.
    m_avatar->setVisible(showsPicture());
    updateGeometry();
    update();
}

// Goes by the address alone, not by whether the picture has loaded.
bool ImContactCardBubble::showsPicture() const { return !m_avatar->url().isEmpty(); }

// Adds up the same one-line texts and gaps that paintEvent draws; an empty login id takes neither
// a line nor a gap.
int ImContactCardBubble::textHeight(int width) const
{
    const design::TextTheme &text = design::currentTheme().text;
    qreal height = design::StyledText(m_title, m_look.body.withWeight(700), 1).sizeForWidth(width).height();
    if (!m_loginId.isEmpty())
        height += kCardLineGap + design::StyledText(m_loginId, text.bodySmall, 1).sizeForWidth(width).height();
    height += kCardLineGap + design::StyledText(QStringLiteral("个人名片 · 点击查看"), text.bodySmall, 1).sizeForWidth(width).height();
    return int(std::ceil(height));
}

QSize ImContactCardBubble::sizeForMaxWidth(int maxWidth) const
{
    // Takes off paddings, avatar, gaps and chevron: 280 - 24 - 44 - 24 - 20 leaves 168 for the
    // text.
    const int textWidth = std::max(1, maxWidth - 2 * kContactCardPadH - avatarSide() - 2 * kCardGap - kCardChevron);
    // The card takes the full width offered. Its height fits the taller of avatar and text: 40 px
    // of text still gives 44 + 20 = 64.
    return QSize(maxWidth, std::max(avatarSide(), textHeight(textWidth)) + 2 * kContactCardPadV);
}

void ImContactCardBubble::resizeEvent(QResizeEvent *)
{
    m_avatar->move(kContactCardPadH, (height() - avatarSide()) / 2);
}

void ImContactCardBubble::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Three looks: an own card in a bubble, another's in a bubble, and a card on its own.
    QColor fill = Qt::white;
    QColor border = QColor(kCardHairline);
    // Another person's card keeps the white defaults both in and out of a bubble.
    if (m_look.inOwnBubble()) {
        fill = design::withAlpha(Qt::white, 0.14);
        border = design::withAlpha(Qt::white, 0.3);
    } else if (!m_look.inBubble && m_look.mine) {
        fill = QColor(kLightBlue);
        border = design::withAlpha(QColor(colors::kAccent), 0.25);
    }
    // The half-pixel inset keeps the whole 1 px border inside the widget, where it is not clipped.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(fill);
    painter.setPen(QPen(border, 1));
    painter.drawRoundedRect(box, 12, 12);

    const QRectF avatar(kContactCardPadH, (height() - avatarSide()) / 2.0, avatarSide(), avatarSide());
    // Painted on the area of the hidden avatar child, so text and chevron need no second layout
    // for cards without a picture.
    if (!showsPicture()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(kLightBlue));
        painter.drawEllipse(avatar);
        painter.setFont(design::TextStyle{}.withSize(18).withWeight(700).font());
        painter.setPen(QColor(colors::kAccent));
        painter.drawText(avatar, Qt::AlignCenter, m_letter);
    }

    const design::TextTheme &text = design::currentTheme().text;
    const qreal left = avatar.right() + kCardGap;
    // Comes to the same text width as in sizeForMaxWidth, 168 for a card of 280, and is kept at 1
    // or more when the card is too narrow.
    const qreal width = std::max<qreal>(1, this->width() - left - kCardGap - kCardChevron - kContactCardPadH);
    qreal y = (height() - textHeight(int(width))) / 2.0;
    const design::StyledText title(m_title, m_look.body.withWeight(700), 1);
    title.paint(painter, QPointF(left, y), width);
    // Moves down by the height just drawn plus the gap, in step with the sum in textHeight, or the
    // block would sit off centre.
    y += title.sizeForWidth(width).height() + kCardLineGap;
    if (!m_loginId.isEmpty()) {
        const design::StyledText login(m_loginId, text.bodySmall.withColor(m_secondary), 1);
        login.paint(painter, QPointF(left, y), width);
        y += login.sizeForWidth(width).height() + kCardLineGap;
    }
    design::StyledText(QStringLiteral("个人名片 · 点击查看"), text.bodySmall.withColor(m_secondary), 1).paint(painter, QPointF(left, y), width);
    design::paintIcon(painter, QRectF(this->width() - kContactCardPadH - kCardChevron, 0, kCardChevron, height()), design::Icon::chevronRight,
                      m_secondary, kCardChevron);
}

} // namespace velmora::im
