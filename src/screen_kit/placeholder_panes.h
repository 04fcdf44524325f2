#pragma once

// The panes that fill a page's body while it loads, after a failed load or when there is nothing to
// show, and the change from one to the next.

#include "design_system/utils/icons.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLayout;
class QVBoxLayout;

namespace velmora::design {
class StyledLabel;
class ThemeButton;
} // namespace velmora::design

namespace velmora::kit {

struct PlaceholderArgs
{
    design::Icon icon = design::Icon::insertDriveFile;
    QString title;                   // no heading when empty
    QString message;                 // no line when blank
    std::function<void()> onRetry{}; // none: no button at all
    QString retryLabel = QStringLiteral("重试");
};

// The one centred pane of a body that has nothing else to show: the icon in a softly tinted circle, the
// bold title, the grey message and the tonal retry button. Empty states, failed loads (loadFailurePane)
// and the load-error view of a whole page (LoadErrorView) are all made of it.
class PlaceholderPane : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPane(PlaceholderArgs args, QWidget *parent = nullptr);

    // Null when there is no message line or no button.
    design::StyledLabel *messageLabel() const { return m_message; }
    design::ThemeButton *retryButton() const { return m_retry; }
    // Shows `message` as the grey line (adding the line when there was none) and gives its label.
    design::StyledLabel *setMessage(const QString &message);

private:
    QVBoxLayout *m_column;
    design::StyledLabel *m_message = nullptr;
    design::ThemeButton *m_retry = nullptr;
};

// Centred: a circular progress indicator and the grey message below it ("加载中…").
class LoadingPane : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingPane(const QString &message, QWidget *parent = nullptr);
};

// The pane of a failed load: the cloud, "加载失败", `message` and the retry button, which calls `retry`.
PlaceholderPane *loadFailurePane(const QString &message, std::function<void()> retry);

// Shows `next` in `body` in place of `shown` (none the first time: then added last, taking the room a box
// layout has left) and returns it; it keeps the shown pane's place and stretch. The pane it replaces is
// hidden at once and deleted later: the retry button that asked for the change may be inside it.
QWidget *swapBody(QLayout *body, QWidget *shown, QWidget *next);

} // namespace velmora::kit
