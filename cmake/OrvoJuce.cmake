# The JUCE modules compile once, into orvo_juce, which every area links.
# The modules are linked PRIVATE so that their sources compile only here; their
# definitions and include folders are re-exported to the consumers.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

add_library(orvo_juce STATIC)
add_library(orvo::juce ALIAS orvo_juce)

set(ORVO_JUCE_MODULES
    juce_core
    juce_events
    juce_data_structures
    juce_graphics
    juce_gui_basics
    juce_gui_extra
    juce_audio_basics
    juce_audio_devices
    juce_audio_formats
    juce_audio_processors
    juce_audio_utils
    juce_cryptography
    juce_dsp
    juce_opengl
    juce_osc)

foreach(module IN LISTS ORVO_JUCE_MODULES)
    target_link_libraries(orvo_juce PRIVATE juce::${module})
endforeach()

# Every JUCE setting lives here and nowhere else: a mismatch between translation
# units (JUCE_PLUGINHOST_VST3 above all) breaks the link.
target_compile_definitions(orvo_juce PUBLIC
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_JACK=0
    # The console tool must write nothing to the console; debug builds of JUCE would print
    # their version before main().
    JUCE_DISABLE_JUCE_VERSION_PRINTING=1)

target_compile_definitions(orvo_juce INTERFACE
    $<TARGET_PROPERTY:orvo_juce,COMPILE_DEFINITIONS>)
target_include_directories(orvo_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:orvo_juce,INCLUDE_DIRECTORIES>)

# JUCE's own files give many false -Wdangling-pointer warnings.
target_compile_options(orvo_juce PRIVATE -w)

# JUCE's GIF reader indexes before its own buffer on every picture, which the undefined-
# behaviour check of the sanitizer trees stops at. Pictures from outside go through the
# project's own GIF reader; JUCE still reads its built-in cursor pictures with its own, so its
# graphics module is compiled without the bounds check there (memory errors are still caught).
if(ORVO_SANITIZERS)
    get_target_property(orvo_graphics_sources juce::juce_graphics INTERFACE_SOURCES)
    list(FILTER orvo_graphics_sources INCLUDE REGEX "juce_graphics\\.cpp$")
    set_source_files_properties(${orvo_graphics_sources} PROPERTIES COMPILE_OPTIONS "-fno-sanitize=bounds")
endif()

# Debian builds JUCE without its bundled codecs: the system libraries stand in.
pkg_check_modules(orvo_curl REQUIRED IMPORTED_TARGET libcurl)
target_link_libraries(orvo_juce
    PUBLIC
        PkgConfig::orvo_codecs
        PkgConfig::orvo_curl
        Threads::Threads
        ${CMAKE_DL_LIBS})
