# orvo_add_area(<target> DEPENDS <targets...>)
#
# Each folder of the layout is one static library made of every source below it,
# so adding a file needs no CMake edit. Headers are included by their path from
# the repository root ("engine/foundation/events/OrvoEvent.h").
function(orvo_add_area target)
    cmake_parse_arguments(PARSE_ARGV 1 area "" "" "DEPENDS")

    file(GLOB_RECURSE area_sources CONFIGURE_DEPENDS
        "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
        "${CMAKE_CURRENT_SOURCE_DIR}/*.h")

    # A new area may have no sources yet; a library needs at least one.
    if(NOT area_sources)
        set(placeholder "${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp")
        file(WRITE "${placeholder}" "")
        set(area_sources "${placeholder}")
    endif()

    add_library(${target} STATIC ${area_sources})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${target} PUBLIC ${area_DEPENDS})
    orvo_set_warnings(${target})
    orvo_speed_up_target(${target})
endfunction()

function(orvo_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wno-unused-parameter)
endfunction()
