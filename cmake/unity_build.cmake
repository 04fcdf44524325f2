# velmora_unity_build(<target> [BY_FOLDER]): compiles the target as a unity build when VELMORA_UNITY_BUILD is
# on. Most of a source's compile time is the headers it includes (Qt, the standard library, libwebrtc), and
# sources compiled together parse them once. Sources go eight to a translation unit, or with BY_FOLDER one
# folder to one. A file-scope name is then visible to the other sources of its unit and must be unique
# among them; what two files share goes in one header. A source that compiles only after what an earlier
# source of its unit included or declared fails scripts/check-standalone.py, which the test command runs.
function(velmora_unity_build target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "BY_FOLDER" "" "")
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
