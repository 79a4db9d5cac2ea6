/*
 * Wires a settings window to the engine in both directions. Construction hangs a callback on the
 * control of each row, which lands in applyChoice() or applyButton() with the row number, and then
 * fills the controls from the engine's state. The single controller pointer is cast to the audio
 * driver or to the settings on demand; where a cast gives null, the rows that need it do nothing.
 * Values are shown with dontSendNotification, so that showing one does not apply it again. A
 * driver or device change is applied first and the dependent menus are refilled from the result.
 */
#include "ui/floating_tiles/panels/CustomSettingsWindowConnection.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/project/files/FrontendHandler.h"
#include "ui/controls/AudioProcessorDriver.h"

#include <cmath>

namespace orvo
{

namespace
{
    using W = CustomSettingsWindow;

    // JUCE keeps id 0 for "nothing selected", so menu ids start at 1. In the tempo menu the BPM
    // entries follow from id 2.
    constexpr int syncToHostId = 1;
    constexpr int fastDiskId = 1;
    constexpr int slowDiskMode = 1;
    constexpr double minScaleFactor = 0.25;
    constexpr double maxScaleFactor = 2.0;

    // Every row not named here is wired as a combo box, so a new button row has to be added to
    // this test.
    bool isChoiceRow (int row)
    {
        return row != W::UseOpenGL && row != W::DebugMode && row != W::ClearMidiCC && row != W::SampleLocation;
    }
}

CustomSettingsWindowConnection::CustomSettingsWindowConnection (CustomSettingsWindow& windowToConnect, MainController* controller)
    : window (windowToConnect),
      mc (controller)
{
    for (int row = 0; row < W::numRows; ++row)
    {
        if (isChoiceRow (row))
        {
            // The row is captured by value because the loop variable is gone when the callback
            // runs.
            if (auto* box = window.getComboBox (row))
                box->onChange = [this, row] { applyChoice (row); };
        }
        else if (auto* button = window.getButton (row))
        {
            button->onClick = [this, row] { applyButton (row); };
        }
    }

    showCurrentValues();
}

CustomSettingsWindowConnection::~CustomSettingsWindowConnection()
{
    // The callbacks hold this object's address and the window may live on, so none may stay
    // behind. Both getters are asked for each row and null is skipped.
    for (int row = 0; row < W::numRows; ++row)
    {
        if (auto* box = window.getComboBox (row))
            box->onChange = nullptr;

        if (auto* button = window.getButton (row))
            button->onClick = nullptr;
    }
}

AudioProcessorDriver* CustomSettingsWindowConnection::getDriver() const
{
    return dynamic_cast<AudioProcessorDriver*> (mc);
}

GlobalSettingManager* CustomSettingsWindowConnection::getSettings() const
{
    return dynamic_cast<GlobalSettingManager*> (mc);
}

//==============================================================================
void CustomSettingsWindowConnection::showCurrentValues()
{
    if (auto* settings = getSettings())
    {
        // A negative tempo means host sync. A tempo in the menu's range becomes id = rounded BPM -
        // lowestBpm + 2, the reverse of applyChoice(): the lowest tempo is id 2, the next id 3.
        // The finite test comes before the rounding, as NaN or infinity has no int value.
        const auto bpm = settings->getGlobalBPM();

        // A tempo the menu does not offer (a script may set any) selects nothing, rather than
        // a neighbouring entry such as "Sync to Host".
        if (bpm < 0.0)
            window.getComboBox (W::GlobalBPM)->setSelectedId (syncToHostId, juce::dontSendNotification);
        else if (std::isfinite (bpm) && juce::isPositiveAndBelow (juce::roundToInt (bpm) - W::lowestBpm, W::numBpmEntries))
            window.getComboBox (W::GlobalBPM)->setSelectedId (juce::roundToInt (bpm) - W::lowestBpm + 2, juce::dontSendNotification);

        window.getComboBox (W::StreamingMode)->setSelectedId (settings->getDiskMode() == slowDiskMode ? fastDiskId + 1 : fastDiskId,
                                                              juce::dontSendNotification);
        window.getComboBox (W::VoiceAmountMultiplier)->setSelectedId (settings->getVoiceAmountSetting(), juce::dontSendNotification);
        window.getButton (W::UseOpenGL)->setToggleState (settings->useOpenGLRenderer(), juce::dontSendNotification);
    }

    if (mc != nullptr)
        window.getButton (W::DebugMode)->setToggleState (mc->getDebugLogger().isLogging(), juce::dontSendNotification);

    selectCurrentDeviceValues();
}

void CustomSettingsWindowConnection::selectCurrentDeviceValues()
{
    // Each step may give null: no driver, no manager or no open device leaves the audio rows as
    // they are.
    auto* driver = getDriver();
    auto* manager = driver != nullptr ? driver->getDeviceManager() : nullptr;
    auto* device = manager != nullptr ? manager->getCurrentAudioDevice() : nullptr;

    if (device == nullptr)
        return;

    window.getComboBox (W::Driver)->setText (manager->getCurrentAudioDeviceType(), juce::dontSendNotification);
    window.getComboBox (W::Device)->setText (device->getName(), juce::dontSendNotification);
    // Sizes and rates are their own menu ids, 512 samples being id 512. The rate is cut to an int
    // just as refillDeviceChoices() does, or the ids would not match.
    window.getComboBox (W::BufferSize)->setSelectedId (device->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    window.getComboBox (W::SampleRate)->setSelectedId ((int) device->getCurrentSampleRate(), juce::dontSendNotification);

    // Channels 2 and 3 active give highest bit 3 and 3 / 2 + 1 = 2, the second pair. With no
    // active channel the highest bit is -1 and the selection stays.
    const auto highest = device->getActiveOutputChannels().getHighestBit();

    if (highest >= 0)
        window.getComboBox (W::Output)->setSelectedId (highest / 2 + 1, juce::dontSendNotification);
}

void CustomSettingsWindowConnection::refillDeviceChoices()
{
    auto* driver = getDriver();
    auto* manager = driver != nullptr ? driver->getDeviceManager() : nullptr;

    if (manager == nullptr)
        return;

    // The old entries go first, as JUCE wants each id once in a menu. Without an open device the
    // last three menus then stay empty.
    for (auto row : { W::Device, W::Output, W::BufferSize, W::SampleRate })
        window.getComboBox (row)->clear (juce::dontSendNotification);

    if (auto* type = manager->getCurrentDeviceTypeObject())
        window.getComboBox (W::Device)->addItemList (type->getDeviceNames (false), 1);

    if (auto* device = manager->getCurrentAudioDevice())
    {
        const auto outputs = device->getOutputChannelNames();

        // Five outputs give the pairs 0 + 1 as id 1 and 2 + 3 as id 2; an odd last channel is not
        // offered.
        for (int i = 0; i + 1 < outputs.size(); i += 2)
            window.getComboBox (W::Output)->addItem (outputs[i] + " + " + outputs[i + 1], i / 2 + 1);

        for (auto size : device->getAvailableBufferSizes())
            window.getComboBox (W::BufferSize)->addItem (juce::String (size) + " Samples", size);

        for (auto rate : device->getAvailableSampleRates())
            window.getComboBox (W::SampleRate)->addItem (juce::String ((int) rate), (int) rate);
    }

    selectCurrentDeviceValues();
}

void CustomSettingsWindowConnection::selectOutputPair (int pairIndex)
{
    auto* driver = getDriver();
    auto* manager = driver != nullptr ? driver->getDeviceManager() : nullptr;

    if (manager == nullptr || pairIndex < 0)
        return;

    // The menu offers stereo pairs: both channels of the pair play.
    auto setup = manager->getAudioDeviceSetup();
    // Pair 1 sets bits 2 and 3. The old channels are cleared first, or they would go on playing
    // beside the new pair.
    setup.outputChannels.clear();
    setup.outputChannels.setBit (2 * pairIndex);
    setup.outputChannels.setBit (2 * pairIndex + 1);
    // While this flag is set, JUCE puts its default channels in place of the chosen ones.
    setup.useDefaultOutputChannels = false;
    manager->setAudioDeviceSetup (setup, true);
    driver->saveAfterDeviceChange();
}

//==============================================================================
void CustomSettingsWindowConnection::applyChoice (int row)
{
    auto* box = window.getComboBox (row);

    if (box == nullptr)
        return;

    const auto id = box->getSelectedId();
    auto* driver = getDriver();
    auto* settings = getSettings();

    switch (row)
    {
        case W::Driver:
            if (driver != nullptr && box->getText().isNotEmpty())
            {
                // The change comes before the refill, because the refill reads the manager's
                // current type and device.
                driver->setAudioDeviceType (box->getText());
                refillDeviceChoices();
            }
            break;

        case W::Device:
            if (driver != nullptr && box->getText().isNotEmpty())
            {
                driver->setAudioDevice (box->getText());
                refillDeviceChoices();
            }
            break;

        case W::Output:
            // Id 1 is pair 0. An empty selection gives -1, which selectOutputPair() refuses.
            selectOutputPair (id - 1);
            break;

        case W::BufferSize:
            if (driver != nullptr && id > 0)
                driver->setCurrentBlockSize (id);
            break;

        case W::SampleRate:
            if (driver != nullptr && id > 0)
                driver->setCurrentSampleRate ((double) id);
            break;

        case W::GlobalBPM:
            // Id 1 stores -1.0 for host sync, id 2 stores lowestBpm, id 3 one BPM more.
            if (settings != nullptr && id > 0)
                settings->setGlobalBPM (id == syncToHostId ? -1.0 : (double) (W::lowestBpm + id - 2));
            break;

        case W::ScaleFactor:
        {
            const auto& factors = window.getScaleFactorList();

            if (settings != nullptr && juce::isPositiveAndBelow (id - 1, factors.size()))
            {
                // The list comes from the layout: a zero, negative or huge entry would be kept
                // in the settings file and shrink or blow up the window at every start. The
                // range is the one the script calls that set the zoom accept.
                const auto factor = (double) factors[id - 1];

                // A factor of 5.0 is stored as 2.0 and 0.1 as 0.25, while 0 or less changes
                // nothing.
                if (std::isfinite (factor) && factor > 0.0)
                    settings->setGlobalScaleFactor (juce::jlimit (minScaleFactor, maxScaleFactor, factor));
            }
            break;
        }

        case W::StreamingMode:
            if (settings != nullptr && id > 0)
                settings->setDiskMode (id - fastDiskId);
            break;

        case W::VoiceAmountMultiplier:
            if (settings != nullptr && id > 0)
                settings->setVoiceAmountMultiplier (id);
            break;

        default:
            break;
    }
}

void CustomSettingsWindowConnection::applyButton (int row)
{
    auto* button = window.getButton (row);

    if (button == nullptr)
        return;

    switch (row)
    {
        case W::UseOpenGL:
            if (auto* settings = getSettings())
                settings->setUseOpenGLRenderer (button->getToggleState());
            break;

        case W::DebugMode:
            if (mc != nullptr)
            {
                // toggleLogging() can only flip, so it is called just when the wanted state
                // differs; otherwise a button already in step would switch logging the wrong way.
                auto& logger = mc->getDebugLogger();

                if (button->getToggleState() != logger.isLogging())
                    logger.toggleLogging();

                // A logger that cannot start shows as off.
                button->setToggleState (logger.isLogging(), juce::dontSendNotification);
            }
            break;

        case W::ClearMidiCC:
            if (mc != nullptr)
                if (auto* handler = mc->getMacroManager().getMidiControlAutomationHandler())
                    handler->clearAssignments (juce::sendNotification);
            break;

        case W::SampleLocation:
        {
            // launchAsync() returns at once, so the chooser is a member that lives on while the
            // dialog is open.
            folderChooser = std::make_unique<juce::FileChooser> ("Select the sample folder", FrontendHandler::getSampleLocation());
            const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

            folderChooser->launchAsync (flags, [] (const juce::FileChooser& chooser)
            {
                const auto folder = chooser.getResult();

                // A cancelled dialog gives an empty File.
                if (folder != juce::File())
                    applySampleFolder (folder);
            });
            break;
        }

        default:
            break;
    }
}

bool CustomSettingsWindowConnection::applySampleFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    return FrontendHandler::setSampleLocation (folder);
}

} // namespace orvo
