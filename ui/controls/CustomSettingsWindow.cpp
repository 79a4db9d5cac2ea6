/*
 * Builds a column of rows, one label and one control each, and fills the menus whose choices are
 * known here. The Row value links everything: it indexes the names, the labels, the controls and
 * the visibility flags, so these must keep the same order. The constructor creates the controls
 * first, then fills the menus through getComboBox, and sets its size last, because that triggers
 * the layout. Audio choices are read from the driver's device manager, with one attempt at the
 * default device when the current one is not open. Showing or hiding a row only lays the rows out
 * again; whoever hosts the component adapts its height.
 */
#include "ui/controls/CustomSettingsWindow.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/controls/AudioProcessorDriver.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

namespace
{
    // Indexed by Row, so a new row needs its name at the same position here.
    const char* rowNames[] =
    {
        "Driver", "Device", "Output", "Buffer Size", "Sample Rate", "Global BPM", "UI Zoom Factor",
        "Enable OpenGL", "Streaming Mode", "Voice Amount", "Clear MIDI CC", "Sample Location", "Debug Mode"
    };

    bool isToggleRow (int row)   { return row == CustomSettingsWindow::UseOpenGL || row == CustomSettingsWindow::DebugMode; }
    bool isButtonRow (int row)   { return row == CustomSettingsWindow::ClearMidiCC || row == CustomSettingsWindow::SampleLocation; }
}

const juce::Array<juce::Identifier>& CustomSettingsWindow::getPropertyIds()
{
    // The first 13 ids follow the order of Row. ScaleFactorList sits at index 13, which equals
    // numRows, so it must not be used as a row index.
    static const juce::Array<juce::Identifier> ids
    {
        "Driver", "Device", "Output", "BufferSize", "SampleRate", "GlobalBPM", "ScaleFactor", "UseOpenGL",
        "StreamingMode", "VoiceAmountMultiplier", "ClearMidiCC", "SampleLocation", "DebugMode", "ScaleFactorList"
    };

    return ids;
}

CustomSettingsWindow::CustomSettingsWindow (MainController* controller, bool buildMenus)
    : mc (controller),
      font (LatoFonts::getBold (14.0f))
{
    for (auto& s : rowShown)
        s = true;

    for (auto f : { 0.5, 0.75, 1.0, 1.25, 1.5, 2.0 })
        scaleFactors.add (f);

    // Every pass adds exactly one label and one control, which makes the array index equal to the
    // row. Skipping a row here would shift all lookups after it.
    for (int row = 0; row < numRows; ++row)
    {
        auto* label = labels.add (new juce::Label ({}, rowNames[row]));
        addAndMakeVisible (label);

        juce::Component* c = nullptr;

        if (isToggleRow (row))
            c = new juce::ToggleButton();
        else if (isButtonRow (row))
            c = new juce::TextButton (row == ClearMidiCC ? "Clear MIDI CC" : "Change Sample Folder");
        else
            c = new juce::ComboBox (rowNames[row]);

        controls.add (c);
        addAndMakeVisible (c);
    }

    if (auto* bpm = getComboBox (GlobalBPM))
    {
        bpm->addItem ("Sync to Host", 1);

        // Item ids must not be 0 and id 1 is taken by the host sync, so the tempo is the id plus
        // 58: id 2 is 60 BPM and the last, id 121, is 179 BPM.
        for (int i = 0; i < numBpmEntries; ++i)
            bpm->addItem (juce::String (lowestBpm + i) + " BPM", i + 2);
    }

    if (auto* streaming = getComboBox (StreamingMode))
    {
        streaming->addItem ("Fast - SSD", 1);
        streaming->addItem ("Slow - HDD", 2);
    }

    // The id is the divisor, not the position: id 1 reads 256 voices, id 8 reads 32 voices.
    if (auto* voices = getComboBox (VoiceAmountMultiplier))
        for (int i : { 1, 2, 4, 8 })
            voices->addItem (juce::String (256 / i) + " voices", i);

    if (buildMenus)
        fillAudioMenus();

    rebuildScaleFactorMenu();
    // Comes last because a size change calls resized(), which dereferences the label and control
    // of every row. With all rows shown the height is 12 * 40 + 80 = 560.
    setSize (320, getHeightForShownRows());
}

CustomSettingsWindow::~CustomSettingsWindow() = default;

AudioProcessorDriver* CustomSettingsWindow::getDriver() const
{
    // Null when the controller is null or is not also an audio driver; callers have to check.
    return dynamic_cast<AudioProcessorDriver*> (mc);
}

