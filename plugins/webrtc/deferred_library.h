#pragma once

// A shared library that the plug-in opens on its first use instead of having the dynamic loader map it
// (and everything it links) at every start of the client. See deferred_libavcodec.cpp.

#include "core/platform/platform_exception.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace velmora::plugins {

// A deferred library that cannot be opened: code kCode; the message names the library and the dynamic
// loader's reason.
class LibraryUnavailable : public platform::PlatformException
{
public:
    static constexpr const char *kCode = "library-unavailable";

    LibraryUnavailable(const std::string &soname, const QString &reason);
};

class DeferredLibrary
{
public:
    // `soname` is made from the version macros of the library's headers, so it follows the library that
    // the plug-in was built against.
    explicit DeferredLibrary(std::string soname);

    DeferredLibrary(const DeferredLibrary &) = delete;
    DeferredLibrary &operator=(const DeferredLibrary &) = delete;

    // Opens the library on the first call from any thread; later calls give the first call's answer
    // without trying again. Throws LibraryUnavailable when it cannot be opened.
    void open();

    // A function of the library or of one it depends on, opening the library first; null when the library
    // cannot be opened or lacks the function. Never throws: callers are entry points that libwebrtc calls.
    template<typename Function>
    Function *resolve(const char *name) noexcept
    {
        void *library = handle();
        return library ? reinterpret_cast<Function *>(dlsym(library, name)) : nullptr;
    }

    const std::string &soname() const { return m_soname; }

private:
    void *handle() noexcept;

    std::string m_soname;
    std::once_flag m_opening;
    void *m_handle = nullptr;
    std::string m_failure;
};

} // namespace velmora::plugins
