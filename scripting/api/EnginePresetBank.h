#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{
class MainController;

namespace ScriptingApi
{

/** The script Engine's preset banks and project information: turns the script's values into
    the user-preset bank's arguments and the project's metadata into a script object.

    exportUserPresetBank (source, options): the source is the user-preset folder's relative
    path of a category or preset (with or without ".preset"; "" for the whole folder), a File
    object of one, or an array of those. The options are the bank file to write (a File object
    or an absolute path), or an object with "target" (the same), "bankName" and "cover" (a
    picture file). importUserPresetBank (bank) takes the bank file as a File object or an
    absolute path, or the object an export returned (its "path").

    Both read and write files: from an audio thread (a MIDI callback) they do nothing and
    answer undefined.
*/
namespace EnginePresetBank
{
    juce::var exportUserPresetBank (MainController* mc, const juce::var& source, const juce::var& options);

    juce::var importUserPresetBank (MainController* mc, const juce::var& bank);

    /** {"ProjectName", "ProjectVersion", "Company", "CompanyURL", "CompanyCopyright",
        "FrameworkVersion"}: the names and version of the product's record, the company's web
        address and copyright from the project settings (empty without them). The expansion
        key is a secret and is left out.
    */
    juce::var getProjectInfo (MainController* mc);
}

} // namespace ScriptingApi
} // namespace orvo
