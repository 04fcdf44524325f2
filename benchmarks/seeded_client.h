#pragma once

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

} // namespace velmora::benchmarks
