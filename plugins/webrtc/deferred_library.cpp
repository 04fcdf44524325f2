#include "plugins/webrtc/deferred_library.h"

#include "core/log/log.h"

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

} // namespace velmora::plugins
