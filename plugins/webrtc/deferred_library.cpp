#include "plugins/webrtc/deferred_library.h"

#include "core/log/log.h"

#include <cstdlib>

namespace velmora::plugins {

DeferredLibrary::DeferredLibrary(const char *soname, const char16_t *failureEvent)
    : m_soname(soname)
    , m_failureEvent(failureEvent)
{
}

void *DeferredLibrary::handle()
{
    std::call_once(m_opening, [this] {
        m_handle = dlopen(m_soname, RTLD_NOW | RTLD_LOCAL);
        if (!m_handle)
            log::write(u"webrtc", m_failureEvent, {{QStringLiteral("reason"), dlerror()}});
    });
    return m_handle;
}

void *resolveJumpSlot(void **slot, const char *name, std::initializer_list<DeferredLibrary *> libraries,
                      const char16_t *missingEvent)
{
    void *function = nullptr;
    for (DeferredLibrary *library : libraries) {
        if ((function = library->resolve<void>(name)))
            break;
    }
    if (!function) {
        log::write(u"webrtc", missingEvent, {{QStringLiteral("name"), QString::fromLatin1(name)}});
        std::abort();
    }
    // Threads that resolve the same entry at once store the same address.
    __atomic_store_n(slot, function, __ATOMIC_RELEASE);
    return function;
}

} // namespace velmora::plugins
