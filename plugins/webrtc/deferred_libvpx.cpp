// libwebrtc's VP8 and VP9 codecs call libvpx (libvpx_entry_points.txt) through jump slots: the first
// call opens it, so only a video call maps it.

#include "plugins/webrtc/deferred_library.h"

extern "C" {

// Made from deferred_jump_slots.S.in, one element per line of libvpx_entry_points.txt.
extern void *velmora_libvpx_slots[];
extern const char *const velmora_libvpx_names[];

void *velmora_libvpx_resolve(unsigned index)
{
    static velmora::plugins::DeferredLibrary libvpx("libvpx.so.7", u"vpx-unavailable");
    return velmora::plugins::resolveJumpSlot(&velmora_libvpx_slots[index], velmora_libvpx_names[index], {&libvpx},
                                             u"vpx-entry-missing");
}

} // extern "C"
