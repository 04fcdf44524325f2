/*
 * Creates all of the bar's widgets once in the constructor; afterwards setModel() only rewrites
 * their text, colour, enabled flag and visibility. Clicks go out through the two callbacks, and
 * the bar changes nothing itself in response, so the owner answers a click with a new Model. The
 * invite button and its spinner both start unhidden, so a Model has to be set before the bar is
 * shown.
 */
#include "features/im/call_screen/im_rtc_call_top_bar.h"

#include "features/im/call_screen/im_rtc_call_dot.h"

#include "design_system/components/icon_button.h"
#include "design_system/components/spinner.h"
#include "design_system/components/styled_label.h"
#include "design_system/theme/app_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velmora::im {

RtcCallTopBar::RtcCallTopBar(std::function<void()> onClose, std::function<void()> onInvite, QWidget *parent)
    : QWidget(parent)
{
    const design::AppTheme &theme = design::currentTheme();
    const design::TextStyle statusStyle = theme.text.bodySmall.withColor(QColor(255, 255, 255, 200));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 4, 8, 4);
    row->setSpacing(4);
    m_close = new design::IconButton(design::Icon::keyboardArrowDown, Qt::white, this);
    m_close->setObjectName(QStringLiteral("imRtcCallClose"));
    m_close->setToolTip(QStringLiteral("关闭通话"));
    m_close->setGlyphSize(28);
    // The lambda keeps its own copy of the callback and calls it without testing it, so both
    // constructor callbacks must hold a target.
    connect(m_close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
    row->addWidget(m_close, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new design::StyledLabel(QString(), theme.text.titleMedium.withColor(Qt::white).withWeight(600), this);
    m_title->setObjectName(QStringLiteral("imRtcCallTitle"));
    m_title->setMaxLines(1);
    texts->addWidget(m_title);
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    m_dot = new RtcCallDot(7, Qt::transparent, this);
    m_dot->setObjectName(QStringLiteral("imRtcCallDot"));
    status->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_status = new design::StyledLabel(QString(), statusStyle, this);
    m_status->setObjectName(QStringLiteral("imRtcCallStatus"));
    m_status->setMaxLines(1);
    // The stretch gives the status text the spare width, which keeps the clock at the right end of
    // the line.
    status->addWidget(m_status, 1);
    m_duration = new design::StyledLabel(QString(), statusStyle.withColor(Qt::white), this);
    m_duration->setObjectName(QStringLiteral("imRtcCallDuration"));
    // The style is read back from the label so that the white status style stays and only the
    // digit setting differs.
    design::TextStyle digits = m_duration->style();
    digits.monospace = true; // tabular digits: the time does not jitter as it counts
    m_duration->setStyle(digits);
    status->addWidget(m_duration);
    texts->addLayout(status);
    row->addLayout(texts, 1);

    m_invite = new design::IconButton(design::Icon::personAdd, Qt::white, this);
    m_invite->setObjectName(QStringLiteral("imRtcCallInvite"));
    m_invite->setToolTip(QStringLiteral("邀请更多人"));
    connect(m_invite, &QAbstractButton::clicked, this, [onInvite] { onInvite(); });
    row->addWidget(m_invite, 0, Qt::AlignTop);
    m_inviteSpinner = new design::Spinner(this);
    m_inviteSpinner->setObjectName(QStringLiteral("imRtcCallInviteSpinner"));
    m_inviteSpinner->setColor(Qt::white);
    m_inviteSpinner->setStrokeWidth(2.5);
    m_inviteSpinner->setFixedSize(22, 22);
    row->addWidget(m_inviteSpinner, 0, Qt::AlignVCenter);
}

void RtcCallTopBar::setModel(const Model &model)
{
    m_title->setText(model.title);
    m_status->setText(model.statusText);
    m_dot->setVisible(model.dot.has_value());
    // The colour is read only when there is one; fromRgba() keeps the alpha byte, which QColor's
    // QRgb constructor would ignore.
    if (model.dot)
        m_dot->setColor(QColor::fromRgba(*model.dot));
    m_duration->setVisible(model.dot.has_value());
    m_duration->setText(model.duration);
    m_close->setEnabled(model.closeEnabled);
    // Button and spinner take turns: with inviteShown and inviteInProgress both true only the
    // spinner shows, and with inviteShown false neither does.
    m_invite->setVisible(model.inviteShown && !model.inviteInProgress);
    m_inviteSpinner->setVisible(model.inviteShown && model.inviteInProgress);
}

} // namespace velmora::im