void CustomSettingsWindow::fillAudioMenus()
{
    auto* driver = getDriver();
    auto* manager = driver != nullptr ? driver->getDeviceManager() : nullptr;

    // The plug-in has no device manager: its audio menus stay empty.
    if (manager == nullptr)
        return;

    auto* typeBox = getComboBox (Driver);
    int id = 1;

    for (auto* type : manager->getAvailableDeviceTypes())
        typeBox->addItem (type->getTypeName(), id++);

    typeBox->setText (manager->getCurrentAudioDeviceType(), juce::dontSendNotification);

    // A stored device that no longer opens (unplugged, driver gone) would leave every audio
    // row empty: say so, fall back to the default device and list that one's choices. A
    // driver that lists no device at all (a machine without sound card) has nothing to open.
    auto* currentType = manager->getCurrentDeviceTypeObject();
    const auto hasDevices = currentType != nullptr && ! currentType->getDeviceNames (false).isEmpty();

    // The flag limits the fallback to one attempt. Without it, a default device that fails as well
    // would make this method call itself endlessly.
    if (manager->getCurrentAudioDevice() == nullptr && hasDevices && ! triedDefaultDevice)
    {
        // Told after the menus are built: a modal loop inside the constructor would let the
        // window's owner go while it waits.
        juce::MessageManager::callAsync ([message = "The Audio driver " + manager->getCurrentAudioDeviceType() + " could not be opened."]
        {
            MessageWithIcon::showMessageWindow ("Audio Driver Initialisation Error", message, MessageWithIcon::Error);
        });

        driver->resetToDefaultDevices();
        triedDefaultDevice = true;

        // The second pass starts again at id 1, so the driver types added above must go first or
        // they would appear twice with duplicate ids.
        for (auto row : { Driver, Device, Output, BufferSize, SampleRate })
            getComboBox (row)->clear (juce::dontSendNotification);

        fillAudioMenus();
        return;
    }

    if (auto* type = manager->getCurrentDeviceTypeObject())
    {
        getComboBox (Device)->addItemList (type->getDeviceNames (false), 1);

        // Without an open device the device names are still listed, while the output, buffer size
        // and sample rate menus stay empty.
        if (auto* device = manager->getCurrentAudioDevice())
        {
            getComboBox (Device)->setText (device->getName(), juce::dontSendNotification);

            const auto outputs = device->getOutputChannelNames();

            // Outputs are offered as stereo pairs: four channels give ids 1 (first and second) and
            // 2 (third and fourth). A last channel without a partner is left out.
            for (int i = 0; i + 1 < outputs.size(); i += 2)
                getComboBox (Output)->addItem (outputs[i] + " + " + outputs[i + 1], i / 2 + 1);

            // Buffer sizes and sample rates serve as their own item ids, so the selected id is the
            // value itself, such as 512 or 44100.
            for (auto size : device->getAvailableBufferSizes())
                getComboBox (BufferSize)->addItem (juce::String (size) + " Samples", size);

            for (auto rate : device->getAvailableSampleRates())
                getComboBox (SampleRate)->addItem (juce::String ((int) rate), (int) rate);
        }
    }
}

void CustomSettingsWindow::setRowShown (int row, bool shouldBeShown)
{
    // A row out of range is ignored. The component keeps its size; getHeightForShownRows() tells
    // the height that now fits.
    if (juce::isPositiveAndBelow (row, (int) numRows))
        rowShown[row] = shouldBeShown;

    resized();
}

int CustomSettingsWindow::getHeightForShownRows() const
{
    int h = 0;

    for (int row = 0; row < numRows; ++row)
        if (rowShown[row])
            h += row == SampleLocation ? 2 * rowHeight : rowHeight;

    return h;
}

void CustomSettingsWindow::setScaleFactorList (const juce::Array<juce::var>& newList)
{
    // The menu keeps its old items until rebuildScaleFactorMenu() is called.
    scaleFactors = newList;
}

void CustomSettingsWindow::rebuildScaleFactorMenu()
{
    auto* box = getComboBox (ScaleFactor);
    box->clear (juce::dontSendNotification);

    auto* driver = getDriver();
    // Without a driver the scale counts as 1.0, which selects the 100% item of the default list.
    const auto current = driver != nullptr ? (double) driver->getGlobalScaleFactor() : 1.0;

    for (int i = 0; i < scaleFactors.size(); ++i)
    {
        const auto factor = (double) scaleFactors[i];
        box->addItem (juce::String (juce::roundToInt (factor * 100.0)) + "%", i + 1);

        // The tolerance absorbs rounding between float and double. If no factor matches, nothing
        // is selected, since the box was cleared above.
        if (std::abs (factor - current) < 0.001)
            box->setSelectedId (i + 1, juce::dontSendNotification);
    }
}

juce::ComboBox* CustomSettingsWindow::getComboBox (int row) const
{
    // Null for toggle and button rows, and also for an index out of range, where the array returns
    // null.
    return dynamic_cast<juce::ComboBox*> (controls[row]);
}

juce::Button* CustomSettingsWindow::getButton (int row) const
{
    return dynamic_cast<juce::Button*> (controls[row]);
}

void CustomSettingsWindow::setFont (const juce::Font& f)
{
    font = f;

    for (auto* l : labels)
        l->setFont (f);

    repaint();
}

void CustomSettingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
}

void CustomSettingsWindow::resized()
{
    auto area = getLocalBounds();
    // The colour is copied into the labels here, so a changed text colour shows only after the
    // next layout.
    const auto textColour = findColour (textColourId);

    for (int row = 0; row < numRows; ++row)
    {
        auto* label = labels[row];
        auto* c = controls[row];

        label->setVisible (rowShown[row]);
        c->setVisible (rowShown[row]);

        // A hidden row takes no space, so the rows below it move up.
        if (! rowShown[row])
            continue;

        // The sample folder row uses up 80 pixels, but its label and button occupy only the upper
        // 40. At a width of 320 the label gets 160 pixels and the control 156 by 24.
        auto r = area.removeFromTop (row == SampleLocation ? 2 * rowHeight : rowHeight).withHeight (rowHeight);
        label->setColour (juce::Label::textColourId, textColour);
        label->setBounds (r.removeFromLeft (r.getWidth() / 2));
        c->setBounds (r.reduced (2, 8));
    }
}

} // namespace orvo
