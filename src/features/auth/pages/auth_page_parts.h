#pragma once

// Pieces shared by the sign-in and registration screens.

#include "design_system/components/auth_page_scaffold.h"

#include <QString>

#include <exception>

class QWidget;

namespace velmora::design {
class DecoratedBox;
class IconButton;
class LabeledOutlineTextField;
}

namespace velmora::auth {

// The raised card that holds a form, in the theme's card look, with 24 of padding.
design::DecoratedBox *makeFormCard();

// The eye button at the end of a password field: an open eye while the text is hidden, a crossed eye
// while it shows. Make the button, build the field with it as its trailing view, then bind them.
design::IconButton *makePasswordVisibilityButton();
void bindPasswordVisibility(design::IconButton *button, design::LabeledOutlineTextField *field);

// Fills `page` with the auth frame described by `frame` around `column`.
void installAuthScaffold(QWidget *page, QWidget *column, const design::AuthPageScaffold::Options &frame);

// The one notice of a failed sign-in or registration on `page`: `prefix` and what `failure` says, in
// the active language.
void showAuthFailure(QWidget *page, const QString &prefix, std::exception_ptr failure);

// Navigation of the auth screens: replace the stack with a location, or push one above the screen.
void goToLocation(QWidget *context, const QString &location);
void pushLocation(QWidget *context, const QString &location);

} // namespace velmora::auth
