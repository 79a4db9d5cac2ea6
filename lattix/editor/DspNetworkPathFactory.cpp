#include "lattix/editor/DspNetworkPathFactory.h"

namespace lattix
{

juce::Array<orvo::PathFactory::Description> DspNetworkPathFactory::getDescriptionList() const
{
    // "export" is listed twice: once among the file verbs and once at the end of the bar
    static const char* names[] = { "probe", "colour", "cable", "fold", "foldunselected", "deselect", "undo", "eject",
                                   "redo", "rebuild", "goto", "properties", "bypass", "profile", "swap-orientation",
                                   "copy", "delete", "duplicate", "add", "zoom", "zoom-out", "zoom-fit", "zoom-sel",
                                   "signal", "error", "export", "wrap", "parameters", "surround", "save", "export",
                                   "debug" };

    juce::Array<Description> list;

    for (auto* n : names)
        list.add ({ n, n });

    return list;
}

} // namespace lattix
