/*
 * Encodes a text when it is set and paints the stored matrix on each repaint, so painting never
 * encodes. Without a matrix only the white square is drawn.
 */
#include "features/im/qr/im_qr_code_view.h"

#include <QPainter>

#include <cmath>

namespace velmora::im {

ImQrCodeView::ImQrCodeView(const QString &text, int side, int margin, ImQrErrorCorrection level, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
    , m_margin(margin)
    , m_level(level)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(text);
}

void ImQrCodeView::setText(const QString &text)
{
    // An unchanged text is skipped if it has a matrix or is empty; one that failed to encode is
    // tried again.
    if (text == m_text && (m_matrix || text.isEmpty()))
        return;
    m_text = text;
    m_matrix = text.isEmpty() ? std::nullopt : imEncodeQrMatrix(text, m_level);
    update();
}

void ImQrCodeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect square((width() - m_side) / 2, (height() - m_side) / 2, m_side, m_side);
    painter.fillRect(square, Qt::white);
    if (!m_matrix)
        return;
    // Module edges at rounded positions: neighbours share their edge, so no seam shows between them.
    const int modules = m_matrix->size();
    const qreal inner = m_side - 2.0 * m_margin;
    // With 200 pixels for 21 modules, edges 0, 1 and 2 fall at 0, 10 and 19, so widths vary by a
    // pixel but the last edge is exactly 200.
    const auto edge = [&](int index) { return int(std::lround(index * inner / modules)); };
    const QPoint origin = square.topLeft() + QPoint(m_margin, m_margin);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // QRect takes its bottom right corner as inclusive, hence the - 1.
            if (m_matrix->isDark(x, y))
                painter.fillRect(QRect(QPoint(origin.x() + edge(x), origin.y() + edge(y)),
                                       QPoint(origin.x() + edge(x + 1) - 1, origin.y() + edge(y + 1) - 1)),
                                 Qt::black);
        }
    }
}

} // namespace velmora::im
