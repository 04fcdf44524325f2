/*
 * Shows one of three progress blocks under an avatar and a name, all derived from a single Inputs
 * value. setInputs() stores the value and sync() spreads it over the avatar, the texts, the blocks
 * and the wave animation. The panel owns that one animation: the bars only read its current value
 * and repaint when it changes. The ring and the wave follow the same condition, so they appear and
 * stop together.
 */
#include "features/im/call_screen/im_voice_call_peer_panel.h"

#include "features/im/call_screen/im_rtc_call_dot.h"
#include "features/im/call_screen/im_rtc_call_palette.h"
#include "features/im/call_screen/im_rtc_call_screen_rules.h"

#include "design_system/components/network_image.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace velmora::im {

// The round avatar: the picture while it loads or once loaded, else the initial plate; when active,
// inside a 4-pixel margin with a green ring and a soft glow.
class VoiceCallPeerPanel::AvatarRing : public QWidget
{
public:
    explicit AvatarRing(QWidget *parent)
        : QWidget(parent)
        , m_image(new design::NetworkImage(this))
    {
        m_image->setObjectName(QStringLiteral("imVoicePanelAvatar"));
        m_image->setFit(design::NetworkImage::Fit::cover);
        m_image->setSpinnerColor(Qt::white);
        // The failure text is left empty because syncPicture() hides the image on failure and
        // shows the initial instead.
        m_image->setFailureText(QString(), design::currentTheme().text.bodySmall);
        m_image->hide();
        m_plate = new QWidget(this);
        m_plate->setObjectName(QStringLiteral("imVoicePanelPlate"));
        m_plate->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_plate->hide();
        // Loading ends at some later time, so each state change has to choose again between
        // picture and plate.
        connect(m_image, &design::NetworkImage::stateChanged, this, [this] { syncPicture(); });
    }

    // Applies size, picture, initial and ring in one go; it can be called repeatedly, and each
    // call ends with a repaint because the initial or the ring may have changed while the picture
    // did not.
    void set(int side, const QString &url, const QString &initial, bool active)
    {
        m_side = side;
        m_initial = initial;
        m_active = active;
        // The extra 8 pixels are the 4-pixel margin on both sides: a side of 152 gives a 160-pixel
        // widget, with the picture at (4, 4).
        setFixedSize(side + 8, side + 8);
        const QRect inner(4, 4, side, side);
        m_image->setGeometry(inner);
        // Half the side as corner radius turns the square into a circle.
        m_image->setCornerRadius(side / 2.0);
        m_plate->setGeometry(inner);
        const QString trimmed = url.trimmed();
        // Only a changed address is handed on, so a sync caused by something else, such as the
        // call connecting, leaves the picture alone.
        if (trimmed != m_image->url())
            m_image->setUrl(trimmed);
        syncPicture();
        update();
    }

    bool showsPlate() const { return m_plate->isVisible(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner(4, 4, m_side, m_side);
        // The plate widget draws nothing itself; its visibility is the switch, and the disc and
        // initial are painted here on the parent, beneath the children.
        if (m_plate->isVisible()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, int(0.12 * 255)));
            painter.drawEllipse(inner);
            design::TextStyle style = design::currentTheme().text.displayLarge.withColor(Qt::white).withWeight(600);
            painter.setFont(style.font());
            painter.setPen(Qt::white);
            painter.drawText(inner, Qt::AlignCenter, m_initial);
        } else if (m_image->state() == design::NetworkImage::State::loading) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 255, int(0.08 * 255)));
            painter.drawEllipse(inner);
        }
        if (m_active) {
            QColor glow(kRtcCallConnectedGreen);
            // Four translucent strokes on the same outline grow from 3 to 6 pixels wide while
            // their alpha falls from 0.1 to 0.04. Where they overlap the colour adds up, so the
            // glow is strongest at the outline and fades to both sides.
            for (int step = 1; step <= 4; ++step) {
                glow.setAlphaF(0.2 / (step + 1));
                painter.setPen(QPen(glow, 2 + step));
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(inner.adjusted(-1.25, -1.25, 1.25, 1.25));
            }
            QColor ring(kRtcCallConnectedGreen);
            ring.setAlphaF(0.55);
            painter.setPen(QPen(ring, 2.5));
            // The outline lies 1.25 pixels outside the picture and the pen is 2.5 wide, so the
            // ring covers 0 to 2.5 pixels beyond the edge and stays inside the margin. The brush
            // is still NoBrush from the loop; with a filled brush the ellipse would cover the disc
            // and initial.
            painter.drawEllipse(inner.adjusted(-1.25, -1.25, 1.25, 1.25));
        }
    }

