#pragma once

#include <QWidget>

namespace velmora::im {

// The layer that covers the conversation's messages and composer while a voice message is recorded:
// black at 38 %, a large microphone and "松开发送" near the bottom. It takes no input: the hold ends
// wherever the pointer is let go.
class ImVoiceHoldOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit ImVoiceHoldOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace velmora::im
