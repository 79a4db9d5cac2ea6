// Feeds arbitrary bytes to the readers of the settings files, as they find them in the
// application-data folder. The first byte picks the file: the global settings the instrument
// restores at start, one of the settings groups (the device document, the other settings and
// the project's groups), or a window's key mappings.
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "fuzz/FuzzCorpus.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace
{
    /** A controller with a settings store and no module tree, like the plug-in's. */
    class SettingsController  : public orvo::MainController,
                                public orvo::GlobalSettingManager
    {
    public:
        orvo::ModulatorSynthChain* getMainSynthChain() override              { return nullptr; }
        const orvo::ModulatorSynthChain* getMainSynthChain() const override  { return nullptr; }
    };

    struct Session
    {
        Session()
        {
            // The settings folder of a company of its own, so that no user's settings are read.
            auto info = orvo::ProjectInfo::get();
            info.companyName = "orvo-settings-fuzz-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
            orvo::ProjectInfo::set (info);
            orvo::FrontendHandler::getAppDataDirectory().createDirectory();

            controller = new SettingsController();
            controller->initData (controller);

            using namespace orvo::OrvoSettings;
            groups = Data::getAllGroups();
            groups.addArray ({ GroupIds::ProjectSettings, GroupIds::UserSettings, GroupIds::ExpansionSettings });
            file = orvo::FrontendHandler::getAppDataDirectory().getChildFile ("Fuzz.xml");
            companyFolder = orvo::FrontendHandler::getAppDataDirectory().getParentDirectory();
        }

        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        SettingsController* controller = nullptr;
        juce::Array<juce::Identifier> groups;
        juce::File file, companyFolder;
    };

    /** Made once and kept for the whole run; its settings folder goes at exit. */
    Session& getSession()
    {
        static auto* session = new Session();
        return *session;
    }

    void restoreKeyMappings (const juce::File& file)
    {
        juce::ApplicationCommandManager commands;
        juce::KeyPressMappingSet mappings (commands);

        if (auto xml = orvo::XmlReader::parse (file))
            mappings.restoreFromXml (*xml);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    const auto& session = getSession();
    const auto numGroups = session.groups.size();
    std::atexit ([] { getSession().companyFolder.deleteRecursively(); });

    juce::ApplicationCommandManager commands;
    juce::KeyPressMappingSet mappings (commands);
    mappings.addKeyPress (1, juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 0));

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("<GLOBAL_SETTINGS DISK_MODE=\"1\" SCALE_FACTOR=\"1.25\" VOICE_AMOUNT_MULTIPLIER=\"4\" "
                                                        "GLOBAL_BPM=\"120\" MIDI_CHANNELS=\"5\" SAMPLES_FOUND=\"1\" OPEN_GL=\"0\"/>")),
        // A tempo the clock can't run at, as earlier sessions wrote it.
        FuzzCorpus::withChoice (0, FuzzCorpus::fromText ("<GLOBAL_SETTINGS GLOBAL_BPM=\"nan\" MIDI_CHANNELS=\"4\"/>")),
        FuzzCorpus::withChoice (2, FuzzCorpus::fromText ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Default\" audioDeviceRate=\"48000.0\" "
                                                        "audioDeviceBufferSize=\"256\"><MIDIINPUT name=\"Keys\"/></DEVICESETUP>")),
        FuzzCorpus::withChoice (1, FuzzCorpus::fromText ("<OtherSettings><UseOpenGL value=\"1\"/><AutosaveInterval value=\"5\"/></OtherSettings>")),
        FuzzCorpus::withChoice ((std::uint8_t) (numGroups + 1), FuzzCorpus::fromText (mappings.createXml (false)->toString())),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;

    auto& session = getSession();
    const auto choice = (int) data[0] % (session.groups.size() + 2);

    if (choice == 0)
    {
        const auto file = orvo::GlobalSettingManager::getGlobalSettingsFile();
        file.replaceWithData (data + 1, size - 1);
        orvo::GlobalSettingManager::restoreGlobalSettings (session.controller, false);
        return 0;
    }

    session.file.replaceWithData (data + 1, size - 1);

    if (choice <= session.groups.size())
        session.controller->getSettingsObject()->loadGroupTreeFromFile (session.file, session.groups[choice - 1]);
    else
        restoreKeyMappings (session.file);

    return 0;
}
