#pragma once

#include "core/platform/url_opening_plugin.h"

#include <QObject>

#include <functional>

namespace velmora::plugins {

// Opens http and https URLs in the system's browser and refuses everything else (file:, javascript:,
// custom schemes, URLs without a host), logging why.
class UrlOpeningService : public QObject, public platform::UrlOpeningPlugin
{
    Q_OBJECT
    Q_INTERFACES(velmora::platform::UrlOpeningPlugin)
public:
    // Hands a URL to the system; true when the system accepted it.
    using SystemOpener = std::function<bool(const QUrl &url)>;

    explicit UrlOpeningService(QObject *parent = nullptr, SystemOpener opener = {});

    QCoro::Task<bool> canOpen(QUrl url) override;
    QCoro::Task<bool> open(QUrl url) override;

    // Why `url` may not be opened, or an empty text when it may.
    static QString refusalReason(const QUrl &url);

private:
    SystemOpener m_opener;
};

} // namespace velmora::plugins
