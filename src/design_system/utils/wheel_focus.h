#pragma once

namespace velmora::design {

// The one rule for the mouse wheel over a value control (a slider, a spin box, a combo box): it takes
// the wheel only while it has the focus, which a click or Tab gives it and the wheel never does. Over a
// control without focus the wheel goes on to what holds it, so a page scrolled over its sliders scrolls
// and leaves their values alone. Installed once on the running application, by its entry; installing it
// again changes nothing. Scroll bars keep the wheel as ever.
void installWheelFocusRule();

} // namespace velmora::design
