#pragma once

#include "features/im/data/im_messages_page.h"

#include "core/state/async_value.h"
#include "core/state/consumer_scope.h"
#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class QScrollArea;

namespace velmora::design {
class BusyButton;
class Spinner;
class StyledLabel;
class TextArea;
}

namespace velmora::im {

// The call's conversation without leaving the call: a movable "会话" button over the call that opens a
// panel with the latest messages as short previews (newest at the bottom) and a field that sends plain
// text. It covers the call screen but takes the pointer only over the button and the open panel.
//
// The button's drawn position is kept within reach (sideways from -8 to W - 120 of its home, up at most
// 35 % of the height, never below home); the offset it stores follows the finger unlimited, so after
// passing a limit it moves again only once the finger has come back past it. The panel stays where it is
// when the button moves.
//
// Object names: "imRtcChatButton", "imRtcChatPanel", "imRtcChatList" (its rows "imRtcChatLine"),
// "imRtcChatEmpty", "imRtcChatLoading", "imRtcChatError", "imRtcChatInput" (the text editor),
// "imRtcChatSend".
class ImRtcCallFloatingChat : public QWidget
{
    Q_OBJECT
public:
    // `bottomInset`: the distance kept free above the bottom safe inset. `onInteraction` runs when the
    // button is tapped or dragged and when a send starts.
    ImRtcCallFloatingChat(state::ProviderContainer &container, qint64 conversationId, qreal bottomInset,
                          std::function<void()> onInteraction, QWidget *parent = nullptr);
    ~ImRtcCallFloatingChat() override;

    bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    QPointF dragOffset() const { return m_dragOffset; }
    // Moves the button by a drag's movement, as the pointer does.
    void dragBy(QPointF movement);
    bool sending() const { return m_sending; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class ToggleButton;

    QCoro::Task<> _send();
    void toggle();
    void placeChildren();
    void showMessages(const state::AsyncValue<ImMessagesPage> &page);

    state::ProviderContainer &m_container;
    const qint64 m_conversationId;
    const qreal m_bottomInset;
    std::function<void()> m_onInteraction;
    bool m_expanded = false;
    QPointF m_dragOffset;
    bool m_sending = false;

    ToggleButton *m_button = nullptr;
    QWidget *m_panel = nullptr;
    design::Spinner *m_loading = nullptr;
    design::StyledLabel *m_error = nullptr;
    design::StyledLabel *m_empty = nullptr;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_lines = nullptr;
    design::TextArea *m_input = nullptr;
    design::BusyButton *m_send = nullptr;
    state::ConsumerScope m_scope;
};

} // namespace velmora::im
