#pragma once

#include "core/navigation/page.h"

#include <QCoro/QCoroTask>

namespace velmora::design {
class AppTopBar;
class LabeledOutlineTextField;
class PrimaryButton;
class StyledLabel;
class TextEditingController;
class ThemeButton;
}

namespace velmora::auth {

// "/register": the business account form (name, company, e-mail, phone, password) that creates an
// account and signs it in. Texts follow the active language.
class RegisterPage : public navigation::Page
{
    Q_OBJECT
public:
    explicit RegisterPage(state::ProviderContainer &container, QWidget *parent = nullptr);
    ~RegisterPage() override;

    void retranslate() override;

    // What the main button does: checks the fields, creates the account, stores the session, greets
    // and goes home; a failure ends in one notice. Ignored while a registration runs.
    void submit();
    bool isSubmitting() const { return m_submitting; }

private:
    QCoro::Task<> registerAccount(QString fullName, QString company, QString email, QString phone, QString password);
    void setSubmitting(bool submitting);

    design::TextEditingController *m_fullName;
    design::TextEditingController *m_company;
    design::TextEditingController *m_email;
    design::TextEditingController *m_phone;
    design::TextEditingController *m_password;
    bool m_submitting = false;

    design::ThemeButton *m_loginAction = nullptr;
    design::StyledLabel *m_title = nullptr;
    design::StyledLabel *m_subtitle = nullptr;
    design::LabeledOutlineTextField *m_fullNameField = nullptr;
    design::LabeledOutlineTextField *m_companyField = nullptr;
    design::LabeledOutlineTextField *m_emailField = nullptr;
    design::LabeledOutlineTextField *m_phoneField = nullptr;
    design::LabeledOutlineTextField *m_passwordField = nullptr;
    design::PrimaryButton *m_createButton = nullptr;
};

} // namespace velmora::auth
