#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>

namespace velmora::platform {

// Opening URLs in the system's handler (the browser). Only http and https URLs with a host are opened;
// anything else is refused (false) and the reason is logged.
class UrlOpeningPlugin
{
public:
    virtual ~UrlOpeningPlugin() = default;

    virtual QCoro::Task<bool> canOpen(QUrl url) = 0;
    // True when the URL was handed to the system and the system accepted it.
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

} // namespace velmora::platform

#define VelmoraUrlOpeningPlugin_iid "app.velmora.platform.UrlOpeningPlugin/1"
Q_DECLARE_INTERFACE(velmora::platform::UrlOpeningPlugin, VelmoraUrlOpeningPlugin_iid)
