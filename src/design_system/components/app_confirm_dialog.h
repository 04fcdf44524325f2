#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace velmora::design {

struct AppConfirmDialogOptions
{
    std::optional<QString> confirmLabel{}; // none: "确认" / "Confirm"
    std::optional<QString> cancelLabel{};  // none: "取消" / "Cancel"
    bool destructive = false;            // the confirm button turns red
    bool barrierDismissible = true;      // a tap outside (or the back action) closes it with false
};

// A yes/no question in an in-window dialog.
class AppConfirmDialog
{
public:
    AppConfirmDialog() = delete;

    // Completes with true only when the confirm button closed the dialog; the cancel button, a tap
    // outside, the back action, or no modal layer above `context` give false. The caller checks that
    // its page is still open before acting on the answer.
    static QCoro::Task<bool> show(QWidget *context, const QString &title, const QString &message,
                                  AppConfirmDialogOptions options = {});
};

} // namespace velmora::design
