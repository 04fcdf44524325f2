#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/im_route_args.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace velmora::webrtc {
class VideoRenderer;
}

namespace velmora::im {

class ImRtcCallEngine;
class ImRtcCallFloatingChat;
class ImRtcCallScreenState;
class RtcCallBottomBlock;
class RtcCallCallingBlock;
class RtcCallErrorView;
class RtcCallGroupLayer;
class RtcCallPipBox;
class RtcCallTopBar;
class VoiceCallPeerPanel;

// "/im/rtc-call": one call on a dark screen. It holds the call engine (application/call_engine) and the
// screen's own state (ImRtcCallScreenState), starts the engine once shown, and paints both on every
// change in one of three arrangements: a voice call's peer panel, a one-to-one video call's large picture
// with the picture-in-picture box (the pictures swap once by themselves when the remote video first
// comes, then on a tap of the box), or a group video call's grid. Over them lie the top bar, the calling
// block, the in-call chat and the bottom block (controls and the main navigation bar, which opens a main
// place above the call while it goes on). A failure of the engine turns the screen into the error screen.
//
// Every control ends in the engine or the screen state; the page writes nothing else. The back action
// hangs up instead of leaving while the call runs. The engine outlives the page while its hang-up runs;
// the page never waits for it.
//
// Object names for tests and drivers: "imRtcCallRemoteVideo" and "imRtcCallLocalVideo" (the renderers,
// wherever they are shown), "imRtcCallVoicePanel", "imRtcCallGroupLayer", "imRtcCallChat", "imRtcCallError",
// and those of the parts (im_rtc_call_top_bar.h, im_rtc_call_bottom_block.h, im_rtc_call_overlays.h,
// im_rtc_call_group_layer.h, im_rtc_call_floating_chat.h, im_voice_call_peer_panel.h).
class ImRtcCallPage : public navigation::Page
{
    Q_OBJECT
public:
    ImRtcCallPage(state::ProviderContainer &container, ImRtcCallRouteArgs args, QWidget *parent = nullptr);
    ~ImRtcCallPage() override;

    const std::shared_ptr<ImRtcCallEngine> &engine() const { return m_engine; }

    bool takeBackAction() override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> _onInviteMoreGroupMembers();
    void _onMainNavWhileInCall(int index);
    void _onImmersiveUserInteraction();
    void _postSyncImmersiveSystemUi();
    void hangUpFromControl();
    void paintFromEngine();
    void placeLayers();
    void leaveRoute();
    void release();

    state::ProviderContainer &m_container;
    std::shared_ptr<ImRtcCallEngine> m_engine;
    ImRtcCallScreenState *m_screen;
    QWidget *m_media = nullptr;
    webrtc::VideoRenderer *m_remoteVideo = nullptr;
    webrtc::VideoRenderer *m_localVideo = nullptr;
    VoiceCallPeerPanel *m_voicePanel = nullptr;
    RtcCallGroupLayer *m_groupLayer = nullptr;
    RtcCallPipBox *m_pipBox = nullptr;
    RtcCallCallingBlock *m_callingBlock = nullptr;
    ImRtcCallFloatingChat *m_chat = nullptr;
    RtcCallTopBar *m_topBar = nullptr;
    RtcCallBottomBlock *m_bottom = nullptr;
    RtcCallErrorView *m_errorView = nullptr;
    int m_remoteBinding = -1;
    bool m_started = false;
    bool m_released = false;
};

} // namespace velmora::im
