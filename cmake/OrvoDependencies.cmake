# Every third-party library comes from Debian's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(orvo_codecs REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg libpng libjpeg zlib)
pkg_check_modules(orvo_zstd REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(orvo_rlottie REQUIRED IMPORTED_TARGET rlottie)
# The web views embed WebKitGTK (with GTK for its plug window).
pkg_check_modules(orvo_webkit REQUIRED IMPORTED_TARGET webkit2gtk-4.0 gtk+-3.0)

# Debian's xsimd 8 config names an xtl target that is not installed.
if(NOT TARGET xtl)
    add_library(xtl INTERFACE IMPORTED)
endif()
find_package(xsimd REQUIRED)

find_package(nlohmann_json 3 REQUIRED)

add_library(orvo_concurrentqueue INTERFACE)
target_include_directories(orvo_concurrentqueue SYSTEM INTERFACE /usr/include/concurrentqueue)
add_library(orvo::concurrentqueue ALIAS orvo_concurrentqueue)

find_path(ORVO_DTL_INCLUDE_DIR dtl/dtl.hpp REQUIRED)
add_library(orvo_dtl INTERFACE)
target_include_directories(orvo_dtl SYSTEM INTERFACE ${ORVO_DTL_INCLUDE_DIR})
add_library(orvo::dtl ALIAS orvo_dtl)
