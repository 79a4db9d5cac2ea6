# ccache keeps its cache outside the clone so that fresh CI clones start warm.
# time_macros lets it cache juce_core.cpp (which uses __DATE__/__TIME__); base_dir and
# nohashdir make objects built in one clone reusable from another folder. pch_defines lets it
# cache the precompiled headers: a clone then gets the very header file another clone built,
# so the sources compiled against it can hit too (otherwise none of them can).
find_program(ORVO_CCACHE ccache)

if(ORVO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    if(DEFINED ENV{CCACHE_DIR})
        set(orvo_ccache_dir "$ENV{CCACHE_DIR}")
    else()
        set(orvo_ccache_dir "/var/cache/orvo-ccache")
    endif()

    set(orvo_launcher env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
        CCACHE_NOHASHDIR=true
        CCACHE_DIR=${orvo_ccache_dir}
        ${ORVO_CCACHE})

    set(CMAKE_C_COMPILER_LAUNCHER ${orvo_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${orvo_launcher})
endif()
