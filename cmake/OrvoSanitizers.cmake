# Sanitizers apply to every target of a build tree, JUCE included, so that
# instrumented and plain code never mix.
if(ORVO_SANITIZERS)
    set(orvo_sanitizer_flags "")

    foreach(sanitizer IN LISTS ORVO_SANITIZERS)
        list(APPEND orvo_sanitizer_flags "-fsanitize=${sanitizer}")
    endforeach()

    list(APPEND orvo_sanitizer_flags -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_compile_options(${orvo_sanitizer_flags})
    add_link_options(${orvo_sanitizer_flags})

    # Clang links the AddressSanitizer runtime statically, into executables only and whole:
    # a shared object (the VST3 plug-in) then fails --no-undefined, and a test that replaces
    # operator new or malloc collides with the runtime's own. Its shared runtime behaves as
    # GCC's does; the programs find it through their run path. Clang's shared
    # ThreadSanitizer runtime crashes when a library allocates while it loads, and libFuzzer's
    # programs load the shared runtime too late: both stay static.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND "address" IN_LIST ORVO_SANITIZERS AND NOT ORVO_BUILD_FUZZERS)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-runtime-dir
            OUTPUT_VARIABLE orvo_sanitizer_runtime_dir OUTPUT_STRIP_TRAILING_WHITESPACE
            COMMAND_ERROR_IS_FATAL ANY)
        add_link_options(-shared-libsan "LINKER:-rpath,${orvo_sanitizer_runtime_dir}")
    endif()

    # Line tables are all a sanitizer's report needs; full debug information costs these
    # trees 15% more compile time and a fifth more disk (measured without the cache).
    add_compile_options(-g1)
endif()
