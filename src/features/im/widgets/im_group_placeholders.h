#pragma once

// What the group sub-pages (bulk friend requests, album, announcement, folder) share: the panes that
// fill the body while loading, after a failed load or when there is nothing to show, and the change from
// one to the next; the veil over a body while work runs; the text of a failed request; and the folder's
// file icons and message times.

#include "design_system/utils/icons.h"

#include <QString>
#include <QWidget>

#include <exception>
#include <functional>

class QLayout;

namespace velmora::design {
class StyledLabel;
class ThemeButton;
} // namespace velmora::design

namespace velmora::im {

struct ImGroupPlaceholderArgs
{
    design::Icon icon = design::Icon::insertDriveFile;
    QString title;
    QString message;                 // no line when blank
    std::function<void()> onRetry{}; // none: no button at all
    QString retryLabel = QStringLiteral("重试");
};

// Centred: the icon in a softly tinted circle, the bold title, the grey message and the tonal retry
// button.
class ImGroupPlaceholderPane : public QWidget
{
    Q_OBJECT
public:
    explicit ImGroupPlaceholderPane(ImGroupPlaceholderArgs args, QWidget *parent = nullptr);

    // Null when there is no message line or no button.
    design::StyledLabel *messageLabel() const { return m_message; }
    design::ThemeButton *retryButton() const { return m_retry; }

private:
    design::StyledLabel *m_message = nullptr;
    design::ThemeButton *m_retry = nullptr;
};

// Centred: a circular progress indicator and the grey message below it ("加载中…").
class ImGroupLoadingPane : public QWidget
{
    Q_OBJECT
public:
    explicit ImGroupLoadingPane(const QString &message, QWidget *parent = nullptr);
};

// The pane of a failed load: the cloud, "加载失败", `message` and the retry button, which calls `retry`.
ImGroupPlaceholderPane *imGroupLoadFailurePane(const QString &message, std::function<void()> retry);

// Shows `next` in `body` in place of `shown` (none the first time) and returns it. The pane it replaces
// is hidden at once and deleted later: the retry button that asked for the change may be inside it.
QWidget *imGroupSwapBody(QLayout *body, QWidget *shown, QWidget *next);

// A faint layer with a centred spinner over a body while work runs; touches pass through to the
// controls below (which the page disables meanwhile). Named `objectName` for tests.
class ImGroupBusyVeil : public QWidget
{
    Q_OBJECT
public:
    explicit ImGroupBusyVeil(const QString &objectName, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The text of a failed load or save: a request failure's own message, else "网络错误 (<status>)" ("?"
// without a response); any other failure's text.
QString imGroupRequestErrorMessage(std::exception_ptr failure);

// The icon of a file by the extension after the last "." (any case); the generic file icon for others.
design::Icon imGroupFileIconForName(const QString &name);

// "MM/dd HH:mm" in the local time zone (24-hour clock, no year); empty for a time below 1.
QString imGroupFormatMessageTime(qint64 epochSeconds);

} // namespace velmora::im
