#pragma once

// The SFU session record lives with the call route's arguments in core, which carry it to the call
// page; IM code includes it from here beside the other IM records.
#include "core/navigation/route_args/im_sfu_session.h"
