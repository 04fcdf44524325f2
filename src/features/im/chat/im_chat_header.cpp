/*
 * Lays out a conversation's top bar: a back button, the title over a presence line, and a more
 * button. Presses go out through the two callbacks given at construction, while setTitle() and
 * setPresence() bring in what is shown. The presence dot is a small widget private to this code,
 * hidden until a presence is known.
 */
#include "features/im/chat/im_chat_header.h"

#include "design_system/components/icon_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora::im {

namespace {

const QColor kHeaderBorder(0xFFE5E7EB);
const QColor kOnline(0xFF22C55E);
const QColor kOffline(0xFF9CA3AF);

// The round presence dot.
class PresenceDot : public QWidget
{
public:
    PresenceDot()
    {
        setObjectName(QStringLiteral("imChatPresenceDot"));
        setFixedSize(7, 7);
    }
    // Painting reads the stored colour, so a change has to ask for a repaint.
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color = kOffline;
};

} // namespace

ImChatHeader::ImChatHeader(std::function<void()> onBack, std::function<void()> onMore, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imChatHeader"));
    const design::AppTheme &theme = design::currentTheme();
    const QColor ink = theme.colors.onSurface;
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the children off the border line that paintEvent() draws there.
    row->setContentsMargins(4, 0, 4, 1);
    row->setSpacing(4);

    auto *back = new design::IconButton(design::Icon::arrowBack, ink);
    back->setObjectName(QStringLiteral("imChatBackButton"));
    back->setToolTip(QStringLiteral("返回"));
    // Without a callback the button is shown but left unconnected, as calling an empty
    // std::function throws. The callback is moved into the connection, which then owns it.
    if (onBack)
        connect(back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] { onBack(); });
    row->addWidget(back);

    auto *texts = new QVBoxLayout;
    texts->setContentsMargins(4, 0, 0, 0);
    texts->setSpacing(1);
    // This stretch and its equal below the presence line centre the texts vertically.
    texts->addStretch(1);
    m_title = new design::StyledLabel(QString(), theme.text.titleMedium.withWeight(700).withColor(ink));
    m_title->setObjectName(QStringLiteral("imChatTitle"));
    m_title->setMaxLines(1);
    texts->addWidget(m_title);
    auto *presence = new QHBoxLayout;
    presence->setSpacing(5);
    m_dot = new PresenceDot;
    // Stays hidden until setPresence() is given a known state.
    m_dot->hide();
    presence->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_subtitle = new design::StyledLabel(QString(), theme.text.bodySmall.withColor(design::onSurfaceVariant()));
    m_subtitle->setObjectName(QStringLiteral("imChatSubtitle"));
    m_subtitle->setMaxLines(1);
    presence->addWidget(m_subtitle, 1);
    texts->addLayout(presence);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    m_more = new design::IconButton(design::Icon::moreVert, ink);
    m_more->setObjectName(QStringLiteral("imChatMoreButton"));
    m_more->setToolTip(QStringLiteral("更多"));
    if (onMore)
        connect(m_more, &QAbstractButton::clicked, this, [onMore = std::move(onMore)] { onMore(); });
    row->addWidget(m_more);
    setFixedHeight(kHeight);
}

// Setting the text only when it differs spares needless work on repeated updates.
void ImChatHeader::setTitle(const QString &title)
{
    if (m_title->text() != title)
        m_title->setText(title);
}

// No value means the presence is unknown: the dot is hidden, but `text` is still shown, so the
// line can carry other words. True and false show the dot in the online or offline colour.
void ImChatHeader::setPresence(std::optional<bool> online, const QString &text)
{
    m_online = online;
    m_dot->setVisible(online.has_value());
    // The cast is valid because the constructor creates m_dot as a PresenceDot.
    if (online)
        static_cast<PresenceDot *>(m_dot)->setColor(*online ? kOnline : kOffline);
    if (m_subtitle->text() != text)
        m_subtitle->setText(text);
}

// The height matches the fixed one set in the constructor; the width is only a preference.
QSize ImChatHeader::sizeHint() const { return {360, kHeight}; }

void ImChatHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    // The bottom pixel row, so a height of 50 would put the line at y = 49.
    painter.fillRect(QRect(0, height() - 1, width(), 1), kHeaderBorder);
}

} // namespace velmora::im
