#pragma once

#include <QCoro/QCoroTask>
#include <QList>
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

// One button of a dialog that offers several answers.
struct AppDialogAction
{
    QString name;  // the button's object name
    QString label;
    bool filled = false;      // the main answer: a filled button; the others are text buttons
    bool destructive = false; // a filled button turns red
};

// A yes/no question in an in-window dialog: the title, the message (whole when it fits the window, else
// scrolling) and the buttons, which wrap to the right when they do not fit one line.
class AppConfirmDialog
{
public:
    AppConfirmDialog() = delete;

    // Completes with true only when the confirm button closed the dialog; the cancel button, a tap
    // outside, the back action, or no modal layer above `context` give false. The caller checks that
    // its page is still open before acting on the answer.
    static QCoro::Task<bool> show(QWidget *context, const QString &title, const QString &message,
                                  AppConfirmDialogOptions options = {});

    // The same dialog with `actions` in place of cancel and confirm: completes with the index of the
    // action that closed it, or -1 for a tap outside or the back action (when `barrierDismissible`) or
    // when there is no modal layer.
    static QCoro::Task<int> choose(QWidget *context, const QString &title, const QString &message,
                                   QList<AppDialogAction> actions, bool barrierDismissible = true);
};

} // namespace velmora::design
