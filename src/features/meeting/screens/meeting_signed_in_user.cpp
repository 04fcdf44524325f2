/*
 * Reads the profile once, at the call; a missing value and a value without a user both give 0.
 */
#include "features/meeting/screens/meeting_signed_in_user.h"

#include "features/auth/application/auth_profile.h"

namespace velmora::meeting {

qint64 meetingSignedInUserId(state::ProviderContainer &container)
{
    const auto profile = container.read(auth::authProfileProvider);
    if (const auto *user = profile.valueOrNull(); user && *user)
        return (*user)->id;
    return 0;
}

} // namespace velmora::meeting
