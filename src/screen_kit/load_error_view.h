#pragma once

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QString>

#include <functional>

namespace velmora::kit {

// The one view an IM screen shows in place of content that could not be loaded: a network-error icon,
// a title, a line of advice and a filled "重新加载" button with a refresh icon (object name
// `reloadButtonName`), centred in a scroll area that pulling down also reloads.
class LoadErrorView : public QScrollArea
{
    Q_OBJECT
public:
    using Reload = std::function<QCoro::Task<>()>;

    LoadErrorView(const QString &title, const QString &line, const QString &reloadButtonName, Reload reload,
                    QWidget *parent = nullptr);
};

} // namespace velmora::kit
