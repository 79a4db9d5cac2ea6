# Build speed: unity builds, one precompiled JUCE header set and a fast linker.
#
# orvo_speed_up_target(<target>) gives one of our targets both speed-ups. The area
# libraries, the test suites and the fuzz targets get it through orvo_add_area,
# orvo_add_test_suite and orvo_add_fuzzer, so that files added to them are covered
# without a CMake edit.

option(ORVO_UNITY_BUILD "Compile the sources of each folder as one unity batch" ON)
option(ORVO_PRECOMPILED_HEADERS "Precompile the JUCE headers once for every target" ON)
set(ORVO_LINKER "lld" CACHE STRING "Linker to use when the compiler accepts it (lld, mold, or empty for the default)")

# The linker: lld links the debug test binaries about six times faster than GNU ld (and a
# little faster than mold, measured on this project).
if(ORVO_LINKER)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=${ORVO_LINKER}" orvo_linker_${ORVO_LINKER}_works)

    if(orvo_linker_${ORVO_LINKER}_works)
        add_link_options("-fuse-ld=${ORVO_LINKER}")

        # GNU ld puts the functions marked ORVO_AUDIO_HOT_PATH (section .text.hot.*) together
        # by default; lld and mold only when asked to keep the section's prefix. A linker that
        # ignores the request links anyway and only warns (GNU ld does), so any mention of the
        # option in the check's output counts as a refusal: it would warn at every link.
        include(CheckCXXSourceCompiles)
        set(CMAKE_REQUIRED_LINK_OPTIONS "-fuse-ld=${ORVO_LINKER}" "LINKER:-z,keep-text-section-prefix")
        check_cxx_source_compiles("int main() { return 0; }" orvo_linker_${ORVO_LINKER}_takes_keep_text_prefix
                                  FAIL_REGEX "keep-text-section-prefix")
        unset(CMAKE_REQUIRED_LINK_OPTIONS)

        if(orvo_linker_${ORVO_LINKER}_takes_keep_text_prefix)
            add_link_options("LINKER:-z,keep-text-section-prefix")
        endif()
    else()
        message(STATUS "Linker ${ORVO_LINKER} not usable, keeping the default one")
    endif()
endif()

# The precompiled JUCE headers are built once, by this library, and reused by every other
# target. A reused header is only valid where the compiler's flags match those it was built
# with, so this library takes exactly the settings of an area library.
if(ORVO_PRECOMPILED_HEADERS)
    set(orvo_pch_source "${CMAKE_CURRENT_BINARY_DIR}/orvo_juce_pch.cpp")
    file(CONFIGURE OUTPUT "${orvo_pch_source}" CONTENT "")

    add_library(orvo_juce_pch STATIC "${orvo_pch_source}")
    target_link_libraries(orvo_juce_pch PRIVATE orvo::juce)
    orvo_set_warnings(orvo_juce_pch)

    # Clang stamps its precompiled headers with the time, which would make every clone's
    # differ and miss the compiler cache.
    target_compile_options(orvo_juce_pch PRIVATE "$<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>")

    target_precompile_headers(orvo_juce_pch PRIVATE
        <juce_core/juce_core.h>
        <juce_events/juce_events.h>
        <juce_data_structures/juce_data_structures.h>
        <juce_graphics/juce_graphics.h>
        <juce_gui_basics/juce_gui_basics.h>
        <juce_audio_basics/juce_audio_basics.h>
        <juce_audio_formats/juce_audio_formats.h>
        <juce_audio_processors/juce_audio_processors.h>
        <juce_audio_devices/juce_audio_devices.h>
        <juce_audio_utils/juce_audio_utils.h>
        <juce_dsp/juce_dsp.h>)
endif()

function(orvo_speed_up_target target)
    if(ORVO_UNITY_BUILD)
        orvo_group_sources_by_folder(${target})

        # In a batch every source but the first counts as a header to GCC, which then warns
        # about test fixtures in anonymous namespaces that are fine in a source of their own.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()

    if(ORVO_PRECOMPILED_HEADERS)
        target_precompile_headers(${target} REUSE_FROM orvo_juce_pch)

        # The shared headers are compiled for libraries (-fPIC); a program's sources would be
        # compiled -fPIE, which the compiler refuses to mix with them.
        get_target_property(type ${target} TYPE)

        if(type STREQUAL "EXECUTABLE")
            target_compile_options(${target} PRIVATE -fPIC)
        endif()
    endif()
endfunction()

# A unity batch holds the sources of one folder. Names local to a source (anonymous
# namespaces, statics, using-directives) must then differ between the sources of a folder;
# a new source can only clash with its own neighbours, so whoever adds it sees the clash at
# once. A source that can't share a batch sets SKIP_UNITY_BUILD_INCLUSION.
function(orvo_group_sources_by_folder target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    get_target_property(sources ${target} SOURCES)

    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()

        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

        # Generated sources compile on their own.
        cmake_path(IS_PREFIX CMAKE_BINARY_DIR "${path}" generated)

        if(generated)
            continue()
        endif()

        get_filename_component(folder "${path}" DIRECTORY)
        file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
        string(MAKE_C_IDENTIFIER "${folder}" group)
        set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${group}")
    endforeach()
endfunction()
