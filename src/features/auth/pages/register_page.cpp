/*
 * Builds the business registration form and runs one attempt at a time to create an account from
 * it. The constructor lays out the widgets with empty texts and then calls retranslate, which
 * fills them in for the active language. A press on the create button reaches submit, which reads
 * the text controllers, turns back incomplete input with a snack bar and otherwise starts the
 * coroutine registerAccount. That coroutine creates the account, hands the returned tokens to the
 * session notifier and goes to "/", or shows the failure. m_submitting spans the whole attempt,
 * and setSubmitting keeps the button in step with it.
 */
#include "features/auth/pages/register_page.h"

#include "features/auth/application/auth_session.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/pages/auth_page_parts.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/app_top_bar.h"
#include "design_system/components/app_wordmark.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/theme/app_theme.h"
#include "design_system/utils/keyboard.h"
#include "l10n/active_localization.h"

#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::auth {
namespace {

// The sample address shown as the e-mail hint, the same in both languages.
const QString kEmailHint = u"name@company.com"_s;
// Compared with QString::size(), which counts UTF-16 units: 7 are refused, 8 pass. The number is
// also written out in the password hint and in the snack bar text, so a change here has to be made
// there too.
constexpr int kMinimumPasswordLength = 8;

} // namespace

// The controllers are children of the page and exist before any field, because each field receives
// its controller when it is built. They hold the typed text, so submit reads them and not the line
// edits.
RegisterPage::RegisterPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_fullName(new design::TextEditingController(this))
    , m_company(new design::TextEditingController(this))
    , m_email(new design::TextEditingController(this))
    , m_phone(new design::TextEditingController(this))
    , m_password(new design::TextEditingController(this))
{
    setObjectName(u"RegisterPage"_s);
    const design::AppTheme &theme = design::currentTheme();

    // The app bar: the wordmark as its title and the way back to sign-in.
    m_loginAction = new design::ThemeButton(design::ButtonVariant::text, QString());
    m_loginAction->setObjectName(u"loginAction"_s);
    connect(m_loginAction, &QAbstractButton::clicked, this, [this] { goToLocation(this, u"/login"_s); });
    auto *appBar = new design::AppTopBar(QString(), {m_loginAction});
    appBar->setTitleWidget(new design::AppWordmark(32, 200));

    // The column is built without a parent. Its layout takes over the labels and the card, and the
    // column itself is handed to the scaffold at the end.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_title = new design::StyledLabel(QString(), theme.text.headlineSmall.withWeight(700).withColor(theme.colors.onSurface));
    m_title->setObjectName(u"title"_s);
    layout->addWidget(m_title);
    layout->addSpacing(8);
    m_subtitle = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(theme.colors.onSurfaceVariant));
    m_subtitle->setObjectName(u"subtitle"_s);
    layout->addWidget(m_subtitle);
    layout->addSpacing(24);

    design::DecoratedBox *card = makeFormCard();
    QVBoxLayout *form = card->contentLayout();
    form->setSpacing(0);
    // Builds one outlined field bound to its controller and appends it to the card, so the order
    // of the calls below is the order on screen. The form's own spacing is 0, which makes the 16
    // added here the whole gap to the next field.
    const auto addField = [form](design::TextEditingController *controller, design::Icon icon,
                                 design::TextInputKind keyboard, const char *name, QWidget *trailing = nullptr) {
        design::LabeledOutlineTextField::Args args;
        args.controller = controller;
        args.leadingIcon = icon;
        args.keyboardType = keyboard;
        args.trailing = trailing;
        args.obscure = trailing != nullptr; // only the password field has the eye button
        auto *field = new design::LabeledOutlineTextField(args);
        field->lineEdit()->setObjectName(QString::fromLatin1(name));
        form->addWidget(field);
        form->addSpacing(16);
        return field;
    };
    using design::Icon;
    using design::TextInputKind;
    m_fullNameField = addField(m_fullName, Icon::person, TextInputKind::text, "fullNameField");
    m_companyField = addField(m_company, Icon::business, TextInputKind::text, "companyField");
    m_emailField = addField(m_email, Icon::mail, TextInputKind::emailAddress, "emailField");
    // The hint is set once here because it does not depend on the language; retranslate passes a
    // null hint for this field and so leaves it alone.
    m_emailField->lineEdit()->setPlaceholderText(kEmailHint);
    m_phoneField = addField(m_phone, Icon::phone, TextInputKind::phone, "phoneField");
    // The eye button has to exist first, since addField takes it as the trailing widget and turns
    // on obscuring because of it. The binding comes after, as it needs both the button and the
    // finished field.
    design::IconButton *eye = makePasswordVisibilityButton();
    m_passwordField = addField(m_password, Icon::lock, TextInputKind::text, "passwordField", eye);
    bindPasswordVisibility(eye, m_passwordField);
    // Adds to the 16 that addField left below the password field, so the button sits 24 under it.
    form->addSpacing(8);
    m_createButton = new design::PrimaryButton([this] { submit(); }, QString());
    m_createButton->setObjectName(u"createAccountButton"_s);
    m_createButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The line edits are listed in the same order as they appear in the card.
    design::bindFormKeyboard({m_fullNameField->lineEdit(), m_companyField->lineEdit(), m_emailField->lineEdit(),
                              m_phoneField->lineEdit(), m_passwordField->lineEdit()},
                             m_createButton);
    form->addWidget(m_createButton);
    layout->addWidget(card);

    design::AuthPageScaffold::Options frame;
    frame.appBar = appBar;
    frame.maxContentWidth = 520;
    frame.alignment = Qt::AlignTop | Qt::AlignHCenter;
    frame.padding = QMargins(16, 16, 16, 16);
    installAuthScaffold(this, column, frame);

    // Has to come last: retranslate dereferences the login action, both labels, the five fields
    // and the create button, so each of them must already be assigned.
    retranslate();
}

