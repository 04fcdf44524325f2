// The own microphone, camera and speaker switches: the guards, the flow log and the peer.

#include "features/meeting/application/room/meeting_room_controller.h"

#include "features/meeting/application/room/meeting_room_peer.h"

#include "core/async/fire_and_forget.h"

using namespace Qt::StringLiterals;

namespace velmora::meeting {

bool MeetingRoomController::toggleMic()
{
    return toggleMediaSwitch(MeetingMediaSwitch::microphone);
}

bool MeetingRoomController::toggleCam()
{
    return toggleMediaSwitch(MeetingMediaSwitch::camera);
}

bool MeetingRoomController::toggleMediaSwitch(MeetingMediaSwitch which)
{
    const bool microphone = which == MeetingMediaSwitch::microphone;
    bool &on = microphone ? _micOn : _camOn;
    if (const auto refusal = meetingMediaSwitchRefusal(which, !on, _room, _memberRows, me())) {
        if (m_pageShown && m_hooks.showNotice)
            m_hooks.showNotice(*refusal);
        return false;
    }
    on = !on;
    const QString value = on ? u"true"_s : u"false"_s;
    if (microphone)
        _logMeetingFlow(u"toggle.mic"_s, {{u"micOn"_s, value}});
    else
        _logMeetingFlow(u"toggle.cam"_s, {{u"camOn"_s, value}});
    if (_rtcReady && _sfuPeer) {
        async::fireAndForget(microphone ? _sfuPeer->setLocalMicEnabled(on) : _sfuPeer->setLocalCamEnabled(on),
                             "meeting_in_call");
    }
    requestRebuild();
    return true;
}

void MeetingRoomController::toggleSpeaker()
{
    _speakerOn = !_speakerOn;
    _logMeetingFlow(u"toggle.speaker"_s, {{u"speakerOn"_s, _speakerOn ? u"true"_s : u"false"_s}});
    if (_rtcReady && _sfuPeer) {
        _sfuPeer->setRemoteMixOutputEnabled(_speakerOn);
        _appliedSpeakerOn = _speakerOn;
    }
    requestRebuild();
}

} // namespace velmora::meeting
