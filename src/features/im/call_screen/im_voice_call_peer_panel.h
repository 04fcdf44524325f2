#pragma once

#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace velmora::design {
class NetworkImage;
class Spinner;
class StyledLabel;
}

namespace velmora::im {

// The centre of a voice call's screen: the other party's (or the group's) avatar and name, and under
// them the call's progress: "正在呼叫…" with "等待对方接听", "正在连接…", or the moving wave with
// "语音通话中". The call screen gives it fresh inputs at every change; it keeps only its wave, which runs
// (900 ms a cycle) while the call is connected and not calling.
//
// Object names: "imVoicePanelName", "imVoicePanelPlate" (the initial plate, shown without a picture),
// "imVoicePanelAvatar" (the picture), "imVoicePanelCalling", "imVoicePanelConnecting",
// "imVoicePanelConnected", "imVoicePanelWave".
class VoiceCallPeerPanel : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        QString name;
        QString avatarUrl;
        bool calling = false;
        bool connected = false;
        bool oneToOne = true;

        friend bool operator==(const Inputs &, const Inputs &) = default;
    };

    explicit VoiceCallPeerPanel(QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);

private:
    class AvatarRing;
    class WaveBars;

    bool waveRunning() const;
    // The ring around the avatar is drawn (connected and not calling).
    bool ringActive() const { return m_inputs.connected && !m_inputs.calling; }
    void _syncWave();
    void sync();

    Inputs m_inputs;
    bool m_synced = false;
    QVariantAnimation *_wave;
    AvatarRing *m_avatar;
    design::StyledLabel *m_name;
    QWidget *m_calling;
    design::Spinner *m_callingSpinner;
    QWidget *m_connected;
    WaveBars *m_waveBars;
    design::StyledLabel *m_connecting;
};

} // namespace velmora::im
