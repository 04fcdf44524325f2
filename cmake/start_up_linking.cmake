# velmora_link_for_start_up(<target>...): links what the first window waits for (velmorax, app.so, the
# network library) so that it maps and relocates less. GNU ld (2.38 and later) packs the relative
# relocations into DT_RELR, which glibc 2.36 applies from a few kilobytes instead of tens of thousands of
# 24-byte entries, and keeps read-only data in a segment apart from the code. Measured on the signed-in start
# (scripts/bench-startup.sh, Release): 60.8 MB resident 5 s later with lld, 58.5 MB with GNU ld, 57.2 MB
# with GNU ld and packed relocations. The other programs (tests, benchmarks, tools) keep lld, which links in
# a fraction of the time. Where the linker or the C library cannot do it, nothing changes.
include_guard(GLOBAL)
include(CheckLinkerFlag)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=bfd)
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" VELMORA_LINKER_PACKS_RELATIVE_RELOCS)
    unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

function(velmora_link_for_start_up)
    if(NOT VELMORA_LINKER_PACKS_RELATIVE_RELOCS)
        return()
    endif()
    foreach(target IN LISTS ARGN)
        # After the project's -fuse-ld=lld, so this one wins.
        target_link_options(${target} PRIVATE -fuse-ld=bfd "LINKER:-z,pack-relative-relocs")
    endforeach()
endfunction()
