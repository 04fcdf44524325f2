#pragma once

#include "features/auth/data/auth_user.h"
#include "features/workspace/kit/workspace_page.h"

#include "core/state/async_value.h"

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;

namespace velmora::design {
class IconButton;
class SelectableText;
class Spinner;
class StyledLabel;
}

namespace velmora::workspace {

class ProfileAvatarView;
class WorkspaceListRow;

// The signed-in user's own page at "/profile": the account from the profile provider with a refresh,
// the edit dialog, the public user number to copy, the account pages and sign-out.
class ProfilePage : public WorkspacePage
{
    Q_OBJECT
public:
    using ProfileValue = state::AsyncValue<std::optional<auth::AuthUser>>;

    explicit ProfilePage(state::ProviderContainer &container, QWidget *parent = nullptr);

    // The user shown, none when signed out or while nothing is known.
    std::optional<auth::AuthUser> shownUser() const;
    bool showsProgress() const;
    ProfileAvatarView *avatar() const { return m_avatar; }
    design::StyledLabel *nameLabel() const { return m_name; }
    design::StyledLabel *companyLabel() const { return m_company; }
    design::StyledLabel *statusLabel() const { return m_status; }
    QWidget *publicIdRow() const { return m_publicIdRow; }

    // The title bar's refresh: reloads the profile; a failure keeps what is shown and says so.
    QCoro::Task<> refresh();
    QCoro::Task<> editProfile();
    void copyPublicId();
    QCoro::Task<> signOut();

private:
    void showProfile(const ProfileValue &value);
    // The texts that depend on the language as well as on the user.
    void showTexts();

    ProfileValue m_value;
    QString m_baseUrl;
    ProfileAvatarView *m_avatar = nullptr;
    design::StyledLabel *m_name = nullptr;
    design::StyledLabel *m_company = nullptr;
    design::StyledLabel *m_status = nullptr;
    QWidget *m_publicIdRow = nullptr;
    design::SelectableText *m_publicId = nullptr;
    design::Spinner *m_progress = nullptr;
};

} // namespace velmora::workspace
