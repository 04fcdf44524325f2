/*
 * Provides two text bodies: one built from child widgets, with selectable text and an optional
 * button below it, and one that paints its text directly. Both measure themselves for a maximum
 * width from what was last bound, so binding must come before measuring, and each bind requests a
 * new layout.
 */
#include "features/im/widgets/im_text_bodies.h"

#include "design_system/components/selectable_text.h"
#include "design_system/components/theme_button.h"
#include "design_system/utils/styled_text.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {

design::TextStyle imMentionStyle(const ImBodyLook &look)
{
    return look.body.withWeight(700).withColor(look.mine ? QColor(Qt::white) : QColor(colors::kAccent));
}

ImTextBody::ImTextBody(QWidget *parent)
    : ImBubbleBody(parent)
    , m_text(new design::SelectableText(this))
    , m_join(new design::ThemeButton(design::ButtonVariant::text, QString(), this))
{
    m_join->hide();
    connect(m_join, &QAbstractButton::clicked, this, &ImBubbleBody::joinTapped);
}

void ImTextBody::bind(const ImChatRow &model, const ImBodyLook &look)
{
    QList<design::SelectableText::Span> spans;
    const design::TextStyle highlight = imMentionStyle(look);
    for (const ImTextRange &range : model.mentions)
        spans.append({range.start, range.length, highlight});
    m_text->setContent(model.text, look.body, spans);
    m_join->setText(model.joinMeetingLabel);
    m_join->setColors(Qt::transparent, look.inOwnBubble() ? QColor(Qt::white) : QColor(colors::kAccent));
    // Set before updateGeometry, since the measuring code reads the hidden flag to decide whether
    // the button counts.
    m_join->setVisible(!model.joinMeetingLabel.isEmpty());
    updateGeometry();
}

QSize ImTextBody::sizeForMaxWidth(int maxWidth) const
{
    const QSize text = m_text->sizeForMaxWidth(maxWidth);
    int height = text.height();
    int width = text.width();
    // Tests the explicit hidden flag because isVisible is also false while a parent is not yet
    // shown, which would leave the button out of early measurements.
    if (!m_join->isHidden()) {
        const QSize button = m_join->sizeHint();
        // A button wider than the text widens the body, but never past the maximum.
        width = std::min(maxWidth, std::max(width, button.width()));
        height += button.height();
    }
    return QSize(width, height);
}

void ImTextBody::resizeEvent(QResizeEvent *)
{
    const int textHeight = m_text->heightForWidth(width());
    m_text->setGeometry(0, 0, width(), textHeight);
    if (!m_join->isHidden()) {
        const QSize button = m_join->sizeHint();
        // The button keeps its natural width at the left edge, shrinking only when the body is
        // narrower.
        m_join->setGeometry(0, textHeight, std::min(width(), button.width()), button.height());
    }
}

ImPlainBody::ImPlainBody(QWidget *parent)
    : ImBubbleBody(parent)
{
}

void ImPlainBody::bind(const ImChatRow &model, const ImBodyLook &look)
{
    m_text = model.text;
    m_style = look.body;
    updateGeometry();
    update();
}

QSize ImPlainBody::sizeForMaxWidth(int maxWidth) const
{
    const design::StyledText text(m_text, m_style);
    // The spare pixel keeps text that fits on one line from wrapping through rounding.
    const int width = std::min(maxWidth, int(std::ceil(text.naturalWidth())) + 1);
    return QSize(width, int(std::ceil(text.sizeForWidth(width).height())));
}

void ImPlainBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    design::StyledText(m_text, m_style).paint(painter, QPointF(0, 0), width());
}

} // namespace velmora::im
