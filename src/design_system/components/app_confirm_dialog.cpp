/*
 * Asks a question in a modal dialog and turns the way it closed into an index or a bool. show() is
 * choose() with two fixed actions, so both take the same path: buildContent() makes the widgets,
 * the modal host shows them, and a clicked button finishes the modal with its index. That index
 * comes back to the awaiting coroutine as a std::any, which choose() unpacks and checks.
 */
#include "design_system/components/app_confirm_dialog.h"

#include "core/log/log.h"
#include "design_system/components/modal_host.h"
#include "design_system/components/scroll_body.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/theme_button.h"
#include "design_system/components/wrap_layout.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/ui_language.h"

#include <QVBoxLayout>

namespace velmora::design {
namespace {

constexpr int kPadding = 24;

// Title, the message in a scroll body as tall as the message, and the buttons, each closing the modal
// with its index.
QWidget *buildContent(const QString &title, const QString &message, const QList<AppDialogAction> &actions)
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
    QScrollArea *scroll = scrollBody(messageLabel, ScrollBodyHeight::content);
    scroll->setObjectName(QStringLiteral("confirmDialogScroll"));
    // The stretch of 1 gives the message area the spare height, while title and buttons keep their
    // own.
    column->addWidget(scroll, 1);
    column->addSpacing(kPadding);

    auto *buttons = new QWidget;
    auto *wrap = new WrapLayout(buttons, 8, 8);
    wrap->setLineAlignment(Qt::AlignRight);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const AppDialogAction &action = actions[i];
        auto *button = new ThemeButton(action.filled ? ButtonVariant::filled : ButtonVariant::text, action.label);
        button->setObjectName(action.name);
        // The destructive flag has no effect on a text button, since both flags must be set for
        // the error colours.
        if (action.filled && action.destructive)
            button->setColors(theme.colors.error, theme.colors.onError);
        wrap->addWidget(button);
        // Naming content as the context object ends the connection with the dialog. The index is
        // passed as int because the any_cast<int> in choose() would not match a qsizetype.
        QObject::connect(button, &QAbstractButton::clicked, content, [content, i] { ModalHost::finish(content, int(i)); });
    }
    column->addWidget(buttons);
    return content;
}

} // namespace

QCoro::Task<bool> AppConfirmDialog::show(QWidget *context, const QString &title, const QString &message,
                                         AppConfirmDialogOptions options)
{
    const bool chinese = isChineseUi(); // read once, before the dialog opens
    // The order matters: cancel is index 0 and confirm is index 1, the value compared below. A
    // result of -1 therefore counts as a no as well.
    QList<AppDialogAction> actions{
        {QStringLiteral("confirmDialogCancel"),
         options.cancelLabel.value_or(chinese ? QStringLiteral("取消") : QStringLiteral("Cancel"))},
        {QStringLiteral("confirmDialogConfirm"),
         options.confirmLabel.value_or(chinese ? QStringLiteral("确认") : QStringLiteral("Confirm")), true,
         options.destructive}};
    auto choosing = choose(context, title, message, std::move(actions), options.barrierDismissible);
    co_return co_await std::move(choosing) == 1;
}

QCoro::Task<int> AppConfirmDialog::choose(QWidget *context, const QString &title, const QString &message,
                                          QList<AppDialogAction> actions, bool barrierDismissible)
{
    ModalHost *host = ModalHost::of(context);
    if (!host) {
        log::write(u"design", u"confirmDialogWithoutHost");
        co_return -1;
    }
    ModalOptions modal;
    modal.barrierDismissible = barrierDismissible;
    modal.backDismissible = barrierDismissible;
    // The content is built before the coroutine first suspends, so title and message, which are
    // references, are read while the caller's strings still exist. Don't use them after this
    // co_await; actions is held by value and may be.
    const std::any result = co_await host->showDialog(buildContent(title, message, actions), modal);
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type. With two actions, 0 and 1 pass through, while null, a negative number or 2
    // become -1.
    const int *picked = std::any_cast<int>(&result);
    co_return picked && *picked >= 0 && *picked < actions.size() ? *picked : -1;
}

} // namespace velmora::design
