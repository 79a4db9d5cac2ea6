/*
 * Translates what a script passes for preset banks into files and options, and gathers the
 * product's metadata into a script object. Export and import first give up without a controller or
 * on an audio thread, then resolve their values against the user-preset folder and leave the file
 * work to UserPresetBank. The bank's result object goes back to the script unchanged. After an
 * import that copied something, the preset handler is also told to refresh its list.
 */
#include "scripting/api/EnginePresetBank.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/UserPresetBank.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/ProjectInfo.h"
#include "scripting/objects/ScriptFile.h"

namespace orvo
{
namespace ScriptingApi
{
namespace EnginePresetBank
{
namespace
{
    // Both the live audio thread and the thread of an audio export count, as script callbacks may
    // run on either. The controller is dereferenced, so callers test it for null first.
    bool isOnAudioThread (MainController* mc)
    {
        using Handler = MainController::KillStateHandler;
        const auto thread = mc->getKillStateHandler().getCurrentThread();
        return thread == Handler::AudioThread || thread == Handler::AudioExportThread;
    }

    juce::File getPresetRoot (MainController* mc)
    {
        return mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
    }

    /** A File object's file, or an absolute path's; none for anything else. */
    juce::File toAbsoluteFile (const juce::var& value)
    {
        if (auto* file = ScriptingObjects::ScriptFile::getFileOf (value))
            return *file;

        const auto path = value.toString();
        // juce::File asserts on a relative path, so the text is tested before a File is made from
        // it. The empty File stands for "names no file" in the callers.
        return value.isString() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
    }

    /** A relative path names a category or preset of the folder; the bank checks that what
        it names lies inside it.
    */
    juce::File toSource (const juce::File& root, const juce::var& value)
    {
        // Numbers, undefined and other objects that hold no file end as an empty File, which still
        // joins the list of sources and is left for the bank to judge.
        if (! value.isString())
            return toAbsoluteFile (value);

        const auto path = value.toString();

        if (path.isEmpty())
            return root;

        if (juce::File::isAbsolutePath (path))
            return juce::File (path);

        const auto named = root.getChildFile (path);
        const auto preset = root.getChildFile (path + UserPresetFileIds::fileExtension);
        // The extension is tried only when the plain name does not exist: "Leads/Warm" means a
        // folder of that name if there is one, else the preset file "Warm" in "Leads". When
        // neither exists the plain path is returned, so the bank sees the name the script gave.
        return ! named.exists() && preset.existsAsFile() ? preset : named;
    }
}

juce::var exportUserPresetBank (MainController* mc, const juce::var& source, const juce::var& options)
{
    if (mc == nullptr || isOnAudioThread (mc))
        return {};

    const auto root = getPresetRoot (mc);
    juce::Array<juce::File> sources;

    // A single value is treated as a list of one; an empty array leaves no sources at all.
    if (auto* list = source.getArray())
        for (const auto& v : *list)
            sources.add (toSource (root, v));
    else
        sources.add (toSource (root, source));

    UserPresetBank::ExportOptions bankOptions;

    // A File object may itself be a dynamic object, so it is ruled out here; otherwise it would be
    // searched for "target" instead of being taken as the target.
    if (options.getDynamicObject() != nullptr && ScriptingObjects::ScriptFile::getFileOf (options) == nullptr)
    {
        bankOptions.target = toAbsoluteFile (options["target"]);
        bankOptions.bankName = options.getProperty ("bankName", {}).toString();

        // The property's presence is tested, not its value, so that a missing cover means "no
        // picture" while an unusable one becomes an error.
        if (options.hasProperty ("cover"))
        {
            bankOptions.cover = toAbsoluteFile (options["cover"]);

            // A cover that names no file is refused, not dropped in silence.
            if (bankOptions.cover == juce::File())
            {
                // The var that is returned takes over the new object by reference count. The bank
                // has not been called yet, so a count of 0 is exact.
                auto* error = new juce::DynamicObject();
                error->setProperty ("count", 0);
                error->setProperty ("error", "invalidCoverImage");
                error->setProperty ("coverPath", options["cover"].toString());
                return juce::var (error);
            }
        }
    }
    else
    {
        bankOptions.target = toAbsoluteFile (options);
    }

    UserPresetBank bank;
    return bank.exportBank (root, sources, bankOptions);
}

juce::var importUserPresetBank (MainController* mc, const juce::var& bank)
{
    if (mc == nullptr || isOnAudioThread (mc))
        return {};

    auto file = toAbsoluteFile (bank);

    // An export's result is no File object and no path, so its "path" is tried only after the
    // direct reading found nothing.
    if (file == juce::File() && bank.getDynamicObject() != nullptr)
        file = toAbsoluteFile (bank["path"]);

    auto result = UserPresetBank::importBankFile (getPresetRoot (mc), file);

    // A result without "count" reads as void, which converts to 0, so a failed import posts no
    // update.
    if ((int) result["count"] > 0)
        mc->getUserPresetHandler().postPresetListUpdate();

    return result;
}

juce::var getProjectInfo (MainController* mc)
{
    auto* info = new juce::DynamicObject();
    info->setProperty ("ProjectName", ProjectInfo::getProductName());
    info->setProperty ("ProjectVersion", ProjectInfo::getVersionString());
    info->setProperty ("Company", ProjectInfo::getCompanyName());

    juce::String url, copyright;

    // The settings are reached only when the controller is also a GlobalSettingManager. A null
    // controller makes the cast null too, and both texts then stay empty while the other
    // properties are still filled.
    if (auto* manager = dynamic_cast<GlobalSettingManager*> (mc))
    {
        if (auto* settings = manager->getSettingsObject())
        {
            url = settings->getSetting (OrvoSettings::KeyIds::CompanyURL).toString();
            copyright = settings->getSetting (OrvoSettings::KeyIds::CompanyCopyright).toString();
        }
    }

    info->setProperty ("CompanyURL", url);
    info->setProperty ("CompanyCopyright", copyright);
    info->setProperty ("FrameworkVersion", ProjectInfo::getFrameworkVersion());
    return juce::var (info);
}

} // namespace EnginePresetBank
} // namespace ScriptingApi
} // namespace orvo
