#pragma once

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QString>

#include <functional>

namespace velmora::kit {

class PlaceholderPane;

// The view a whole page shows in place of content that could not be loaded: the placeholder pane with
// the network-error icon, a title, a line of advice and a "重新加载" button (object name
// `reloadButtonName`), centred in a scroll body that pulling down also reloads. A part of a page shows
// loadFailurePane (placeholder_panes.h), the same pane without the scrolling.
class LoadErrorView : public QScrollArea
{
    Q_OBJECT
public:
    using Reload = std::function<QCoro::Task<>()>;

    LoadErrorView(const QString &title, const QString &line, const QString &reloadButtonName, Reload reload,
                  QWidget *parent = nullptr);

    PlaceholderPane *pane() const { return m_pane; }

private:
    PlaceholderPane *m_pane;
};

} // namespace velmora::kit
