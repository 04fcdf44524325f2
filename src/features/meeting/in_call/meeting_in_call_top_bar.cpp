/*
 * Lays out the bar above the meeting: text lines and a rejoin button on the left, a home button,
 * then the network and meeting lines on the right. It holds no meeting state: the constructor
 * makes all widgets once, and show() later fills or hides them from a ready-made
 * MeetingTopBarLines. User actions leave through the three callbacks given at construction.
 */
#include "features/meeting/in_call/meeting_in_call_top_bar.h"

#include "features/meeting/in_call/meeting_in_call_text_styles.h"

#include "design_system/components/icon_button.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/utils/long_press.h"
#include "l10n/active_localization.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::meeting {
namespace {

// Adds an empty label below those already in the column, so the order of the calls is the order on
// screen.
design::StyledLabel *line(QVBoxLayout *into, const QString &name, const design::TextStyle &style, int maxLines)
{
    auto *label = new design::StyledLabel(QString(), style);
    label->setObjectName(name);
    label->setMaxLines(maxLines);
    into->addWidget(label);
    return label;
}

} // namespace

MeetingInCallTopBar::MeetingInCallTopBar(const QString &title, std::function<void()> onHome,
                                         std::function<void()> onDiagnostics, std::function<void()> onRejoin,
                                         QWidget *parent)
    : QWidget(parent)
{
    using S = InCallTextStyles;
    auto *row = new QHBoxLayout(this);
    m_row = row;
    row->setSpacing(8);

    auto *left = new QWidget;
    left->setObjectName(u"meetingTopBarLeft"_s);
    auto *lines = new QVBoxLayout(left);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(2);
    line(lines, u"meetingTopBarTitle"_s, S::appBarTitle(), 2)->setText(title);
    m_status = line(lines, u"meetingInCallStatus"_s, S::statusLine(), 0);
    m_count = line(lines, u"meetingTopBarCount"_s, S::statusLine(), 1);
    m_presenter = line(lines, u"meetingTopBarPresenter"_s, S::presenterLine(), 2);
    m_recording = line(lines, u"meetingTopBarRecording"_s, S::recordingMark(), 1);
    m_error = line(lines, u"meetingTopBarError"_s, S::errorLine(), 2);
    auto *rejoin = new design::ThemeButton(design::ButtonVariant::filled, l10n::pick(u"重新加入"_s, u"Rejoin"_s));
    rejoin->setObjectName(u"meetingTopBarRejoin"_s);
    // The callbacks are called without a check, and an empty std::function would throw, so all
    // three must be set.
    connect(rejoin, &QAbstractButton::clicked, this, [onRejoin] { onRejoin(); });
    lines->addWidget(rejoin, 0, Qt::AlignLeft);
    // Stays hidden until show() receives lines with rejoinShown set.
    rejoin->setVisible(false);
    m_rejoin = rejoin;
    // Watches the whole left column, so the diagnostics have no visible button of their own.
    auto *press = new design::LongPressDetector(left);
    connect(press, &design::LongPressDetector::longPressed, this, [onDiagnostics] { onDiagnostics(); });
    // The stretch of 1 gives the spare width to the texts; the home button and the right column
    // take what they need.
    row->addWidget(left, 1, Qt::AlignTop);

    auto *home = new design::IconButton(design::Icon::home, Qt::white);
    home->setObjectName(u"meetingTopBarHome"_s);
    home->setToolTip(l10n::pick(u"返回首页（会议在后台继续，点「结束」才会挂断）"_s,
                                u"Home — meeting keeps running; use End to leave"_s));
    connect(home, &QAbstractButton::clicked, this, [onHome] { onHome(); });
    row->addWidget(home, 0, Qt::AlignTop);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    // The text is fixed; show() only decides whether it is visible.
    m_network = new design::StyledLabel(l10n::pick(u"网络良好"_s, u"Network excellent"_s), S::networkLabel());
    m_network->setObjectName(u"meetingTopBarNetwork"_s);
    m_network->setAlignment(Qt::AlignRight);
    right->addWidget(m_network);
    m_meetingLine = new design::StyledLabel(QString(), S::roomIdLine());
    m_meetingLine->setObjectName(u"meetingTopBarMeetingLine"_s);
    m_meetingLine->setAlignment(Qt::AlignRight);
    right->addWidget(m_meetingLine);
    right->addStretch(1);
    row->addLayout(right);
    // Sets the narrow margins as a start, until the page's first resize picks the right ones.
    setWide(false);
}

void MeetingInCallTopBar::setWide(bool wide)
{
    if (wide)
        m_row->setContentsMargins(20, 12, 20, 12);
    else
        m_row->setContentsMargins(4, 4, 8, 8);
}

// Hides QWidget::show() on this type, so a plain show() without lines does not compile through a
// MeetingInCallTopBar pointer.
void MeetingInCallTopBar::show(const MeetingTopBarLines &lines)
{
    m_status->setText(lines.status);
    m_count->setText(lines.count);
    // Without a presenter the label is hidden and also emptied, so no old name stays behind; the
    // error line works the same way.
    m_presenter->setVisible(lines.presenter.has_value());
    m_presenter->setText(lines.presenter.value_or(QString()));
    m_recording->setVisible(lines.recording);
    m_recording->setText(l10n::pick(u"录制中"_s, u"Recording"_s));
    m_error->setVisible(lines.error.has_value());
    m_error->setText(lines.error.value_or(QString()));
    m_rejoin->setVisible(lines.rejoinShown);
    m_network->setVisible(lines.networkShown);
    m_meetingLine->setText(lines.meetingLine);
}

} // namespace velmora::meeting
