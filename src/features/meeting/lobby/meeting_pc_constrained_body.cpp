/*
 * Keeps one child widget in a centred column on wide windows and across the full width on narrow
 * ones, setting its geometry by hand at construction and on each resize because no layout is
 * involved.
 */
#include "features/meeting/lobby/meeting_pc_constrained_body.h"

#include <algorithm>

namespace velmora::meeting {

MeetingPcConstrainedBody::MeetingPcConstrainedBody(QWidget *child, int maxWidth, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_maxWidth(maxWidth)
{
    m_child->setParent(this);
    m_child->setGeometry(childRect(size(), m_maxWidth));
}

QRect MeetingPcConstrainedBody::childRect(const QSize &size, int maxWidth)
{
    if (size.width() < kWideFrom)
        return QRect(QPoint(0, 0), size);
    // In a body 1000 px wide with a maximum of 560, the column is 560 px wide and starts at x =
    // 220.
    const int width = std::min(maxWidth, size.width());
    return QRect((size.width() - width) / 2, 0, width, size.height());
}

QSize MeetingPcConstrainedBody::sizeHint() const { return m_child->sizeHint(); }

QSize MeetingPcConstrainedBody::minimumSizeHint() const { return m_child->minimumSizeHint(); }

void MeetingPcConstrainedBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_child->setGeometry(childRect(size(), m_maxWidth));
}

} // namespace velmora::meeting
