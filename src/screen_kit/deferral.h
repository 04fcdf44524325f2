#pragma once

// Deferring from a screen: async::defer (core/async/deferral.h) owned by a page or a widget, dropped
// also once that page has closed (navigation::ownerGuard), not only when the owner is destroyed.
//
//     kit::defer(this, [this] { m_list->scrollToEnd(); });

#include "core/async/deferral.h"
#include "core/navigation/page.h"

#include <functional>

namespace velmora::kit {

// Runs `action` on the next turn while `owner` lives: a page while it is open, a widget while the page
// that holds it is open, any other object while it exists.
template<typename T>
void defer(T *owner, std::function<void()> action)
{
    async::deferWhile(owner, [guard = navigation::ownerGuard(owner)] { return bool(guard); }, std::move(action));
}

} // namespace velmora::kit
