#pragma once

#include "features/meeting/in_call/stage/meeting_stage_layout.h"

#include <QPointer>
#include <QWidget>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::meeting {

class MeetingAudioStage;
class MeetingPresenterOverlay;
class MeetingRoomController;
class MeetingSpeakingPulse;
class MeetingVideoStage;

// The in-meeting page's stage area over its controller: the video stage (gallery or speaker) in a video
// meeting or the audio stage in an audio one, and the shared screen of another participant laid over it
// while connected in a video meeting. It keeps the page's presentational state of the stage: the layout
// (gallery at first), the speaker focus index (0) and whether the shared screen is expanded (at first, and
// again after each presentation ends); refresh() draws the controller's current state with the tiles the
// page took from it.
class MeetingInCallStage : public QWidget
{
    Q_OBJECT
public:
    MeetingInCallStage(state::ProviderContainer &container, MeetingRoomController &controller, QWidget *parent = nullptr);
    ~MeetingInCallStage() override;

    void refresh(const QList<MeetingStageTile> &tiles);
    void retranslate();

    MeetingStageLayout stageLayout() const { return _stageLayout; }
    void setStageLayout(MeetingStageLayout layout);

    MeetingSpeakingPulse *pulse() const { return _speakingPulseController; }
    MeetingVideoStage *videoStage() const { return m_video; }
    MeetingAudioStage *audioStage() const { return m_audio; }
    MeetingPresenterOverlay *presenterOverlay() const { return m_presenter; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    qint64 myUserId() const;
    // The other participant's shared screen is shown: connected, a video meeting, and a presenter who is
    // not the signed-in user.
    bool shouldShowRemotePresenterChrome() const;
    void redraw();

    state::ProviderContainer &m_container;
    QPointer<MeetingRoomController> m_controller;
    MeetingSpeakingPulse *_speakingPulseController;
    MeetingVideoStage *m_video;
    MeetingAudioStage *m_audio;
    MeetingPresenterOverlay *m_presenter;
    MeetingStageLayout _stageLayout = MeetingStageLayout::gallery;
    int _speakerIndex = 0;
    bool _presenterExpanded = true;
    qint64 m_lastPresenter = 0;
    QList<MeetingStageTile> m_tiles;
};

} // namespace velmora::meeting
