#pragma once

#include "core/navigation/page.h"
#include "core/navigation/route_args/im_route_args.h"

#include <memory>
#include <vector>

class QGridLayout;

namespace velmora::webrtc {
class VideoRenderer;
}
namespace velmora::design {
class StyledLabel;
class ThemeButton;
}

namespace velmora::im {

class ImRtcCallEngine;

// "/im/rtc-call": one call, plainly shown. It holds the call engine (application/calls), starts it once
// it has been shown, paints what the engine exposes on every change (the remote and local pictures, a
// group call's tiles, the state line) and forwards the end button. The engine outlives the page while its
// hang-up runs; the page never waits for it.
//
// Object names for tests and drivers: "imRtcCallRemoteVideo", "imRtcCallLocalVideo",
// "imRtcCallGroupTile" (one per remote video of a group call), "imRtcCallStatus", "imRtcCallHangUp".
class ImRtcCallPage : public navigation::Page
{
    Q_OBJECT
public:
    ImRtcCallPage(state::ProviderContainer &container, ImRtcCallRouteArgs args, QWidget *parent = nullptr);
    ~ImRtcCallPage() override;

    const std::shared_ptr<ImRtcCallEngine> &engine() const { return m_engine; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void paintFromEngine();
    void leaveRoute();
    void release();

    std::shared_ptr<ImRtcCallEngine> m_engine;
    webrtc::VideoRenderer *m_remoteRenderer = nullptr;
    webrtc::VideoRenderer *m_localRenderer = nullptr;
    QGridLayout *m_groupGrid = nullptr;
    std::vector<webrtc::VideoRenderer *> m_groupRenderers;
    design::StyledLabel *m_title = nullptr;
    design::StyledLabel *m_status = nullptr;
    design::ThemeButton *m_hangUp = nullptr;
    int m_remoteBinding = -1;
    bool m_started = false;
    bool m_released = false;
};

} // namespace velmora::im
