# Build-time values of the client. None of them holds a secret by default.
set(VELMORA_API_BASE_URL "" CACHE STRING
    "Base URL of the back-end service; empty means the built-in default")
set(VELMORA_INVITE_LINK_BASE "" CACHE STRING "Base of the invite links that the client shares")
set(VELMORA_EXTRA_ICE_SERVERS_JSON "" CACHE STRING "Extra ICE servers as JSON text")
option(VELMORA_DISABLE_DEFAULT_STUN "Drop the default public STUN server from the ICE server list" OFF)
set(velmora_meeting_invite_host_help "Host name written into meeting invitation links (https://<host>/j/<meeting number>)")
# Build folders configured when this setting had no default hold an empty value that nobody chose:
# they take the default instead of failing below.
get_property(velmora_meeting_invite_host_old_help CACHE VELMORA_MEETING_INVITE_HOST PROPERTY HELPSTRING)
if(velmora_meeting_invite_host_old_help STREQUAL "Host name written into meeting invitation links"
   AND VELMORA_MEETING_INVITE_HOST STREQUAL "")
    set(VELMORA_MEETING_INVITE_HOST "meet.velmora.app" CACHE STRING "${velmora_meeting_invite_host_help}" FORCE)
endif()
set(VELMORA_MEETING_INVITE_HOST "meet.velmora.app" CACHE STRING "${velmora_meeting_invite_host_help}")
# Every shared meeting link is built on this host, so a blank one would give "https:///j/..." links.
string(STRIP "${VELMORA_MEETING_INVITE_HOST}" velmora_meeting_invite_host)
if(NOT velmora_meeting_invite_host MATCHES "^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
    message(FATAL_ERROR "VELMORA_MEETING_INVITE_HOST must be a host name such as meet.velmora.app "
                        "(optionally with :port, no scheme or path); got \"${VELMORA_MEETING_INVITE_HOST}\"")
endif()
set(VELMORA_MEETING_INVITE_HOST "${velmora_meeting_invite_host}" CACHE STRING "${velmora_meeting_invite_host_help}" FORCE)
set(VELMORA_MAP_SEARCH_HOST "www.google.com" CACHE STRING
    "Host of the public web map search page that a shared location opens (over HTTPS)")

if(VELMORA_DISABLE_DEFAULT_STUN)
    set(VELMORA_DISABLE_DEFAULT_STUN_VALUE true)
else()
    set(VELMORA_DISABLE_DEFAULT_STUN_VALUE false)
endif()

set(VELMORA_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/src/core/env/build_config.h.in"
               "${VELMORA_GENERATED_DIR}/core/env/build_config.h" @ONLY)
