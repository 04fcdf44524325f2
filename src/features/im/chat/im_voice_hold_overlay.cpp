/*
 * Paints a dimmed layer with a microphone and a release hint, and lets mouse events through to
 * what lies beneath.
 */
#include "features/im/chat/im_voice_hold_overlay.h"

#include "design_system/theme/app_theme.h"
#include "design_system/utils/icons.h"

#include <QPainter>

namespace velmora::im {

namespace {

const QColor kVoiceDim(0, 0, 0, 97); // 38 %
constexpr int kVoiceMicSize = 72;

} // namespace

ImVoiceHoldOverlay::ImVoiceHoldOverlay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("imVoiceHoldOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("松开发送"));
    // An explicit hide, so showing the parent does not bring the overlay up with it.
    hide();
}

void ImVoiceHoldOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), kVoiceDim);
    // The icon's lower edge is 150 above the bottom: at 400 by 800, left is (400 - 72) / 2 = 164
    // and top 800 - 150 - 72 = 578.
    const QRectF mic((width() - kVoiceMicSize) / 2.0, height() - 150 - kVoiceMicSize, kVoiceMicSize, kVoiceMicSize);
    design::paintIcon(painter, mic, design::Icon::mic, Qt::white, kVoiceMicSize);
    const design::TextStyle style = design::currentTheme().text.titleMedium;
    painter.setFont(style.font());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, mic.bottom() + 12, width(), 32), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("松开发送"));
}

} // namespace velmora::im