private:
    void syncPicture()
    {
        const design::NetworkImage::State state = m_image->state();
        // The picture's view stays shown while it loads (it fetches only while shown).
        const bool plate = m_image->url().isEmpty() || state == design::NetworkImage::State::failed;
        // Exactly one of the two children is shown, and paintEvent() relies on that when it picks
        // the background.
        m_plate->setVisible(plate);
        m_image->setVisible(!plate);
        update();
    }

    design::NetworkImage *m_image;
    QWidget *m_plate;
    int m_side = 152;
    QString m_initial;
    bool m_active = false;
};

// Five bars, 4 pixels wide with 3 pixels on each side, whose heights follow the wave.
class VoiceCallPeerPanel::WaveBars : public QWidget
{
public:
    // The animation belongs to the panel and is only borrowed here, so it must exist before the
    // bars are made.
    WaveBars(QVariantAnimation *wave, QWidget *parent)
        : QWidget(parent)
        , m_wave(wave)
    {
        setObjectName(QStringLiteral("imVoicePanelWave"));
        setFixedSize(5 * 10, 28);
        // update() has several overloads; the empty qOverload picks the one without arguments,
        // which repaints the whole widget.
        connect(wave, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, int(0.88 * 255)));
        const qreal t = m_wave->currentValue().toReal();
        for (int bar = 0; bar < 5; ++bar) {
            const qreal barHeight = imVoiceWaveBarHeight(t, bar);
            // Each bar has a 10-pixel slot, so the bars start at x = 3, 13, 23, 33 and 43, and the
            // last ends at 47 of 50. Bars are centred vertically: a height of 12 in the 28-pixel
            // widget starts at y = 8.
            painter.drawRoundedRect(QRectF(3 + bar * 10, (height() - barHeight) / 2, 4, barHeight), 2, 2);
        }
    }

private:
    QVariantAnimation *m_wave;
};

