#pragma once

#include <QString>

namespace velmora::network {

class HttpBackend;

// The module's network library, data/app_network.so beside the executable, opened on the first request
// and kept for the rest of the process. nullptr when it cannot be opened, with the reason in *error; the
// failure is logged once and kept. GUI thread only.
HttpBackend *httpBackend(QString *error = nullptr);

// Uses backend from now on instead of the library: for programs that link the backend themselves (the
// tests link velmora_network_backend and pass velmora_http_backend()).
void useHttpBackend(HttpBackend *backend);

// Opens the network library at path: its backend, or nullptr with the reason in *error.
HttpBackend *openHttpBackendLibrary(const QString &path, QString *error);

// Makes ClientHttpProxyRuntime's rule the process-wide proxy rule: at once when the network library is
// open, else as soon as it opens (before its first connection).
void installHttpProxyRule();

} // namespace velmora::network
