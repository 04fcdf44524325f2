// libwebrtc protects media with libsrtp2, which in turn links the NSS libraries. Only a call needs them,
// so, as with libavcodec (deferred_libavcodec.cpp), the entry points libwebrtc calls are defined here and
// open libsrtp2 on the first call instead of at every start of the client. When it cannot be opened, each
// answers srtp_err_status_fail: libwebrtc then fails the call's SRTP set-up and reports it.

#include "plugins/webrtc/deferred_library.h"

#include <srtp2/auth.h>
#include <srtp2/srtp.h>

namespace {

using velmora::plugins::DeferredLibrary;

// libsrtp 2.x.
DeferredLibrary &libsrtp2()
{
    static DeferredLibrary library("libsrtp2.so.1", u"srtp-unavailable");
    return library;
}

// dlsym() searches the opened library and its dependencies, not the executable, so a lookup never
// finds the definition of the same name below, which would then call itself without end.
template<typename Function>
Function *resolve(const char *name)
{
    return libsrtp2().resolve<Function>(name);
}

} // namespace

extern "C" {

srtp_err_status_t srtp_init(void)
{
    // Resolved once, under the guard the language puts around a local static; later calls only
    // test the pointer. A null is kept as well, so an entry point that failed once fails for the
    // rest of the process. The other entry points here work the same way.
    static auto *const real = resolve<decltype(srtp_init)>("srtp_init");
    return real ? real() : srtp_err_status_fail;
}

// If no other entry point was called before, even this one opens the library.
srtp_err_status_t srtp_shutdown(void)
{
    static auto *const real = resolve<decltype(srtp_shutdown)>("srtp_shutdown");
    return real ? real() : srtp_err_status_fail;
}

srtp_err_status_t srtp_install_event_handler(srtp_event_handler_func_t func)
{
    static auto *const real = resolve<decltype(srtp_install_event_handler)>("srtp_install_event_handler");
    return real ? real(func) : srtp_err_status_fail;
}

srtp_err_status_t srtp_replace_auth_type(const srtp_auth_type_t *type, srtp_auth_type_id_t id)
{
    static auto *const real = resolve<decltype(srtp_replace_auth_type)>("srtp_replace_auth_type");
    return real ? real(type, id) : srtp_err_status_fail;
}

// Without the library the policy stays as the caller had it, so it must not go on to
// srtp_create().
srtp_err_status_t srtp_crypto_policy_set_from_profile_for_rtp(srtp_crypto_policy_t *policy, srtp_profile_t profile)
{
    static auto *const real =
        resolve<decltype(srtp_crypto_policy_set_from_profile_for_rtp)>("srtp_crypto_policy_set_from_profile_for_rtp");
    return real ? real(policy, profile) : srtp_err_status_fail;
}

srtp_err_status_t srtp_crypto_policy_set_from_profile_for_rtcp(srtp_crypto_policy_t *policy, srtp_profile_t profile)
{
    static auto *const real =
        resolve<decltype(srtp_crypto_policy_set_from_profile_for_rtcp)>("srtp_crypto_policy_set_from_profile_for_rtcp");
    return real ? real(policy, profile) : srtp_err_status_fail;
}

// Without the library *session is not written; only srtp_err_status_ok makes it usable.
srtp_err_status_t srtp_create(srtp_t *session, const srtp_policy_t *policy)
{
    static auto *const real = resolve<decltype(srtp_create)>("srtp_create");
    return real ? real(session, policy) : srtp_err_status_fail;
}

srtp_err_status_t srtp_update(srtp_t session, const srtp_policy_t *policy)
{
    static auto *const real = resolve<decltype(srtp_update)>("srtp_update");
    return real ? real(session, policy) : srtp_err_status_fail;
}

srtp_err_status_t srtp_dealloc(srtp_t session)
{
    static auto *const real = resolve<decltype(srtp_dealloc)>("srtp_dealloc");
    return real ? real(session) : srtp_err_status_fail;
}

// Has no status to return, so a missing library shows only later, when srtp_get_user_data() gives
// null.
void srtp_set_user_data(srtp_t session, void *data)
{
    static auto *const real = resolve<decltype(srtp_set_user_data)>("srtp_set_user_data");
    if (real)
        real(session, data);
}

// Null can come from a missing library as well as from the session, so a caller has to test it.
void *srtp_get_user_data(srtp_t session)
{
    static auto *const real = resolve<decltype(srtp_get_user_data)>("srtp_get_user_data");
    return real ? real(session) : nullptr;
}

// The length goes in as the size of the RTP packet and comes out as the size of the protected one,
// which grows in place, so the buffer needs spare room behind the packet. Without the library
// neither is touched: the packet is still plain and must not be sent.
srtp_err_status_t srtp_protect(srtp_t session, void *rtpHeader, int *length)
{
    static auto *const real = resolve<decltype(srtp_protect)>("srtp_protect");
    return real ? real(session, rtpHeader, length) : srtp_err_status_fail;
}

srtp_err_status_t srtp_unprotect(srtp_t session, void *srtpHeader, int *length)
{
    static auto *const real = resolve<decltype(srtp_unprotect)>("srtp_unprotect");
    return real ? real(session, srtpHeader, length) : srtp_err_status_fail;
}

srtp_err_status_t srtp_protect_rtcp(srtp_t session, void *rtcpHeader, int *length)
{
    static auto *const real = resolve<decltype(srtp_protect_rtcp)>("srtp_protect_rtcp");
    return real ? real(session, rtcpHeader, length) : srtp_err_status_fail;
}

srtp_err_status_t srtp_unprotect_rtcp(srtp_t session, void *srtcpHeader, int *length)
{
    static auto *const real = resolve<decltype(srtp_unprotect_rtcp)>("srtp_unprotect_rtcp");
    return real ? real(session, srtcpHeader, length) : srtp_err_status_fail;
}

} // extern "C"
