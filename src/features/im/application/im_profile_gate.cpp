#include "features/im/application/im_profile_gate.h"

#include "features/auth/application/auth_profile.h"

namespace velmora::im {

QCoro::Task<> waitForSignedInProfile(state::Ref ref)
{
    try {
        auto profile = ref.watchFuture(auth::authProfileProvider);
        co_await profile;
    } catch (const state::ProviderDisposedError &) {
        throw;
    } catch (...) {
        // The profile's failure is the profile page's concern; the IM load needs only the token.
    }
    if (!ref.isCurrent())
        throw ImLoadSuperseded();
}

} // namespace velmora::im
