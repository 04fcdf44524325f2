# velmora_unity_build(<target> [BY_FOLDER] [PRELUDE <header>...]): compiles the target as a unity build when
# VELMORA_UNITY_BUILD is on. Most of a source's compile time is the headers it includes (Qt, the standard
# library, libwebrtc), and sources compiled together parse them once. Sources go eight to a translation unit,
# or with BY_FOLDER one folder to one. A file-scope name is then visible to the other sources of its unit and
# must be unique among them; what two files share goes in one header.
# Every source of the target begins with cmake/prelude.h and the PRELUDE headers, unity build or not, so
# what a source sees before its own includes never depends on its batch. With VELMORA_PRECOMPILED_PRELUDE
# they are precompiled once per target (the sanitized build: Clang's precompiled headers load lazily and
# make scripts/check-standalone.py's compiles of single sources about three times faster).
option(VELMORA_PRECOMPILED_PRELUDE "Precompile the prelude headers once per target" OFF)
function(velmora_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "BY_FOLDER" "" "PRELUDE")
    set(prelude "${CMAKE_SOURCE_DIR}/cmake/prelude.h" ${arg_PRELUDE})
    if(VELMORA_PRECOMPILED_PRELUDE)
        target_precompile_headers(${target} PRIVATE ${prelude})
    else()
        foreach(header IN LISTS prelude)
            target_compile_options(${target} PRIVATE "SHELL:-include ${header}")
        endforeach()
    endif()
    # The target's meta-object compilation unit (mostly empty: a unity source includes its moc output)
    # goes without: the prelude parsed there for nothing cost a cold normal build about 300 CPU-s.
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties("${binary_dir}/${target}_autogen/mocs_compilation.cpp" TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_DEFINITIONS VELMORA_WITHOUT_PRELUDE SKIP_PRECOMPILE_HEADERS ON)
    if(NOT VELMORA_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON)
    if(arg_BY_FOLDER)
        get_target_property(sources ${target} SOURCES)
        get_target_property(source_dir ${target} SOURCE_DIR)
        foreach(source IN LISTS sources)
            if(source MATCHES "\\.cpp$")
                get_filename_component(folder "${source}" DIRECTORY)
                file(RELATIVE_PATH group "${source_dir}" "${folder}")
                string(REPLACE "/" "_" group "${group}")
                set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}")
            endif()
        endforeach()
        set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
    endif()
    # Included into the unity sources, a source counts as a header to GCC, which then warns about every
    # coroutine frame or lambda that holds a type of the source's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()
