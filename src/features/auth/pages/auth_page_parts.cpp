/*
 * Builds the widgets and carries out the notices and navigation that the auth screens share. The
 * functions keep no state of their own; they work on the widgets passed in. The card and the eye
 * button are returned without a parent, so the caller has to place them in a widget tree that will
 * own them.
 */
#include "features/auth/pages/auth_page_parts.h"

#include "features/auth/pages/auth_failure_notice.h"

#include "core/async/fire_and_forget.h"
#include "core/navigation/app_router.h"
#include "core/navigation/navigator.h"
#include "core/navigation/navigator_view.h"
#include "design_system/components/app_snack_bar.h"
#include "design_system/components/decorated_box.h"
#include "design_system/components/icon_button.h"
#include "design_system/components/labeled_field.h"
#include "design_system/theme/app_theme.h"
#include "design_system/tokens/design_tokens.h"
#include "design_system/utils/painting.h"
#include "l10n/active_localization.h"

#include <QPointer>
#include <QVBoxLayout>

namespace velmora::auth {

design::DecoratedBox *makeFormCard()
{
    // The theme's values are copied into the decoration, so nothing here follows a later theme
    // change.
    const design::AppTheme &theme = design::currentTheme();
    auto *card = new design::DecoratedBox;
    design::BoxDecoration decoration;
    decoration.fill = theme.card.color;
    decoration.borderColor = theme.card.borderColor;
    decoration.borderWidth = theme.card.borderWidth;
    decoration.radius = theme.card.radius;
    decoration.shadows = design::elevationShadows(theme.card.elevation, theme.card.shadowColor);
    card->setDecoration(decoration);
    card->setOuterMargins(QMargins(3, 2, 3, 4)); // room for the shadow
    card->setPadding(QMargins(24, 24, 24, 24));
    return card;
}

design::IconButton *makePasswordVisibilityButton()
{
    auto *button = new design::IconButton(design::Icon::visibility, QColor::fromRgba(design::tokens::kSignInGrey));
    button->setObjectName(QStringLiteral("passwordVisibility"));
    button->setGlyphSize(20);
    return button;
}

void bindPasswordVisibility(design::IconButton *button, design::LabeledOutlineTextField *field)
{
    // The glyph is derived from the field's own state instead of a separate flag, so there is no
    // second value to keep in step.
    const auto show = [button, field] {
        button->setGlyph(field->isObscure() ? design::Icon::visibility : design::Icon::visibilityOff);
    };
    // Sets the first glyph to match how the field was built.
    show();
    // With `field` as the context object the connection ends when either widget is destroyed, so
    // both captured pointers are valid whenever the lambda runs.
    QObject::connect(button, &QAbstractButton::clicked, field, [field, show] {
        field->setObscure(!field->isObscure());
        show();
    });
}

void installAuthScaffold(QWidget *page, QWidget *column, const design::AuthPageScaffold::Options &frame)
{
    auto *scaffold = new design::AuthPageScaffold(column, frame, page);
    // `page` must not have a layout yet, since Qt does not replace an existing one.
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scaffold);
}

void showAuthFailure(QWidget *page, const QString &prefix, std::exception_ptr failure)
{
    // The language is looked up when the notice is shown, not when the attempt began.
    design::AppSnackBar::show(page, authFailureNotice(prefix, failure, l10n::isChineseActive()));
}

void goToLocation(QWidget *context, const QString &location)
{
    // Without a navigator for `context` the call does nothing.
    if (navigation::Navigator *navigator = navigation::Navigator::of(context))
        navigator->go(location);
}

void pushLocation(QWidget *context, const QString &location)
{
    // The push is not awaited, so a click handler calling this returns without waiting for its
    // outcome.
    if (navigation::AppRouter *router = navigation::NavigatorView::routerOf(context))
        async::fireAndForget(router->push(location), "auth");
}

} // namespace velmora::auth
