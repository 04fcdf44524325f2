#pragma once

// The screens' scroll body is the design system's, where its dialogs find it too.

#include "design_system/components/scroll_body.h"

namespace velmora::kit {

using design::scrollBody;

} // namespace velmora::kit
