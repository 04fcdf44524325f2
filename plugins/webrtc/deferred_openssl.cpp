// The other half of deferred_openssl.S: finds the real OpenSSL function for an entry point the first time
// it is called, in libssl or the libcrypto it brings.

#include "core/log/log.h"
#include "plugins/webrtc/deferred_library.h"

#include <cstdlib>

extern "C" {

// Defined in deferred_openssl.S, one element per line of openssl_entry_points.txt.
extern void *velmora_openssl_slots[];
extern const char *const velmora_openssl_names[];

void *velmora_openssl_resolve(unsigned index);

} // extern "C"

void *velmora_openssl_resolve(unsigned index)
{
    static velmora::plugins::DeferredLibrary libssl("libssl.so.3", u"openssl-unavailable");
    const char *name = velmora_openssl_names[index];
    void *function = libssl.resolve<void>(name);
    if (!function) {
        // OpenSSL 3 is a dependency of the package: without it libwebrtc could not have been linked. There
        // is no answer to give in the caller's place, so stop with the reason (already logged when the
        // library itself is missing).
        velmora::log::write(u"webrtc", u"openssl-entry-missing", {{QStringLiteral("name"), name}});
        std::abort();
    }
    // Later calls jump straight to the function. Threads that resolve the same entry at once store the
    // same address.
    __atomic_store_n(&velmora_openssl_slots[index], function, __ATOMIC_RELEASE);
    return function;
}
