#include "features/im/workspace/im_workspace_conversation_row.h"

#include "features/im/screens/im_list_parts.h"

#include "design_system/components/network_image.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/icons.h"
#include "design_system/utils/long_press.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHash>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace velmora::im {
namespace {

constexpr int kSide = 16;
constexpr int kTextGap = 12;
constexpr int kOnlineDot = 14;
constexpr int kRing = 2;

struct RowFonts
{
    QFont title;
    QFont body;
    QFont time;
    QFont tag;
    QFont letter;
};

// Built once per theme use; the row paints often while scrolling.
const RowFonts &rowFonts()
{
    static const RowFonts fonts = [] {
        const design::AppTheme &theme = design::currentTheme();
        RowFonts f;
        f.title = theme.text.titleMedium.withWeight(700).font();
        f.body = theme.text.bodyMedium.font();
        f.time = theme.text.labelSmall.font();
        f.tag = theme.text.labelSmall.withSize(10).font();
        f.letter = theme.text.titleLarge.withWeight(700).font();
        return f;
    }();
    return fonts;
}

// Antialiased shapes are rasterised once and drawn as pictures: filling a curve on every paint is the
// costliest part of a row.
QPixmap rasterised(const QString &key, QSize size, qreal ratio, const std::function<void(QPainter &)> &paint)
{
    static QHash<QString, QPixmap> cache;
    const QString fullKey = key + u'@' + QString::number(ratio);
    auto found = cache.constFind(fullKey);
    if (found != cache.cend())
        return *found;
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(painter);
    }
    if (cache.size() > 256)
        cache.clear();
    cache.insert(fullKey, pixmap);
    return pixmap;
}

QPixmap disc(const QColor &color, int side, qreal ratio)
{
    return rasterised(u"disc:"_s + color.name(QColor::HexArgb) + u':' + QString::number(side), QSize(side, side), ratio,
                      [&](QPainter &painter) {
                          painter.setPen(Qt::NoPen);
                          painter.setBrush(color);
                          painter.drawEllipse(QRectF(0, 0, side, side));
                      });
}

// The green dot with its white ring; a widget of its own so that it lies over the picture.
class OnlineDot : public QWidget
{
public:
    explicit OnlineDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kOnlineDot, kOnlineDot);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(u"onlineDot"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(0, 0, rasterised(u"online"_s, size(), devicePixelRatioF(), [this](QPainter &p) {
            p.setPen(QPen(Qt::white, kRing));
            p.setBrush(QColor(kImOnlineGreen));
            p.drawEllipse(QRectF(rect()).adjusted(kRing / 2.0, kRing / 2.0, -kRing / 2.0, -kRing / 2.0));
        }));
    }
};

} // namespace

