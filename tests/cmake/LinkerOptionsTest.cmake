# Links a small program with the build-speed module once for each linker in LINKERS and fails
# when a link warns about an option the module passed, or when a linker that keeps section
# prefixes (lld) left the marked function's section inside the ordinary text.
#
#   cmake -DLINKERS=lld,bfd -DCXX_COMPILER=... -DORVO_CMAKE_DIR=... -DPROJECT_DIR=... -DWORK_DIR=... -P LinkerOptionsTest.cmake

find_program(readelf NAMES readelf REQUIRED)
string(REPLACE "," ";" LINKERS "${LINKERS}")

foreach(linker IN LISTS LINKERS)
    set(dir "${WORK_DIR}/${linker}")
    file(REMOVE_RECURSE "${dir}")

    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${PROJECT_DIR}" -B "${dir}" -G Ninja
                            "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DORVO_LINKER=${linker}" "-DORVO_CMAKE_DIR=${ORVO_CMAKE_DIR}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${linker}: configuring failed:\n${out}")
    endif()

    if(out MATCHES "Linker ${linker} not usable")
        message(STATUS "${linker}: not usable here, skipped")
        continue()
    endif()

    execute_process(COMMAND "${CMAKE_COMMAND}" --build "${dir}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)

    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${linker}: the link failed:\n${out}")
    endif()

    if(out MATCHES "[Ww]arning[^\n]*keep-text-section-prefix")
        message(FATAL_ERROR "${linker}: the linker warns about an option it was given:\n${out}")
    endif()

    if(linker STREQUAL "lld")
        execute_process(COMMAND "${readelf}" -SW "${dir}/linker_options_probe" OUTPUT_VARIABLE sections)

        if(NOT sections MATCHES "\\.text\\.hot ")
            message(FATAL_ERROR "${linker}: the marked function's section was not kept apart:\n${sections}")
        endif()
    endif()

    message(STATUS "${linker}: linked without warnings")
endforeach()
