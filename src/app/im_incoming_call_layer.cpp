/*
 * Covers its own area with a panel while a call is coming in and hides when there is none. The
 * provider's invite drives showCall, which compares call ids and hands a new panel or null to
 * setContent. setContent replaces the old panel and keeps the layer's visibility in step with it.
 */
#include "app/im_incoming_call_layer.h"

#include "core/state/provider_container.h"
#include "features/im/incoming_call/im_incoming_call.h"
#include "features/im/incoming_call_screen/im_incoming_call_panel.h"

namespace velmora::app {

ImIncomingCallLayer::ImIncomingCallLayer(QWidget *parent)
    : QWidget(parent)
{
    hide();
}

void ImIncomingCallLayer::followIncomingCalls(state::ProviderContainer &container)
{
    m_scope.emplace(container);
    m_scope->listen(
        im::imIncomingCallProvider,
        [this, &container](const std::optional<im::ImIncomingInvite> &invite) {
            showCall(container, invite ? std::optional<QString>(invite->callId) : std::nullopt);
        },
        {.fireImmediately = true});
}

void ImIncomingCallLayer::showCall(state::ProviderContainer &container, const std::optional<QString> &callId)
{
    // The same call with a filled-in title keeps its panel (and whatever the user is doing in it).
    if (callId == m_shownCallId)
        return;
    m_shownCallId = callId;
    const std::optional<im::ImIncomingInvite> invite = container.read(im::imIncomingCallProvider);
    if (!callId || !invite) {
        setContent(nullptr);
        return;
    }
    // What lies under the layer, taken while the layer itself is not in the picture.
    QImage behind;
    // When one call replaces another the layer is already visible, so no picture is taken and the
    // panel gets a null image.
    if (QWidget *under = parentWidget(); under && !isVisible())
        behind = under->grab().toImage();
    setContent(im::imCreateIncomingCallPanel(container, *invite, behind));
}

void ImIncomingCallLayer::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_content->hide();
        // Deleted later, so that a change started from the panel's own handler does not destroy it
        // in the middle of that handler.
        m_content->deleteLater();
    }
    m_content = content;
    if (!content) {
        hide();
        return;
    }
    // setParent hides a widget, so show() has to follow it.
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
