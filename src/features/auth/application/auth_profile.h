#pragma once

#include "features/auth/data/auth_repository.h"
#include "features/auth/data/auth_user.h"

#include "core/state/notifiers.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace velmora::auth {

// The signed-in user's profile: none when signed out or when the service refuses the profile with
// 401 or 403. Rebuilt on every change of the session.
class AuthProfileNotifier : public state::AsyncNotifier<std::optional<AuthUser>>
{
public:
    // Waits for the session; with a non-empty access token fetches the profile, otherwise none. A
    // failure other than 401/403 is the error form.
    QCoro::Task<std::optional<AuthUser>> build() override;

    // Loads the profile again (the value passes through loading and keeps its data meanwhile). On
    // failure the value goes back to what it was before and the failure is thrown.
    QCoro::Task<std::optional<AuthUser>> refreshProfile();

    // Saves the five texts (trimmed by the repository) and makes the answer the profile. A failure is
    // thrown and leaves the value unchanged.
    QCoro::Task<AuthUser> updateProfile(QString fullName, QString companyName, QString avatarUrl, QString email,
                                        QString phone);

    // Uploads a picked image as the avatar and makes the answer the profile. A failure is thrown and
    // leaves the value unchanged.
    QCoro::Task<AuthUser> uploadAvatar(AvatarFile file);

private:
    // The profile from the service; none when it refuses with 401 or 403. Other failures are thrown.
    static QCoro::Task<std::optional<AuthUser>> _safeFetchMe(state::Ref ref);
};

extern const state::AsyncNotifierProvider<AuthProfileNotifier> authProfileProvider;

} // namespace velmora::auth
