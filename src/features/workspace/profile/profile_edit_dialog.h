#pragma once

#include "features/auth/data/auth_user.h"

#include "screen_kit/sheet_column.h"

#include <QCoro/QCoroTask>

namespace velmora::state {
class ProviderContainer;
}

namespace velmora::design {
class IconButton;
class TextEditingController;
class ThemeButton;
}

namespace velmora::workspace {

class ProfileAvatarView;

// The in-window dialog that edits the five texts of the signed-in user's profile. Save sends them
// (trimmed) through the profile notifier and closes the dialog with the returned AuthUser; a failure
// shows "更新失败，请稍后重试" and keeps the dialog and its edits. The badge on the avatar picks a picture
// and uploads it at once. While either is under way both buttons and the badge are disabled. Its texts
// are Chinese in both languages. The kit's sheet column, on white.
class ProfileEditDialog : public kit::SheetColumn
{
    Q_OBJECT
public:
    ProfileEditDialog(state::ProviderContainer &container, const auth::AuthUser &user, QString baseUrl);

    bool isBusy() const { return m_busy; }
    design::TextEditingController *avatarUrlField() const { return m_avatarUrl; }
    design::TextEditingController *fullNameField() const { return m_fullName; }
    design::TextEditingController *companyNameField() const { return m_companyName; }
    design::TextEditingController *emailField() const { return m_email; }
    design::TextEditingController *phoneField() const { return m_phone; }
    ProfileAvatarView *preview() const { return m_preview; }
    design::IconButton *avatarBadge() const { return m_badge; }
    design::ThemeButton *cancelButton() const { return m_cancel; }
    design::ThemeButton *saveButton() const { return m_save; }

private:
    QCoro::Task<> save();
    QCoro::Task<> uploadAvatar();
    void setBusy(bool busy);

    state::ProviderContainer &m_container;
    bool m_busy = false;
    design::TextEditingController *m_avatarUrl;
    design::TextEditingController *m_fullName;
    design::TextEditingController *m_companyName;
    design::TextEditingController *m_email;
    design::TextEditingController *m_phone;
    ProfileAvatarView *m_preview = nullptr;
    design::IconButton *m_badge = nullptr;
    design::ThemeButton *m_cancel = nullptr;
    design::ThemeButton *m_save = nullptr;
};

} // namespace velmora::workspace
