/*
 * Builds what the in-meeting sheets open in: a body that can claim a share of its window's height,
 * the call that puts a body into the modal layer, and the texts and buttons drawn on the dark
 * fill. A sheet's content is created first and handed to showMeetingLiveSheet, which waits until
 * it is closed; meetingLiveCloseButton ends that wait through ModalHost::finish. The theme's text
 * styles are read when a label is made.
 */
#include "features/meeting/in_call/meeting_live_sheet.h"

#include "design_system/components/meeting_bottom_sheet_shell.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "l10n/active_localization.h"

#include <QAbstractButton>
#include <QVBoxLayout>

namespace velmora::meeting {
namespace {

constexpr qreal kSheetRadius = 16;

design::StyledLabel *label(const QString &text, const design::TextStyle &style)
{
    return new design::StyledLabel(text, style);
}

} // namespace

MeetingLiveSheetBox::MeetingLiveSheetBox(std::optional<qreal> heightFraction, QWidget *parent)
    : QWidget(parent)
    , m_heightFraction(heightFraction)
{
}

QSize MeetingLiveSheetBox::sizeHint() const
{
    const QSize content = QWidget::sizeHint();
    if (!m_heightFraction)
        return content;
    // window() is the box itself until it is placed in another widget, so the share is of the real
    // window only once the sheet is in it. The product is cut to a whole number: 0.5 of 801 gives
    // 400.
    const QWidget *frame = window();
    return QSize(content.width(), int((frame ? frame->height() : 700) * *m_heightFraction));
}

// The modal layer asks a body with a height for width for that height: the fraction's body gives its
// fraction, not what its texts would need at that width.
bool MeetingLiveSheetBox::hasHeightForWidth() const
{
    return m_heightFraction ? true : QWidget::hasHeightForWidth();
}

int MeetingLiveSheetBox::heightForWidth(int width) const
{
    // Goes through sizeHint so that both ways of asking give the same height.
    return m_heightFraction ? sizeHint().height() : QWidget::heightForWidth(width);
}

QCoro::Task<std::any> showMeetingLiveSheet(QWidget *context, QWidget *content, qreal maxHeightFraction)
{
    design::ModalHost *host = context ? design::ModalHost::of(context) : nullptr;
    // Nothing has taken the content over at this point, so it is deleted here; the caller must not
    // use it after the call.
    if (!host) {
        delete content;
        co_return std::any();
    }
    design::ModalOptions options;
    options.maxHeightFraction = maxHeightFraction;
    options.sheetBackground = QColor::fromRgba(kMeetingSheetBackground);
    options.sheetRadius = kSheetRadius;
    auto showing = host->showSheet(content, options);
    co_return co_await std::move(showing);
}

void setMeetingLiveShell(QWidget *content, const QString &title, const QList<QWidget *> &children,
                         const QMargins &padding)
{
    auto *shell = new design::MeetingBottomSheetShell(
        title, design::currentTheme().text.titleLarge.withWeight(700).withColor(Qt::white), children, padding, content);
    // The content must not have a layout yet: Qt refuses a second one on the same widget.
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell);
}

design::ThemeButton *meetingLiveCloseButton(QWidget *content, const QString &name)
{
    auto *close = new design::ThemeButton(design::ButtonVariant::text, l10n::pick(QStringLiteral("关闭"), QStringLiteral("Close")));
    close->setObjectName(name);
    // With the content as the connection's context, the click is no longer handled once the
    // content is gone.
    QObject::connect(close, &QAbstractButton::clicked, content, [content] { design::ModalHost::finish(content); });
    return close;
}

design::StyledLabel *meetingLiveTitle(const QString &text)
{
    return label(text, design::currentTheme().text.titleLarge.withWeight(700).withColor(Qt::white));
}

design::StyledLabel *meetingLiveText(const QString &text)
{
    return label(text, design::currentTheme().text.bodyLarge.withColor(Qt::white));
}

design::StyledLabel *meetingLiveMuted(const QString &text)
{
    return label(text, design::currentTheme().text.bodySmall.withColor(QColor(255, 255, 255, 170)));
}

design::StyledLabel *meetingLiveError(const QString &text)
{
    return label(text, design::currentTheme().text.bodySmall.withColor(QColor(0xFF, 0x6B, 0x6B)));
}

design::StyledLabel *meetingLiveWarning(const QString &text)
{
    return label(text, design::currentTheme().text.bodySmall.withColor(QColor(0xFF, 0xC1, 0x07)));
}

design::ThemeButton *meetingLiveButton(const QString &name, const QString &label, bool filled)
{
    auto *button = new design::ThemeButton(filled ? design::ButtonVariant::filled : design::ButtonVariant::outlined, label);
    button->setObjectName(name);
    // A filled button keeps the colours of its variant.
    if (!filled)
        button->setColors(Qt::transparent, Qt::white);
    return button;
}

} // namespace velmora::meeting
