#pragma once

#include "core/state/provider_container.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <memory>

namespace velmora::im {

class ImRtcCallEngine;

// What the call screen adds to its engine's state, without widgets: the local microphone and camera
// switches, the picture-in-picture swap, and the group caller's invitations during the call. The page
// paints it with the engine and calls it from its controls; it emits changed() after every change.
//
// A toggle first switches every track and only then changes its flag, so two taps made before the first
// toggle has finished both aim at the same state.
class ImRtcCallScreenState : public QObject
{
    Q_OBJECT
public:
    ImRtcCallScreenState(state::ProviderContainer &container, std::shared_ptr<ImRtcCallEngine> engine,
                         QObject *parent = nullptr);

    bool micMuted() const { return m_micMuted; }
    bool cameraOff() const { return m_cameraOff; }
    bool inviteInProgress() const { return m_inviteInProgress; }
    const QList<qint64> &alreadyInvitedIds() const { return m_alreadyInvitedIds; }

    // The engine's state as the screen reads it.
    // This side placed the call, a peer connection exists, the SFU has not answered and nothing failed.
    bool calling() const;
    // Remote media have arrived and the call has not ended.
    bool connected() const;

    QCoro::Task<> applyLocalMicToggle();
    QCoro::Task<> applyLocalCameraToggle();
    // One-to-one video calls that have not ended: the other picture becomes the large one.
    void toggleVideoPipLayout();

    // The invite button may start a flow: a group call placed by this side that has not ended, and no
    // flow under way.
    bool canInviteMore() const;
    // Marks a flow as under way (the button shows its spinner) or over.
    void setInviteInProgress(bool inProgress);
    // Rings the chosen members one after another ("invite" call signals); the first failure stops the
    // loop and is rethrown. Only when every post succeeded are the ids added to alreadyInvitedIds.
    QCoro::Task<> inviteMembers(QList<qint64> userIds, qint64 myUserId);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> switchTracks(bool video);

    state::ProviderContainer &m_container;
    std::shared_ptr<ImRtcCallEngine> m_engine;
    bool m_micMuted = false;
    bool m_cameraOff = false;
    bool m_inviteInProgress = false;
    QList<qint64> m_alreadyInvitedIds;
};

} // namespace velmora::im
