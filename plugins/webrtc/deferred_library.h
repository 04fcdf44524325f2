#pragma once

// A shared library that libwebrtc calls into, opened on the first call instead of at every start of the
// client (see deferred_libavcodec.cpp and deferred_libsrtp2.cpp).

#include <dlfcn.h>

#include <mutex>

namespace velmora::plugins {

class DeferredLibrary
{
public:
    // `failureEvent` is the log event written once when the library cannot be opened.
    DeferredLibrary(const char *soname, const char16_t *failureEvent);

    DeferredLibrary(const DeferredLibrary &) = delete;
    DeferredLibrary &operator=(const DeferredLibrary &) = delete;

    // The library, opened by the first call from any thread; null when it cannot be opened.
    void *handle();

    // A function of the library or of one it depends on; null when the library or the function is missing.
    template<typename Function>
    Function *resolve(const char *name)
    {
        void *library = handle();
        return library ? reinterpret_cast<Function *>(dlsym(library, name)) : nullptr;
    }

private:
    const char *m_soname;
    const char16_t *m_failureEvent;
    std::once_flag m_opening;
    void *m_handle = nullptr;
};

} // namespace velmora::plugins