ImWorkspaceConversationRow::ImWorkspaceConversationRow(std::function<void(const ImWorkspaceChatRowModel &)> onTap,
                                                       std::function<void(const ImWorkspaceChatRowModel &)> onLongPress,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_onTap(std::move(onTap))
    , m_onLongPress(std::move(onLongPress))
    , m_image(new design::NetworkImage(this))
    , m_dot(new OnlineDot(this))
{
    m_dot->hide();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    m_image->setCornerRadius(kAvatar / 2.0);
    m_image->setFit(design::NetworkImage::Fit::cover);
    m_image->setSpinnerColor(design::currentTheme().colors.primary);
    m_image->setMaxBytes(2 * 1024 * 1024);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_image->hide();
    connect(m_image, &design::NetworkImage::stateChanged, this, [this](design::NetworkImage::State state) {
        // A picture that cannot be had leaves the placeholder.
        m_image->setVisible(!m_model.avatarUrl.isEmpty() && state != design::NetworkImage::State::failed);
        update();
    });
    auto *detector = new design::LongPressDetector(this);
    connect(detector, &design::LongPressDetector::longPressed, this, [this] {
        if (m_onLongPress)
            m_onLongPress(m_model);
    });
}

QRect ImWorkspaceConversationRow::avatarRect() const
{
    return QRect(kSide, (kHeight - kAvatar) / 2, kAvatar, kAvatar);
}

bool ImWorkspaceConversationRow::showsPicture() const
{
    return !m_model.avatarUrl.isEmpty() && m_image->state() != design::NetworkImage::State::failed;
}

void ImWorkspaceConversationRow::setModel(const ImWorkspaceChatRowModel &model)
{
    const bool newPicture = model.avatarUrl != m_model.avatarUrl;
    if (model.conversation.lastMessageAt != m_model.conversation.lastMessageAt || m_timeLabel.isNull())
        m_timeLabel = imWorkspaceSimpleTime(model.conversation.lastMessageAt);
    m_model = model;
    setObjectName(u"conversationRow:"_s + QString::number(model.conversation.id));
    if (newPicture) {
        m_image->setGeometry(avatarRect());
        m_image->setUrl(model.avatarUrl);
    }
    m_image->setVisible(showsPicture());
    const QRect avatar = avatarRect();
    m_dot->move(avatar.right() + 1 - kOnlineDot, avatar.bottom() + 1 - kOnlineDot);
    m_dot->setVisible(model.peerOnline && !model.isGroup);
    m_dot->raise();
    update();
}

QColor ImWorkspaceConversationRow::timeColor() const
{
    return m_model.unreadCount >= 1 ? design::currentTheme().colors.primary : QColor(design::tokens::kMuted);
}

int ImWorkspaceConversationRow::badgePixelSize() const
{
    return imUnreadBadgeLabel(m_model.unreadCount).size() <= 1 ? 12 : 11;
}

void ImWorkspaceConversationRow::paintEvent(QPaintEvent *)
{
    const design::AppTheme &theme = design::currentTheme();
    const RowFonts &fonts = rowFonts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_pressed || m_hovered || hasFocus())
        painter.fillRect(rect(), design::withAlpha(theme.colors.onSurface, m_pressed ? 0.10 : 0.04));

    // Avatar: the tinted circle is the placeholder and the ground the spinner turns on.
    const QRect avatar = avatarRect();
    painter.drawPixmap(avatar.topLeft(), disc(kit::tintColor(), kAvatar, devicePixelRatioF()));
    if (!showsPicture()) {
        if (m_model.isGroup) {
            design::paintIcon(painter, avatar, design::Icon::groups, theme.colors.primary, 28);
        } else {
            painter.setFont(fonts.letter);
            painter.setPen(theme.colors.primary);
            painter.drawText(avatar, Qt::AlignCenter, m_model.avatarLetter);
        }
    }

    const int textLeft = avatar.right() + 1 + kTextGap;
    const int right = width() - kSide;
    const int lineOneY = avatar.top() + 4;
    const int lineTwoY = avatar.center().y() + 4;
    const int lineHeight = 22;

    // First line: pin, title, tag, time.
    const QString time = m_timeLabel;
    painter.setFont(fonts.time);
    const qreal timeWidth = time.isEmpty() ? 0 : QFontMetricsF(fonts.time).horizontalAdvance(time);
    painter.setPen(timeColor());
    if (!time.isEmpty())
        painter.drawText(QRectF(right - timeWidth, lineOneY, timeWidth + 1, lineHeight),
                         Qt::AlignRight | Qt::AlignVCenter, time);
    qreal x = textLeft;
    if (m_model.conversation.pinned) {
        design::paintIcon(painter, QRectF(x, lineOneY + 3, 16, 16), design::Icon::pushPin, theme.colors.primary, 16);
        x += 20;
    }
    QFontMetricsF tagMetrics(fonts.tag);
    const qreal tagWidth = m_model.isGroup ? tagMetrics.horizontalAdvance(u"群"_s) + 8 : 0;
    const qreal titleRoom = std::max<qreal>(0, right - timeWidth - 8 - x - (tagWidth ? tagWidth + 6 : 0));
    QFontMetricsF titleMetrics(fonts.title);
    const QString title = design::elidedLine(titleMetrics, m_model.title, titleRoom);
    painter.setFont(fonts.title);
    painter.setPen(theme.colors.onSurface);
    painter.drawText(QRectF(x, lineOneY, titleRoom + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, title);
    x += titleMetrics.horizontalAdvance(title);
    if (m_model.isGroup) {
        const QRectF tag(x + 6, lineOneY + 4, tagWidth, 14);
        painter.drawPixmap(tag.topLeft(), rasterised(u"groupTag"_s, tag.size().toSize(), devicePixelRatioF(), [&](QPainter &p) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xFFF1F5F9));
            p.drawRoundedRect(QRectF(QPointF(), tag.size()), 3, 3);
            p.setFont(fonts.tag);
            p.setPen(QColor(design::tokens::kCaption));
            p.drawText(QRectF(QPointF(), tag.size()), Qt::AlignCenter, u"群"_s);
        }));
    }

    // Second line: preview and pill.
    const QString badge = imUnreadBadgeLabel(m_model.unreadCount);
    const qreal pillWidth = kit::unreadPillSize(badge).width();
    if (!badge.isEmpty()) {
        const QSizeF pill = kit::unreadPillSize(badge);
        const QPixmap picture = rasterised(u"pill:"_s + badge, pill.toSize(), devicePixelRatioF(), [&](QPainter &p) {
            kit::paintUnreadPill(p, pill.width(), pill.height() / 2, badge);
        });
        painter.drawPixmap(QPointF(right - pill.width(), lineTwoY + (lineHeight - pill.height()) / 2.0), picture);
    }
    painter.setFont(fonts.body);
    painter.setPen(QColor(design::tokens::kCaption));
    const qreal previewRoom = std::max<qreal>(0, right - textLeft - (pillWidth ? pillWidth + 8 : 0));
    QString preview = m_model.preview;
    preview.replace(u'\n', u' ');
    painter.drawText(QRectF(textLeft, lineTwoY, previewRoom + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                     design::elidedLine(QFontMetricsF(fonts.body), preview, previewRoom));

    // Divider from after the avatar.
    painter.setPen(QPen(QColor(design::tokens::kHairline), 1));
    painter.drawLine(QPointF(textLeft, height() - 0.5), QPointF(width(), height() - 0.5));
}

void ImWorkspaceConversationRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        update();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ImWorkspaceConversationRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        update();
        event->accept();
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap(m_model);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void ImWorkspaceConversationRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && m_onTap) {
        event->accept();
        m_onTap(m_model);
        return;
    }
    if (key == Qt::Key_Menu && m_onLongPress) {
        event->accept();
        m_onLongPress(m_model);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImWorkspaceConversationRow::contextMenuEvent(QContextMenuEvent *event)
{
    if (event->reason() == QContextMenuEvent::Mouse && m_onLongPress) {
        event->accept();
        m_onLongPress(m_model);
        return;
    }
    event->ignore();
}

void ImWorkspaceConversationRow::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ImWorkspaceConversationRow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

} // namespace velmora::im
