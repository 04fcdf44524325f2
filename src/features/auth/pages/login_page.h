#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>

namespace velmora::design {
class AppCheckBox;
class IconButton;
class LabeledOutlineTextField;
class OrDivider;
class PrimaryButton;
class SecondaryButton;
class StyledLabel;
class TextEditingController;
class ThemeButton;
}

namespace velmora::auth {

// "/login": the identifier and password form that signs a user in, with the way to registration and
// help. Texts follow the active language.
class LoginPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit LoginPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~LoginPage() override;

    void retranslate() override;

    // What the main button does: checks the fields, signs in through the account service, stores the
    // session and goes home; a failure ends in one notice. Ignored while a sign-in runs.
    void submit();
    bool isSigningIn() const { return m_signingIn; }

private:
    QCoro::Task<> signIn(QString identifier, QString password);
    void setSigningIn(bool signingIn);

    design::TextEditingController *m_identifier;
    design::TextEditingController *m_password;
    bool m_signingIn = false;

    design::StyledLabel *m_title = nullptr;
    design::StyledLabel *m_subtitle = nullptr;
    design::LabeledOutlineTextField *m_identifierField = nullptr;
    design::LabeledOutlineTextField *m_passwordField = nullptr;
    design::AppCheckBox *m_rememberMe = nullptr;
    design::ThemeButton *m_forgotPassword = nullptr;
    design::PrimaryButton *m_loginButton = nullptr;
    design::OrDivider *m_divider = nullptr;
    design::SecondaryButton *m_enterpriseButton = nullptr;
    design::StyledLabel *m_registerPrompt = nullptr;
    design::ThemeButton *m_registerLink = nullptr;
    design::StyledLabel *m_verifiedBy = nullptr;
    design::IconButton *m_helpButton = nullptr;
};

} // namespace velmora::auth
