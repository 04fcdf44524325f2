#pragma once

// What a person sees of a voice call's peer panel (im_voice_call_peer_panel.h), read from its pixels.

#include <QImage>
#include <QTest>
#include <QWidget>

namespace velmora::testing {

// The wave's bars move: two pictures of them taken apart differ (within five seconds; the wave runs 900 ms
// a cycle).
inline bool voiceWaveMoves(QWidget *panel)
{
    auto *bars = panel->findChild<QWidget *>(QStringLiteral("imVoicePanelWave"));
    if (!bars || !bars->isVisibleTo(panel))
        return false;
    const QImage first = bars->grab().toImage();
    return QTest::qWaitFor([&] { return bars->grab().toImage() != first; }, 5000);
}

// The green ring is drawn around the avatar: the top of the avatar's margin is green, not the background.
inline bool voiceRingDrawn(QWidget *panel)
{
    auto *plate = panel->findChild<QWidget *>(QStringLiteral("imVoicePanelPlate"));
    QWidget *avatar = plate ? plate->parentWidget() : nullptr;
    if (!avatar)
        return false;
    const QColor top = avatar->grab().toImage().pixelColor(avatar->width() / 2, 3);
    return top.green() > top.red() + 30 && top.green() > top.blue() + 30;
}

} // namespace velmora::testing