RegisterPage::~RegisterPage() = default;

// Sets every text again from the active language and touches no controller, so what the user has
// typed stays when the language changes.
void RegisterPage::retranslate()
{
    using l10n::pick;
    m_loginAction->setText(pick(u"登录"_s, u"Log in"_s));
    m_title->setText(pick(u"创建企业账号"_s, u"Create Business Account"_s));
    m_subtitle->setText(pick(u"面向现代企业的安全沟通与业务协同平台。"_s,
                             u"Secure communication and business utility platform for modern enterprises."_s));
    const auto texts = [](design::LabeledOutlineTextField *field, const QString &label, const QString &hint) {
        field->caption()->setText(label);
        // A null hint means "keep the current placeholder". The e-mail field relies on this to
        // keep the sample address from the constructor.
        if (!hint.isNull())
            field->lineEdit()->setPlaceholderText(hint);
    };
    texts(m_fullNameField, pick(u"姓名"_s, u"Full Name"_s), pick(u"请输入真实姓名"_s, u"Enter your full name"_s));
    texts(m_companyField, pick(u"公司"_s, u"Company"_s), pick(u"公司法定全称"_s, u"Company legal name"_s));
    texts(m_emailField, pick(u"工作邮箱"_s, u"Business Email"_s), QString());
    texts(m_phoneField, pick(u"手机号"_s, u"Phone Number"_s), pick(u"请输入手机号"_s, u"+1 (555) 000-0000"_s));
    texts(m_passwordField, pick(u"登录密码"_s, u"Password"_s),
          pick(u"至少 8 位，用于登录"_s, u"At least 8 characters for sign-in"_s));
    m_createButton->setText(pick(u"创建账号"_s, u"Create Account"_s));
}

void RegisterPage::submit()
{
    // A second press while an attempt runs would try to create the same account twice.
    if (m_submitting)
        return;
    using l10n::pick;
    const QString fullName = m_fullName->text();
    const QString company = m_company->text();
    const QString email = m_email->text();
    const QString phone = m_phone->text();
    const QString password = m_password->text();
    // Trimming serves only this test: a name of three blanks counts as missing, while the values
    // passed on are the texts as typed. The password is not trimmed, so blanks count as characters
    // in it.
    if (fullName.trimmed().isEmpty() || company.trimmed().isEmpty() || email.trimmed().isEmpty()
        || phone.trimmed().isEmpty() || password.isEmpty()) {
        design::AppSnackBar::show(this, pick(u"请填写姓名、公司、邮箱、手机号与登录密码"_s,
                                             u"Please fill in name, company, email, phone, and password"_s));
        return;
    }
    if (password.size() < kMinimumPasswordLength) {
        design::AppSnackBar::show(this, pick(u"密码至少 8 位"_s, u"Password must be at least 8 characters"_s));
        return;
    }
    // Must precede the call below. The coroutine runs at once up to its first real wait, and its
    // last step clears the flag; set afterwards, the flag would stay on after an attempt that
    // finished without waiting.
    setSubmitting(true);
    async::fireAndForget(registerAccount(fullName, company, email, phone, password), "auth");
}

// The texts are taken by value because the coroutine keeps running after submit has returned and
// its local strings are gone.
QCoro::Task<> RegisterPage::registerAccount(QString fullName, QString company, QString email, QString phone,
                                            QString password)
{
    // The page can be destroyed during either wait below. The guard then tests false, and nothing
    // after that may touch the page.
    auto self = navigation::ownerGuard(this);
    // Fetched before the first wait, so that storing the session does not need the page: the
    // sign-in still goes ahead when the page has closed in the meantime.
    state::ProviderContainer &container = scope().container();
    std::exception_ptr failure;
    try {
        const AuthRepository repository = container.read(authRepositoryProvider);
        const AuthTokens tokens = co_await repository.registerAccount(fullName, company, email, phone, password);
        co_await container.notifier(authSessionProvider).signIn(tokens.accessToken, tokens.refreshToken);
        if (self) {
            design::AppSnackBar::show(this, l10n::pick(u"注册成功，欢迎使用"_s, u"Welcome aboard."_s));
            goToLocation(this, u"/"_s);
        }
    } catch (...) {
        // Only kept here, so that the check for a living page comes before anything is shown on
        // it. A failure after the page has gone is dropped without a notice.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showAuthFailure(this, l10n::pick(u"注册失败"_s, u"Registration failed"_s), failure);
    // Reached after success as well as failure, so a page that is still there becomes usable again
    // in both cases.
    setSubmitting(false);
}

void RegisterPage::setSubmitting(bool submitting)
{
    // The flag is needed beside the disabled button because submit is public and can be called
    // without a press.
    m_submitting = submitting;
    m_createButton->setEnabled(!submitting);
}

} // namespace velmora::auth
