# Build-time values of the client. None of them holds a secret by default.
set(VELMORA_API_BASE_URL "" CACHE STRING
    "Base URL of the back-end service; empty means the built-in default")
set(VELMORA_INVITE_LINK_BASE "" CACHE STRING "Base of the invite links that the client shares")
set(VELMORA_EXTRA_ICE_SERVERS_JSON "" CACHE STRING "Extra ICE servers as JSON text")
option(VELMORA_DISABLE_DEFAULT_STUN "Drop the default public STUN server from the ICE server list" OFF)
set(VELMORA_MEETING_INVITE_HOST "" CACHE STRING "Host name written into meeting invitation links")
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
