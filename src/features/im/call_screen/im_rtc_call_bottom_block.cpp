/*
 * Draws the bottom part of the call screen: a row of call controls above the app's navigation bar,
 * over a fade into the background colour. The constructor builds one of two control rows, and
 * setState later updates whichever buttons exist. Clicks go out through the actions given by the
 * owner. An event filter on the whole widget tree also reports mouse presses, including those on
 * widgets added later.
 */
#include "features/im/call_screen/im_rtc_call_bottom_block.h"

#include "features/im/call_screen/im_rtc_call_palette.h"

#include "design_system/components/icon_button.h"
#include "design_system/components/im_chrome_app_bottom_nav.h"
#include "design_system/components/theme_button.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora::im {

namespace {

design::IconButton *roundControl(design::Icon glyph, const QString &name, int side, const QColor &fill, QWidget *parent)
{
    auto *button = new design::IconButton(glyph, Qt::white, parent);
    button->setObjectName(name);
    button->setBoxSize(side);
    // The 68 px hang-up button gets a 32 px glyph, the 52 px buttons get 26 px.
    button->setGlyphSize(side >= 60 ? 32 : 26);
    button->setBackground(fill);
    return button;
}

} // namespace

RtcCallBottomBlock::RtcCallBottomBlock(bool singleVideoControls, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 32, 0, 0);
    column->setSpacing(12);
    m_controls = new QWidget(this);
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(16, 0, 16, 0);
    // 0.18 * 255 is 45.9, which the cast cuts to an alpha of 45.
    const QColor translucent(255, 255, 255, int(0.18 * 255));
    if (singleVideoControls) {
        m_mic = roundControl(design::Icon::mic, QStringLiteral("imRtcCallMic"), 52, translucent, m_controls);
        // Unlike pointerDown, the click actions are called without a test for being set, so the
        // owner must supply them.
        connect(m_mic, &QAbstractButton::clicked, this, [this] { m_actions.toggleMic(); });
        m_camera = roundControl(design::Icon::videocam, QStringLiteral("imRtcCallCamera"), 52, translucent, m_controls);
        connect(m_camera, &QAbstractButton::clicked, this, [this] { m_actions.toggleCamera(); });
        m_hangUpRound = roundControl(design::Icon::callEnd, QStringLiteral("imRtcCallHangUp"), 68,
                                     QColor::fromRgba(kRtcCallHangUpRed), m_controls);
        connect(m_hangUpRound, &QAbstractButton::clicked, this, [this] { m_actions.hangUp(); });
        QWidget *fourth = nullptr;
        if (kImRtcCameraSwitchAvailable) {
            m_switchCamera = roundControl(design::Icon::cameraswitch, QStringLiteral("imRtcCallSwitchSlot"), 52,
                                          translucent, m_controls);
            m_switchCamera->setToolTip(QStringLiteral("翻转摄像头"));
            connect(m_switchCamera, &QAbstractButton::clicked, this, [this] { m_actions.switchCamera(); });
            fourth = m_switchCamera;
        } else {
            // An empty widget of the same size and name takes the fourth place, so the other three
            // buttons keep their positions when there is no camera switch.
            fourth = new QWidget(m_controls);
            fourth->setObjectName(QStringLiteral("imRtcCallSwitchSlot"));
            fourth->setFixedSize(52, 52);
        }
        // The casts give the braced list a single element type, which the loop needs. With the
        // stretch after the loop, four slots have five equal stretches around them.
        for (QWidget *slot : {static_cast<QWidget *>(m_mic), static_cast<QWidget *>(m_camera),
                              static_cast<QWidget *>(m_hangUpRound), fourth}) {
            row->addStretch(1);
            row->addWidget(slot, 0, Qt::AlignVCenter);
        }
        row->addStretch(1);
    } else {
        m_hangUpPill = new design::ThemeButton(design::ButtonVariant::filled, QStringLiteral("挂断"), m_controls);
        m_hangUpPill->setObjectName(QStringLiteral("imRtcCallHangUp"));
        m_hangUpPill->setLeadingIcon(design::Icon::callEnd);
        m_hangUpPill->setColors(QColor::fromRgba(kRtcCallHangUpRed), Qt::white);
        m_hangUpPill->setMinimumWidth(160);
        connect(m_hangUpPill, &QAbstractButton::clicked, this, [this] { m_actions.hangUp(); });
        row->addStretch(1);
        row->addWidget(m_hangUpPill);
        row->addStretch(1);
    }
    column->addWidget(m_controls);
    m_nav = new design::ImChromeAppBottomNav([this](int index) { m_actions.navigate(index); }, 2, 0, this);
    m_nav->setObjectName(QStringLiteral("imRtcCallNav"));
    column->addWidget(m_nav);
    // This comes last so that the walk finds the controls and the navigation bar already in place.
    watchPointer(this);
}

// Buttons of the row that was not built are null and skipped. The glyph shows the present state
// while the tooltip names what a click will do: a muted microphone shows micOff with the tooltip
// for unmuting. Once the call has ended the controls are disabled, but the navigation bar is left
// usable.
void RtcCallBottomBlock::setState(bool micMuted, bool cameraOff, bool ended)
{
    if (m_hangUpPill)
        m_hangUpPill->setEnabled(!ended);
    if (m_hangUpRound)
        m_hangUpRound->setEnabled(!ended);
    if (m_mic) {
        m_mic->setGlyph(micMuted ? design::Icon::micOff : design::Icon::mic);
        m_mic->setToolTip(micMuted ? QStringLiteral("取消静音") : QStringLiteral("静音"));
        m_mic->setEnabled(!ended);
    }
    if (m_camera) {
        m_camera->setGlyph(cameraOff ? design::Icon::videocamOff : design::Icon::videocam);
        m_camera->setToolTip(cameraOff ? QStringLiteral("打开摄像头") : QStringLiteral("关闭摄像头"));
        m_camera->setEnabled(!ended);
    }
    if (m_switchCamera)
        m_switchCamera->setEnabled(!ended);
}

// Only the control row is hidden. The layout gives a hidden widget no space, so the block needs
// less height while the navigation bar stays.
void RtcCallBottomBlock::setControlsShown(bool shown)
{
    m_controls->setVisible(shown);
}

// Watches the object and, recursively, its child widgets. Repeating it for a watched object does
// no harm, since Qt then moves the filter instead of adding it twice.
void RtcCallBottomBlock::watchPointer(QObject *object)
{
    object->installEventFilter(this);
    for (QObject *child : object->children()) {
        if (child->isWidgetType())
            watchPointer(child);
    }
}

// Presses are observed and passed on, so the buttons still work. A press that a child ignores
// travels to its parent and is seen again there, so pointerDown must tolerate several calls for
// one press.
bool RtcCallBottomBlock::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && m_actions.pointerDown)
        m_actions.pointerDown();
    else if (event->type() == QEvent::ChildAdded) {
        // The navigation bar rebuilds its content with the unread badge.
        QObject *child = static_cast<QChildEvent *>(event)->child();
        // The new child may not have its own children yet; once it is watched, their arrival is
        // reported here in turn.
        if (child->isWidgetType())
            watchPointer(child);
    }
    return QWidget::eventFilter(watched, event);
}

// The fade is computed from the current height at each paint, so it still ends at the bottom edge
// after the control row is hidden or shown.
void RtcCallBottomBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QLinearGradient fade(0, 0, 0, height());
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(1, QColor::fromRgba(kRtcCallBackground));
    painter.fillRect(rect(), fade);
}

} // namespace velmora::im
