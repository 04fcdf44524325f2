#pragma once

// How the IM providers start a load: after the signed-in profile is known.

#include "core/state/ref.h"

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace velmora::im {

// Thrown by a load whose provider was invalidated or disposed while it waited; the container drops
// the outcome of such a load, so nobody sees this failure.
class ImLoadSuperseded : public std::runtime_error
{
public:
    ImLoadSuperseded()
        : std::runtime_error("the load was superseded")
    {
    }
};

// Waits for the signed-in profile and makes the build depend on it, so every change of the profile
// (sign-in, sign-out, refresh) loads the provider again. The profile itself is not used: the load goes
// on when it is none, and also when it failed, so a retry of the provider is not held up by the
// profile's failure. Throws ImLoadSuperseded when the build is no longer current afterwards.
QCoro::Task<> waitForSignedInProfile(state::Ref ref);

} // namespace velmora::im
