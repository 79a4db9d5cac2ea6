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

    # Line tables are all a sanitizer's report needs; full debug information costs these
    # trees 15% more compile time and a fifth more disk (measured without the cache).
    add_compile_options(-g1)
endif()
