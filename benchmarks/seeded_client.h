#pragma once

#include <memory>

#include "support/chat_client/chat_client_process.h"
#include "support/test_service_launcher.h"

namespace velmora::benchmarks {

// A client process of one of the service's seeded people ("alice", "bob", ...), signed in with its seeded
// password, keeping its profile in profileDir.
inline testing::ChatClientProcessOptions seededClientOptions(const testing::TestServiceLauncher &service,
                                                             const char *name, const QString &profileDir)
{
    testing::ChatClientProcessOptions options;
    options.profileDir = profileDir;
    options.serviceUrl = service.baseUrl();
    options.user = QString::fromLatin1(name);
    options.password = QStringLiteral("%1-password").arg(options.user);
    return options;
}

// Such a client process, not yet started; with `open`, the route it opens once signed in.
inline std::unique_ptr<testing::ChatClientProcess> seededClient(const testing::TestServiceLauncher &service,
                                                                const char *name, const QString &profileDir,
                                                                const QString &open = {})
{
    testing::ChatClientProcessOptions options = seededClientOptions(service, name, profileDir);
    options.open = open;
    return std::make_unique<testing::ChatClientProcess>(options);
}

} // namespace velmora::benchmarks
