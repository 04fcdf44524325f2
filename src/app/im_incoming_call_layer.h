#pragma once

#include "core/state/consumer_scope.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::app {

// The layer above every route (splash and login included). While an incoming call is offered
// (imIncomingCallProvider) it fills the window with the call's panel, a fresh one for each call id, over
// a picture of what lies under it; otherwise it is hidden and lets every input through.
class ImIncomingCallLayer : public QWidget
{
    Q_OBJECT
public:
    explicit ImIncomingCallLayer(QWidget *parent = nullptr);

    // Follows the offered call of `container` from now on.
    void followIncomingCalls(state::ProviderContainer &container);

    // Shows `content` over the whole window (the layer takes ownership); null hides the layer again.
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showCall(state::ProviderContainer &container, const std::optional<QString> &callId);

    QPointer<QWidget> m_content;
    std::optional<QString> m_shownCallId;
    std::optional<state::ConsumerScope> m_scope;
};

} // namespace velmora::app
