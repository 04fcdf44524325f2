#include "app/im_incoming_call_layer.h"

namespace velmora::app {

ImIncomingCallLayer::ImIncomingCallLayer(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

void ImIncomingCallLayer::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (!content) {
        hide();
        return;
    }
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    show();
    raise();
}

void ImIncomingCallLayer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
}

} // namespace velmora::app
