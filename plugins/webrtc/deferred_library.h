#pragma once

// A shared library that libwebrtc calls into, opened on the first call instead of at every start of the
// client (see deferred_libavcodec.cpp and deferred_libsrtp2.cpp).

#include <dlfcn.h>

#include <initializer_list>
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

// For the jump slots of deferred_jump_slots.S.in: the function `name` of the first of `libraries` that has
// it, stored in `slot` so that later calls jump straight to it. The libraries are dependencies of the
// libwebrtc package, without which it could not have been linked, and there is no answer to give in the
// caller's place: when the function cannot be found, this logs `missingEvent` and stops the process.
void *resolveJumpSlot(void **slot, const char *name, std::initializer_list<DeferredLibrary *> libraries,
                      const char16_t *missingEvent);

} // namespace velmora::plugins
