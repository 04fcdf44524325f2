/*
 * Stacks a painted quote strip above a nested text body and gives both the full width of the
 * reply. Binding passes the same look to the two parts, so their colours agree. Measuring settles
 * one common width first and then takes both heights at that width; resizing repeats the height
 * calculation for the width actually given, so the two must keep using the same formulas.
 */
#include "features/im/widgets/im_reply_body.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/painting.h"
#include "design_system/utils/styled_text.h"
#include "features/im/widgets/im_text_bodies.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {
namespace {

constexpr int kBorder = 3;
constexpr int kPadLeft = 8;
constexpr int kPadRight = 8;
constexpr int kReplyPadV = 6;
constexpr int kAuthorGap = 2;

// The quoted message: a left border, a tinted box, the author in bold and up to three lines of preview.
class QuoteStrip : public QWidget
{
public:
    explicit QuoteStrip(QWidget *parent)
        : QWidget(parent)
    {
    }
    void bind(const QString &author, const QString &preview, const ImBodyLook &look)
    {
        const design::TextStyle small = design::currentTheme().text.bodySmall;
        const QColor previewColor = look.inOwnBubble() ? design::withAlpha(Qt::white, 0.92) : QColor(colors::kMuted);
        // The last argument limits the lines: one for the author here, three for the preview
        // below.
        m_author = design::StyledText(author, small.withWeight(700).withColor(look.bodyColor), 1);
        m_preview = design::StyledText(preview, small.withColor(previewColor), 3);
        m_border = look.inOwnBubble() ? design::withAlpha(Qt::white, 0.55) : design::withAlpha(QColor(colors::kAccent), 0.45);
        m_fill = look.inOwnBubble() ? design::withAlpha(Qt::white, 0.14) : design::withAlpha(Qt::black, 0.05);
        update();
    }
    int naturalWidth() const
    {
        // The wider of the two texts decides, plus border, padding and a spare pixel against
        // rounding: texts of 80.2 and 120.4 give 121 + 3 + 8 + 8 + 1 = 141.
        return int(std::ceil(std::max(m_author.naturalWidth(), m_preview.naturalWidth()))) + kBorder + kPadLeft + kPadRight + 1;
    }
    int heightFor(int width) const
    {
        // Never below 1, even when the strip is narrower than its border and padding.
        const qreal inner = std::max(1, width - kBorder - kPadLeft - kPadRight);
        return int(std::ceil(m_author.sizeForWidth(inner).height() + kAuthorGap + m_preview.sizeForWidth(inner).height())) + 2 * kReplyPadV;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath box = design::roundedRectPath(QRectF(rect()), 8);
        painter.fillPath(box, m_fill);
        // The border is a plain rectangle; the clip trims it to the box's rounded left corners.
        painter.setClipPath(box);
        painter.fillRect(QRectF(0, 0, kBorder, height()), m_border);
        painter.setClipping(false);
        const qreal left = kBorder + kPadLeft;
        const qreal inner = width() - left - kPadRight;
        m_author.paint(painter, QPointF(left, kReplyPadV), inner);
        // The offset repeats the sum in heightFor; change one without the other and the preview no
        // longer fits the strip.
        m_preview.paint(painter, QPointF(left, kReplyPadV + m_author.sizeForWidth(inner).height() + kAuthorGap), inner);
    }

private:
    design::StyledText m_author;
    design::StyledText m_preview;
    QColor m_border;
    QColor m_fill;
};

} // namespace

ImReplyBody::ImReplyBody(QWidget *parent)
    : ImBubbleBody(parent)
    , m_strip(new QuoteStrip(this))
    , m_text(new ImTextBody(this))
{
    // The nested body owns the join button, so its signal is passed on as the reply's own.
    connect(m_text, &ImBubbleBody::joinTapped, this, &ImBubbleBody::joinTapped);
}

void ImReplyBody::bind(const ImChatRow &model, const ImBodyLook &look)
{
    static_cast<QuoteStrip *>(m_strip)->bind(model.quoteAuthor, model.quotePreview, look);
    m_text->bind(model, look);
    updateGeometry();
}

QSize ImReplyBody::sizeForMaxWidth(int maxWidth) const
{
    const auto *strip = static_cast<const QuoteStrip *>(m_strip);
    const QSize text = m_text->sizeForMaxWidth(maxWidth);
    // A long quote can widen a short reply: with 255 allowed, a text of 90 and a strip of 141 give
    // 141. The text's height is then measured again, as it may need fewer lines at the final
    // width.
    const int width = std::min(maxWidth, std::max(text.width(), strip->naturalWidth()));
    return QSize(width, strip->heightFor(width) + kStripGap + m_text->sizeForMaxWidth(width).height());
}

void ImReplyBody::resizeEvent(QResizeEvent *)
{
    const int stripHeight = static_cast<QuoteStrip *>(m_strip)->heightFor(width());
    m_strip->setGeometry(0, 0, width(), stripHeight);
    const QSize text = m_text->sizeForMaxWidth(width());
    m_text->setGeometry(0, stripHeight + kStripGap, width(), text.height());
}

} // namespace velmora::im
