/*
 * Supplies the text styles of the dark meeting screen by taking a role from the current theme and
 * changing its colour, and often its weight. Size and font thus follow the theme, while the
 * colours are fixed here or in InCallColors.
 */
#include "features/meeting/in_call/meeting_in_call_text_styles.h"

#include "design_system/theme/app_theme.h"

namespace velmora::meeting {
namespace {

// Asks for the theme on every call, so a style fetched after a theme change uses the new one;
// nothing is cached here.
const design::TextTheme &roles()
{
    return design::currentTheme().text;
}

} // namespace

// Opacity runs from 0 to 1; 0.54 gives white at 54 %.
QColor InCallColors::white(qreal opacity)
{
    QColor c(Qt::white);
    c.setAlphaF(opacity);
    return c;
}

using S = InCallTextStyles;
using C = InCallColors;

design::TextStyle S::appBarTitle() { return roles().titleLarge.withColor(Qt::white).withWeight(600); }
design::TextStyle S::appBarSubtitle() { return roles().labelLarge.withColor(C::white(0.54)); }
design::TextStyle S::networkLabel() { return roles().labelLarge.withColor(C::speaking()); }
design::TextStyle S::roomIdLine() { return roles().labelLarge.withColor(C::white(0.38)); }
design::TextStyle S::nameOnVideoCell() { return roles().titleSmall.withColor(Qt::white).withWeight(600); }
design::TextStyle S::speakingPillOnVideo() { return roles().labelMedium.withColor(Qt::white).withWeight(600); }
design::TextStyle S::mainNameLarge() { return roles().bodyLarge.withColor(Qt::white).withWeight(600); }
design::TextStyle S::mainSpeakingBadge() { return roles().labelLarge.withColor(C::speaking()).withWeight(700); }
design::TextStyle S::pipName() { return roles().labelLarge.withColor(C::white(0.70)); }
design::TextStyle S::memberRowSpeakingSub() { return roles().labelLarge.withColor(C::speaking()).withWeight(600); }
design::TextStyle S::memberRowName() { return roles().bodyMedium.withColor(Qt::white).withWeight(600); }
design::TextStyle S::controlPillLabel() { return roles().labelMedium.withColor(C::white(0.54)); }
design::TextStyle S::presenterLine() { return roles().labelLarge.withColor(C::amber()); }
// QColor built from such a number ignores the top byte and is opaque.
design::TextStyle S::recordingMark() { return roles().labelLarge.withColor(QColor(0xFFFF5252)).withWeight(700); }
design::TextStyle S::errorLine() { return roles().bodySmall.withColor(QColor(0xFFFFAB40)); }

} // namespace velmora::meeting
