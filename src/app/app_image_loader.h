#pragma once

#include "design_system/utils/image_loader.h"

#include <memory>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::app {

// The image views' loader in the running client: each picture and avatar is fetched through the shared
// HTTP client of `container` (its proxy, its time-outs, the bearer header only to the service's own
// origin, redirects that never carry it elsewhere), as raw bytes, abandoned once more than the view's
// limit arrives, or cancelled with its token. Only http and https URLs with a host are fetched.
class AppImageLoader : public design::ImageLoader
{
public:
    explicit AppImageLoader(state::ProviderContainer &container);

    QCoro::Task<QByteArray> fetch(QUrl url, qint64 maxBytes) override;
    QCoro::Task<QByteArray> fetchCancellable(QUrl url, qint64 maxBytes,
                                             std::shared_ptr<network::CancelToken> cancel) override;

    // The container is going away: later fetches fail, fetches under way finish on their client.
    void detach();

private:
    state::ProviderContainer *m_container;
};

// Installs an AppImageLoader over `container` as the image views' default loader; the returned loader
// stays installed until uninstallAppImageLoader() is given it.
std::shared_ptr<AppImageLoader> installAppImageLoader(state::ProviderContainer &container);
// Detaches the loader and takes it out when it is still the installed one.
void uninstallAppImageLoader(const std::shared_ptr<AppImageLoader> &loader);

} // namespace velmora::app