VoiceCallPeerPanel::VoiceCallPeerPanel(QWidget *parent)
    : QWidget(parent)
    , _wave(new QVariantAnimation(this))
{
    _wave->setStartValue(0.0);
    _wave->setEndValue(1.0);
    _wave->setDuration(900);
    // A loop count of -1 repeats until stop() is called; within a cycle the value rises evenly, so
    // it is 0.5 after 450 ms.
    _wave->setLoopCount(-1);

    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle white = theme.text.bodyMedium.withColor(Qt::white);
    const design::TextStyle grey = theme.text.bodySmall.withColor(QColor(255, 255, 255, 170));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 0, 28, 0);
    column->setSpacing(0);
    column->addStretch(1);
    m_avatar = new AvatarRing(this);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    // This gap is item 2 of the column, after the stretch and the avatar. sync() finds it by that
    // index to resize it, so anything inserted above it must be matched there.
    column->addSpacing(18);
    m_name = new design::StyledLabel(QString(), theme.text.titleLarge.withColor(Qt::white).withWeight(600), this);
    m_name->setObjectName(QStringLiteral("imVoicePanelName"));
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setMaxLines(2);
    column->addWidget(m_name);

    m_calling = new QWidget(this);
    m_calling->setObjectName(QStringLiteral("imVoicePanelCalling"));
    auto *calling = new QVBoxLayout(m_calling);
    calling->setContentsMargins(0, 28, 0, 0);
    calling->setSpacing(0);
    m_callingSpinner = new design::Spinner(m_calling);
    m_callingSpinner->setColor(Qt::white);
    m_callingSpinner->setFixedSize(44, 44);
    calling->addWidget(m_callingSpinner, 0, Qt::AlignHCenter);
    calling->addSpacing(16);
    auto *callingText = new design::StyledLabel(QStringLiteral("正在呼叫…"), white, m_calling);
    callingText->setAlignment(Qt::AlignHCenter);
    calling->addWidget(callingText);
    calling->addSpacing(6);
    auto *waiting = new design::StyledLabel(QStringLiteral("等待对方接听"), grey, m_calling);
    waiting->setAlignment(Qt::AlignHCenter);
    calling->addWidget(waiting);
    column->addWidget(m_calling);

    m_connected = new QWidget(this);
    m_connected->setObjectName(QStringLiteral("imVoicePanelConnected"));
    auto *connected = new QVBoxLayout(m_connected);
    connected->setContentsMargins(0, 24, 0, 0);
    connected->setSpacing(0);
    m_waveBars = new WaveBars(_wave, m_connected);
    connected->addWidget(m_waveBars, 0, Qt::AlignHCenter);
    connected->addSpacing(14);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(new RtcCallDot(8, QColor(kRtcCallConnectedGreen), m_connected), 0, Qt::AlignVCenter);
    row->addWidget(new design::StyledLabel(QStringLiteral("语音通话中"), white, m_connected));
    row->addStretch(1);
    connected->addLayout(row);
    column->addWidget(m_connected);

    m_connecting = new design::StyledLabel(QStringLiteral("正在连接…"), white, this);
    m_connecting->setObjectName(QStringLiteral("imVoicePanelConnecting"));
    m_connecting->setAlignment(Qt::AlignHCenter);
    m_connecting->setContentsMargins(0, 22, 0, 0);
    column->addWidget(m_connecting);
    column->addStretch(1);

    // Applies the default inputs, so a panel that has not been given any yet shows the connecting
    // line and the two other blocks are hidden.
    sync();
}

bool VoiceCallPeerPanel::waveRunning() const
{
    return _wave->state() == QAbstractAnimation::Running;
}

void VoiceCallPeerPanel::setInputs(const Inputs &inputs)
{
    // The call screen passes inputs at every change, many of which may not concern this panel;
    // equal inputs end here without touching the layout or the picture.
    if (m_synced && inputs == m_inputs)
        return;
    // The inputs must be stored first, because sync(), ringActive() and _syncWave() read the
    // member.
    m_inputs = inputs;
    sync();
}

void VoiceCallPeerPanel::sync()
{
    m_synced = true;
    const QString name = imRtcVoicePanelName(m_inputs.name);
    // The initial comes from the name as displayed, after the name rule has been applied, so the
    // plate and the label agree.
    m_avatar->set(m_inputs.oneToOne ? 152 : 120, m_inputs.avatarUrl, imRtcFirstCharUpper(name), ringActive());
    if (auto *column = qobject_cast<QVBoxLayout *>(layout())) {
        if (auto *gap = column->itemAt(2)->spacerItem())
            gap->changeSize(0, m_inputs.oneToOne ? 22 : 18);
        // Changing a spacer's size does not tell its layout; without this call the old gap could
        // stay in its cached geometry.
        column->invalidate();
    }
    m_name->setText(name);
    // The three conditions exclude each other and calling wins: with calling and connected both
    // true only the calling block shows, and with both false only the connecting line.
    m_calling->setVisible(m_inputs.calling);
    m_connected->setVisible(!m_inputs.calling && m_inputs.connected);
    m_connecting->setVisible(!m_inputs.calling && !m_inputs.connected);
    _syncWave();
}

void VoiceCallPeerPanel::_syncWave()
{
    if (m_inputs.connected && !m_inputs.calling) {
        // A sync in the middle of a connected call, for example after a new name, lets the running
        // wave continue from where it is.
        if (!waveRunning())
            _wave->start();
        return;
    }
    _wave->stop();
    // stop() leaves the time where it was; going back to 0 puts the bars in their starting shape
    // for the next run.
    _wave->setCurrentTime(0);
}

} // namespace velmora::im
