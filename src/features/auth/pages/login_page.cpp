/*
 * Builds the sign-in screen and runs the attempt behind its main button. The constructor creates
 * the widgets, mostly with empty texts, hands the column to the auth scaffold and lets retranslate
 * fill in the wording. A press runs submit, which checks the fields, raises m_signingIn and starts
 * the signIn coroutine. That one gets tokens from the repository, passes them to the session
 * notifier and goes to "/". The flag stays up until signIn lowers it at its end, so a path that
 * leaves the page alive must reach that call.
 */
#include "features/auth/pages/login_page.h"

#include "features/auth/application/auth_session.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/pages/auth_page_parts.h"

#include "core/async/fire_and_forget.h"
#include "design_system/components/app_buttons.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/app_wordmark.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/demo_ui_feedback.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/icon_view.h"
#include "design_system/components/labeled_field.h"
#include "design_system/components/or_divider.h"
#include "design_system/components/selection_controls.h"
#include "design_system/components/styled_label.h"
#include "design_system/components/text_editing_controller.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/keyboard.h"
#include "l10n/active_localization.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace velmora::auth {
namespace {

// The outside web account provider offered beside the enterprise sign-in, and the attestation service
// named under the badge. Names, so the same in both languages.
const QString kWebAccountProvider = u"OpenID"_s;
const QString kAttestationService = u"TrustSeal Notary"_s;
// Needs no translation, which is why retranslate sets no placeholder on the password field.
const QString kPasswordHint = u"••••••••"_s;

// The label starts empty and without a parent: the layout it is added to gives it one, and
// retranslate gives it its text.
design::StyledLabel *centredLabel(const design::TextStyle &style, const char *name)
{
    auto *label = new design::StyledLabel(QString(), style);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

LoginPage::LoginPage(state::ProviderContainer &container, QWidget *parent)
    : Page(container, parent)
    , m_identifier(new design::TextEditingController(this))
    , m_password(new design::TextEditingController(this))
{
    setObjectName(u"LoginPage"_s);
    const design::AppTheme &theme = design::currentTheme();
    const QColor muted = theme.colors.onSurfaceVariant;

    // Has no parent yet. Widgets added to its layout become its children, and installAuthScaffold
    // takes the whole column at the end.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 32, 0, 32);
    layout->setSpacing(0);

    // Wordmark, title and subtitle.
    layout->addWidget(new design::AppWordmark(40, 260), 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    m_title = centredLabel(theme.text.headlineSmall.withWeight(700).withColor(theme.colors.onSurface), "title");
    layout->addWidget(m_title);
    layout->addSpacing(8);
    m_subtitle = centredLabel(theme.text.bodyMedium.withColor(muted), "subtitle");
    layout->addWidget(m_subtitle);
    layout->addSpacing(24);

    // The form card.
    design::DecoratedBox *card = makeFormCard();
    QVBoxLayout *form = card->contentLayout();
    form->setSpacing(0);
    // The controllers are children of the page and are passed to the fields; submit reads the
    // typed texts from them, not from the line edits.
    design::LabeledOutlineTextField::Args identifierArgs;
    identifierArgs.controller = m_identifier;
    identifierArgs.keyboardType = design::TextInputKind::emailAddress;
    m_identifierField = new design::LabeledOutlineTextField(identifierArgs);
    m_identifierField->lineEdit()->setObjectName(u"identifierField"_s);
    form->addWidget(m_identifierField);
    form->addSpacing(16);

    design::IconButton *eye = makePasswordVisibilityButton();
    design::LabeledOutlineTextField::Args passwordArgs;
    passwordArgs.controller = m_password;
    passwordArgs.hint = kPasswordHint;
    passwordArgs.trailing = eye;
    passwordArgs.obscure = true;
    m_passwordField = new design::LabeledOutlineTextField(passwordArgs);
    m_passwordField->lineEdit()->setObjectName(u"passwordField"_s);
    // Binding reads the field's obscure state at once, so it has to follow the construction with
    // obscure set. The button then starts with the open eye.
    bindPasswordVisibility(eye, m_passwordField);
    form->addWidget(m_passwordField);
    form->addSpacing(8);

    auto *options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    m_rememberMe = new design::AppCheckBox(QString()); // only its own check mark changes
    m_rememberMe->setObjectName(u"rememberMe"_s);
    options->addWidget(m_rememberMe);
    options->addStretch(1);
    m_forgotPassword = new design::ThemeButton(design::ButtonVariant::text, QString());
    m_forgotPassword->setObjectName(u"forgotPassword"_s);
    connect(m_forgotPassword, &QAbstractButton::clicked, this, [this] { design::DemoUiFeedback::soon(this); });
    options->addWidget(m_forgotPassword);
    form->addLayout(options);
    form->addSpacing(16);

    m_loginButton = new design::PrimaryButton([this] { submit(); }, QString());
    m_loginButton->setObjectName(u"loginButton"_s);
    m_loginButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Needs both line edits and the button, so it cannot move above the creation of any of them.
    // The edits are listed in their order on screen.
    design::bindFormKeyboard({m_identifierField->lineEdit(), m_passwordField->lineEdit()}, m_loginButton);
    form->addWidget(m_loginButton);
    form->addSpacing(24);

    m_divider = new design::OrDivider(QString());
    form->addWidget(m_divider);
    form->addSpacing(16);

    auto *alternatives = new QHBoxLayout;
    alternatives->setContentsMargins(0, 0, 0, 0);
    alternatives->setSpacing(12);
    // A local is enough here because the label is a fixed name; the widgets whose texts
    // retranslate changes are kept in members.
    auto *webAccount = new design::SecondaryButton([this] { design::DemoUiFeedback::soon(this); },
                                                   kWebAccountProvider, design::Icon::language);
    webAccount->setObjectName(u"webAccountButton"_s);
    m_enterpriseButton = new design::SecondaryButton([this] { design::DemoUiFeedback::soon(this); }, QString(),
                                                     design::Icon::apartment);
    m_enterpriseButton->setObjectName(u"enterpriseButton"_s);
    // Without the casts the braced list would mix two pointer types, and its element type could
    // not be deduced.
    for (design::ThemeButton *button : {static_cast<design::ThemeButton *>(webAccount),
                                        static_cast<design::ThemeButton *>(m_enterpriseButton)}) {
        // An ignored width leaves the label's length out of the calculation, so the equal stretch
        // of 1 makes both buttons equally wide: a row of 300 with its spacing of 12 gives each
        // (300 - 12) / 2 = 144.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        alternatives->addWidget(button, 1);
    }
    form->addLayout(alternatives);
    layout->addWidget(card);
    layout->addSpacing(24);

    // The way to registration.
    auto *registerRow = new QHBoxLayout;
    registerRow->setContentsMargins(0, 0, 0, 0);
    registerRow->setSpacing(0);
    // This stretch and its twin at the end of the row keep prompt and link centred as a pair,
    // however wide the active language makes them.
    registerRow->addStretch(1);
    m_registerPrompt = new design::StyledLabel(QString(), theme.text.bodyMedium.withColor(muted));
    m_registerPrompt->setMaxLines(1);
    registerRow->addWidget(m_registerPrompt, 0, Qt::AlignVCenter);
    m_registerLink = new design::ThemeButton(design::ButtonVariant::text, QString());
    m_registerLink->setObjectName(u"registerLink"_s);
    // Pushed, so this page stays beneath registration; a successful sign-in replaces the stack
    // instead.
    connect(m_registerLink, &QAbstractButton::clicked, this, [this] { pushLocation(this, u"/register"_s); });
    registerRow->addWidget(m_registerLink, 0, Qt::AlignVCenter);
    registerRow->addStretch(1);
    layout->addLayout(registerRow);
    layout->addSpacing(24);

    // The attestation badge.
    auto *badge = new QHBoxLayout;
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(8);
    badge->addStretch(1);
    badge->addWidget(new design::IconView(design::Icon::verifiedUser, theme.colors.primary, 28), 0, Qt::AlignVCenter);
    auto *badgeText = new QVBoxLayout;
    badgeText->setSpacing(0);
    m_verifiedBy = new design::StyledLabel(QString(), theme.text.labelSmall.withLetterSpacing(1).withColor(muted));
    m_verifiedBy->setMaxLines(1);
    badgeText->addWidget(m_verifiedBy);
    auto *attestation = new design::StyledLabel(kAttestationService,
                                                theme.text.titleSmall.withWeight(600).withColor(theme.colors.onSurface));
    attestation->setMaxLines(1);
    badgeText->addWidget(attestation);
    badge->addLayout(badgeText);
    badge->addStretch(1);
    layout->addLayout(badge);

    // The help button in the window's bottom-right corner.
    m_helpButton = new design::IconButton(design::Icon::questionMark, theme.colors.primary);
    m_helpButton->setObjectName(u"helpButton"_s);
    m_helpButton->setBoxSize(48);
    m_helpButton->setBackground(theme.colors.surface, 3);
    connect(m_helpButton, &QAbstractButton::clicked, this, [this] { pushLocation(this, u"/help"_s); });

    design::AuthPageScaffold::Options frame;
    frame.maxContentWidth = 400;
    frame.alignment = Qt::AlignCenter;
    frame.padding = QMargins(16, 0, 16, 0);
    // The help button is in none of the layouts above and reaches the page only through this
    // option.
    frame.corner = m_helpButton;
    installAuthScaffold(this, column, frame);

    // Has to come last: retranslate writes through the member pointers without testing them, and
    // they are all set only by now.
    retranslate();
}

LoginPage::~LoginPage() = default;

// Can be run repeatedly, because it only sets captions, labels, placeholders and the tool tip.
// What the user typed, the check mark and a running attempt are left alone.
void LoginPage::retranslate()
{
    using l10n::pick;
    m_title->setText(pick(u"安全登录"_s, u"Secure Sign In"_s));
    m_subtitle->setText(pick(u"机构级诚信协作平台"_s, u"Institutional Integrity Platform"_s));
    m_identifierField->caption()->setText(pick(u"手机号或邮箱"_s, u"Phone number or email"_s));
    m_identifierField->lineEdit()->setPlaceholderText(pick(u"请输入账号"_s, u"Enter your credentials"_s));
    m_passwordField->caption()->setText(pick(u"密码"_s, u"Password"_s));
    m_rememberMe->setText(pick(u"记住我"_s, u"Remember Me"_s));
    m_forgotPassword->setText(pick(u"忘记密码？"_s, u"Forgot Password?"_s));
    m_loginButton->setText(pick(u"登录"_s, u"Login"_s));
    m_divider->setText(pick(u"或使用以下方式继续"_s, u"or continue with"_s));
    m_enterpriseButton->setText(pick(u"企业账号"_s, u"Enterprise"_s));
    // The row has no spacing of its own, so the trailing space of the English text is part of the
    // gap before the link.
    m_registerPrompt->setText(pick(u"还没有账号？"_s, u"New to Velmora? "_s));
    m_registerLink->setText(pick(u"注册账号"_s, u"Create an account"_s));
    m_verifiedBy->setText(pick(u"认证方"_s, u"VERIFIED BY"_s));
    m_helpButton->setToolTip(pick(u"帮助中心"_s, u"Help center"_s));
}

void LoginPage::submit()
{
    // A second press while an attempt runs would send the credentials twice and race two sessions.
    if (m_signingIn)
        return;
    const QString identifier = m_identifier->text().trimmed();
    const QString password = m_password->text();
    // The identifier was trimmed and the password was not, so an identifier of two spaces counts
    // as empty here while a password of two spaces is sent.
    if (identifier.isEmpty() || password.isEmpty()) {
        design::AppSnackBar::show(this, l10n::pick(u"请填写手机号/邮箱与密码"_s, u"Enter phone/email and password"_s));
        return;
    }
    // Raised before the coroutine starts, because signIn lowers it at its end. In the reverse
    // order an attempt that finished without suspending would leave the button disabled for good.
    setSigningIn(true);
    async::fireAndForget(signIn(identifier, password), "auth");
}

// Both texts are taken by value, since submit and its locals are gone by the time the coroutine
// resumes.
QCoro::Task<> LoginPage::signIn(QString identifier, QString password)
{
    // The page may be destroyed while a request is awaited. The guard then tests false, and
    // neither `this` nor a member may be used any more.
    auto self = navigation::ownerGuard(this);
    // Fetched before the first suspension, while the page certainly exists; calling scope() later
    // could touch a destroyed page. The container itself has to outlive the attempt.
    state::ProviderContainer &container = scope().container();
    std::exception_ptr failure;
    try {
        // Read anew for each attempt instead of being kept in the page, so an attempt uses the
        // repository the provider holds at that moment.
        const AuthRepository repository = container.read(authRepositoryProvider);
        const AuthTokens tokens = co_await repository.login(identifier, password);
        // Not tied to the guard: if the page went away during the login request, the tokens are
        // still handed to the session, and only the navigation is skipped.
        co_await container.notifier(authSessionProvider).signIn(tokens.accessToken, tokens.refreshToken);
        // Replacing the stack may destroy this page, which is why the guard is tested again below
        // even after a success.
        if (self)
            goToLocation(this, u"/"_s);
    } catch (...) {
        // Only kept here, because the notice needs the page and the guard has to be tested first.
        // An exception from the login, the session or the navigation ends up here alike.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        showAuthFailure(this, l10n::pick(u"登录失败"_s, u"Sign-in failed"_s), failure);
    // Also reached after a success when the page is still alive, so the form can be used again.
    setSigningIn(false);
}

// Flag and button change together. The disabled button blocks clicks, and the flag covers direct
// calls, since submit is public.
void LoginPage::setSigningIn(bool signingIn)
{
    m_signingIn = signingIn;
    m_loginButton->setEnabled(!signingIn);
}

} // namespace velmora::auth
