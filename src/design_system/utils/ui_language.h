#pragma once

#include <functional>

namespace velmora::design {

// Whether texts are shown in Chinese. The language setting installs its own probe; until then (and in
// a process that never installs one) the system locale decides.
bool isChineseUi();

using ChineseUiProbe = std::function<bool()>;
// An empty probe restores the system-locale default.
void setChineseUiProbe(ChineseUiProbe probe);

} // namespace velmora::design
