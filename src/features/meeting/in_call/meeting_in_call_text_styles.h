#pragma once

#include "design_system/theme/text_style.h"

#include <QColor>

namespace velmora::meeting {

// The colours and text roles of the dark in-meeting screen (the theme's roles, recoloured).
struct InCallColors
{
    static QColor screen() { return QColor(0xFF0B0B0C); }
    static QColor stage() { return QColor(0xFF121214); }
    static QColor tile() { return QColor(0xFF1A1A1C); }
    static QColor placeholder() { return QColor(0xFF2C2C2E); }
    static QColor speaking() { return QColor(0xFF22C55E); }
    static QColor speakingBadge() { return QColor(0xFF166534); }
    static QColor amber() { return QColor(0xFFFFC107); }
    static QColor handBadge() { return QColor(0xFFFF6F00); }
    static QColor selected() { return QColor(0xFF246BFD); }
    static QColor white(qreal opacity);
};

struct InCallTextStyles
{
    static design::TextStyle appBarTitle();
    static design::TextStyle appBarSubtitle();
    static design::TextStyle networkLabel();
    static design::TextStyle roomIdLine();
    static design::TextStyle nameOnVideoCell();
    static design::TextStyle speakingPillOnVideo();
    static design::TextStyle mainNameLarge();
    static design::TextStyle mainSpeakingBadge();
    static design::TextStyle pipName();
    static design::TextStyle memberRowSpeakingSub();
    static design::TextStyle memberRowName();
    static design::TextStyle controlPillLabel();
    // The top bar's status and count lines, the presenter's line, the recording mark and the failure.
    static design::TextStyle statusLine() { return appBarSubtitle(); }
    static design::TextStyle presenterLine();
    static design::TextStyle recordingMark();
    static design::TextStyle errorLine();
};

} // namespace velmora::meeting
