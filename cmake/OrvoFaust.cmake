# orvo_faust_classes(<target> <include root> <folder> <programs...>)
#
# Generates the C++ class of each Faust program at build time with the installed Faust
# compiler: the program <name>.dsp becomes the class project::_<name> (single precision,
# controls clamped to their ranges) in <include root>/<folder>/_<name>.h, which the target
# compiles against. Nothing generated is checked in.
find_program(ORVO_FAUST_COMPILER faust REQUIRED)
set(ORVO_FAUST_ARCHITECTURE "${CMAKE_CURRENT_LIST_DIR}/../lattix/faust/FaustClass.arch")

function(orvo_faust_classes target include_root folder)
    foreach(program IN LISTS ARGN)
        get_filename_component(name "${program}" NAME_WE)
        get_filename_component(program_dir "${program}" DIRECTORY)
        set(output "${include_root}/${folder}/_${name}.h")

        add_custom_command(OUTPUT "${output}"
            COMMAND ${CMAKE_COMMAND} -E make_directory "${include_root}/${folder}"
            COMMAND ${ORVO_FAUST_COMPILER} -lang cpp -rui -nvi -ct 1 -cn _${name} -scn ::faust::dsp
                    -es 1 -mcd 16 -single -ftz 0 -a "${ORVO_FAUST_ARCHITECTURE}" -o "${output}" "${name}.dsp"
            WORKING_DIRECTORY "${program_dir}"
            DEPENDS "${program}" "${ORVO_FAUST_ARCHITECTURE}"
            COMMENT "Generating the Faust class _${name}"
            VERBATIM)

        target_sources(${target} PRIVATE "${output}")
    endforeach()

    target_include_directories(${target} PUBLIC "${include_root}")
endfunction()
