# JUCE's VST3 wrapper, compiled from a copy with two fixes for hosts that break their promises:
#  - a block longer than the maximum announced in setupProcessing is rendered in slices of at
#    most that size (the wrapper's scratch buffers hold no more), instead of over the buffers;
#  - a saved state whose trailing private-data length reaches before the state's start is
#    refused whole instead of read out of bounds.
# Each change replaces one line that must occur exactly once in the wrapper, so that a JUCE
# update that moves the code stops the configure step rather than building the old wrapper.

get_target_property(orvo_vst3_client_sources juce::juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(orvo_vst3_client_original ${orvo_vst3_client_sources})
list(FILTER orvo_vst3_client_original INCLUDE REGEX "/juce_audio_plugin_client_VST3\\.cpp$")
list(LENGTH orvo_vst3_client_original orvo_vst3_client_count)

if(NOT orvo_vst3_client_count EQUAL 1)
    message(FATAL_ERROR "JUCE's VST3 client source not found among: ${orvo_vst3_client_sources}")
endif()

get_filename_component(orvo_vst3_client_folder "${orvo_vst3_client_original}" DIRECTORY)
set(orvo_vst3_wrapper_source "${orvo_vst3_client_folder}/VST3/juce_VST3_Wrapper.cpp")
set(orvo_vst3_patched "${CMAKE_BINARY_DIR}/juce_vst3_wrapper/juce_audio_plugin_client_VST3.cpp")

set(orvo_vst3_inserts
    "${CMAKE_CURRENT_LIST_DIR}/vst3_wrapper/ProcessInSlices.inc"
    "${CMAKE_CURRENT_LIST_DIR}/vst3_wrapper/CheckPrivateDataSize.inc")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${orvo_vst3_wrapper_source}" ${orvo_vst3_inserts})

file(READ "${orvo_vst3_wrapper_source}" orvo_wrapper)

function(orvo_replace_once anchor replacement)
    string(FIND "${orvo_wrapper}" "${anchor}" first)
    string(FIND "${orvo_wrapper}" "${anchor}" last REVERSE)

    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "The VST3 wrapper patch expects \"${anchor}\" once in ${orvo_vst3_wrapper_source}")
    endif()

    string(REPLACE "${anchor}" "${replacement}" result "${orvo_wrapper}")
    set(orvo_wrapper "${result}" PARENT_SCOPE)
endfunction()

file(READ "${CMAKE_CURRENT_LIST_DIR}/vst3_wrapper/ProcessInSlices.inc" orvo_slices)
file(READ "${CMAKE_CURRENT_LIST_DIR}/vst3_wrapper/CheckPrivateDataSize.inc" orvo_size_check)

# The copy lives elsewhere: its own includes point back at the module.
string(REPLACE "#include \"../utility/" "#include \"${orvo_vst3_client_folder}/utility/" orvo_wrapper "${orvo_wrapper}")

orvo_replace_once("void processAudio (Vst::ProcessData& data)" "${orvo_slices}")
orvo_replace_once("midiBuffer.ensureSize (2048);"
                  "midiBuffer.ensureSize (2048); sliceInputMidi.ensureSize (2048); sliceOutputMidi.ensureSize (2048);")
orvo_replace_once("    MidiBuffer midiBuffer;" "    MidiBuffer midiBuffer, sliceInputMidi, sliceOutputMidi;")
orvo_replace_once("size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);"
                  "${orvo_size_check}size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);")

# Written only when it changes, so that a new configure does not rebuild the plug-ins.
file(WRITE "${orvo_vst3_patched}.new" "${orvo_wrapper}")
file(COPY_FILE "${orvo_vst3_patched}.new" "${orvo_vst3_patched}" ONLY_IF_DIFFERENT)
file(REMOVE "${orvo_vst3_patched}.new")

list(TRANSFORM orvo_vst3_client_sources REPLACE ".*/juce_audio_plugin_client_VST3\\.cpp$" "${orvo_vst3_patched}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${orvo_vst3_client_sources})
