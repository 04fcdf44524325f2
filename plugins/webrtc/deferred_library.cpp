/*
 * Opens a shared library at most once per object and keeps either its handle or the loader's
 * reason, which open() turns into an exception.
 */
#include "plugins/webrtc/deferred_library.h"

namespace velmora::plugins {

LibraryUnavailable::LibraryUnavailable(const std::string &soname, const QString &reason)
    : PlatformException(QString::fromLatin1(kCode),
                        QStringLiteral("cannot open %1: %2").arg(QString::fromStdString(soname), reason))
{}

DeferredLibrary::DeferredLibrary(std::string soname)
    : m_soname(std::move(soname))
{}

void *DeferredLibrary::handle() noexcept
{
    std::call_once(m_opening, [this]() noexcept {
        m_handle = dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!m_handle) {
            // dlerror() clears the message as it returns it, so it is called once and its result
            // kept.
            const char *reason = dlerror();
            m_failure = reason ? reason : "unknown error";
        }
    });
    return m_handle;
}

void DeferredLibrary::open()
{
    if (!handle())
        throw LibraryUnavailable(m_soname, QString::fromLocal8Bit(m_failure.c_str()));
}

} // namespace velmora::plugins
