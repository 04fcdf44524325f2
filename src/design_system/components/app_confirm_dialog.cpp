#include "design_system/components/app_confirm_dialog.h"

#include "core/log/log.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/ui_language.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::design {
namespace {

constexpr int kPadding = 24;

// Title, a scrolling message and the two buttons; the buttons close the modal with false or true.
QWidget *buildContent(const QString &title, const QString &message, const QString &cancelLabel,
                      const QString &confirmLabel, bool destructive)
{
    const AppTheme &theme = currentTheme();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("confirmDialog"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);

    auto *titleLabel = new StyledLabel(title, theme.text.headlineSmall.withColor(theme.colors.onSurface));
    titleLabel->setObjectName(QStringLiteral("confirmDialogTitle"));
    column->addWidget(titleLabel);
    column->addSpacing(16);

    auto *messageLabel = new StyledLabel(message, theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
    messageLabel->setObjectName(QStringLiteral("confirmDialogMessage"));
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("confirmDialogScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(messageLabel);
    // setWidget turns the widget's background on; the dialog's surface shows through instead.
    messageLabel->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    column->addSpacing(kPadding);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto *cancel = new ThemeButton(ButtonVariant::text, cancelLabel);
    cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
    auto *confirm = new ThemeButton(ButtonVariant::filled, confirmLabel);
    confirm->setObjectName(QStringLiteral("confirmDialogConfirm"));
    if (destructive)
        confirm->setColors(theme.colors.error, theme.colors.onError);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    QObject::connect(cancel, &QAbstractButton::clicked, content, [content] { ModalHost::finish(content, false); });
    QObject::connect(confirm, &QAbstractButton::clicked, content, [content] { ModalHost::finish(content, true); });
    return content;
}

} // namespace

QCoro::Task<bool> AppConfirmDialog::show(QWidget *context, const QString &title, const QString &message,
                                         AppConfirmDialogOptions options)
{
    const bool chinese = isChineseUi(); // read once, before the dialog opens
    ModalHost *host = ModalHost::of(context);
    if (!host) {
        log::write(u"design", u"confirmDialogWithoutHost");
        co_return false;
    }
    QWidget *content = buildContent(
        title, message, options.cancelLabel.value_or(chinese ? QStringLiteral("取消") : QStringLiteral("Cancel")),
        options.confirmLabel.value_or(chinese ? QStringLiteral("确认") : QStringLiteral("Confirm")), options.destructive);
    ModalOptions modal;
    modal.barrierDismissible = options.barrierDismissible;
    modal.backDismissible = options.barrierDismissible;
    const std::any result = co_await host->showDialog(content, modal);
    const bool *confirmed = std::any_cast<bool>(&result);
    co_return confirmed && *confirmed;
}

} // namespace velmora::design
