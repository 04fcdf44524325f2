// The OpenSSL functions libwebrtc calls (openssl_entry_points.txt) go through jump slots: the first call
// of any of them opens libssl, which brings libcrypto.

#include "plugins/webrtc/deferred_library.h"

extern "C" {

// Made from deferred_jump_slots.S.in, one element per line of openssl_entry_points.txt.
extern void *velmora_openssl_slots[];
extern const char *const velmora_openssl_names[];

void *velmora_openssl_resolve(unsigned index)
{
    static velmora::plugins::DeferredLibrary libssl("libssl.so.3", u"openssl-unavailable");
    return velmora::plugins::resolveJumpSlot(&velmora_openssl_slots[index], velmora_openssl_names[index],
                                             {&libssl}, u"openssl-entry-missing");
}

} // extern "C"
