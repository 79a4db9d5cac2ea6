#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class MainController;
class AudioProcessorDriver;

/** The instrument's compact settings component: one row per setting (audio driver, device,
    output, buffer size, sample rate, tempo, interface scale, OpenGL, streaming mode, voice
    amount, clearing the MIDI controllers, the sample folder, debug mode), each switchable.

    It fills the audio choices only where the instrument has an audio device manager (the
    application); in the plug-in they stay empty while their rows are still laid out. The
    settings panel of the floating tiles hosts it and chooses its rows.
*/
class CustomSettingsWindow  : public juce::Component
{
public:
    enum Row
    {
        Driver = 0,
        Device,
        Output,
        BufferSize,
        SampleRate,
        GlobalBPM,
        ScaleFactor,
        UseOpenGL,
        StreamingMode,
        VoiceAmountMultiplier,
        ClearMidiCC,
        SampleLocation,
        DebugMode,
        numRows
    };

    enum ColourIds
    {
        backgroundColourId = 0xf1242,
        textColourId = 0xf1244
    };

    static constexpr int rowHeight = 40;
    static constexpr int lowestBpm = 60;
    static constexpr int numBpmEntries = 120;

    /** With buildMenus set the choice menus are filled at once. */
    CustomSettingsWindow (MainController* mc, bool buildMenus);
    ~CustomSettingsWindow() override;

    /** The property ids whose positions 0 to 13 name the rows and the scale-factor list. */
    static const juce::Array<juce::Identifier>& getPropertyIds();

    bool isRowShown (int row) const noexcept                   { return juce::isPositiveAndBelow (row, (int) numRows) && rowShown[row]; }
    void setRowShown (int row, bool shouldBeShown);

    /** The height of the shown rows: 40 each, the sample folder row 80. */
    int getHeightForShownRows() const;

    const juce::Array<juce::var>& getScaleFactorList() const noexcept  { return scaleFactors; }
    void setScaleFactorList (const juce::Array<juce::var>& newList);

    /** One item per factor, its percentage; the current global factor is selected. */
    void rebuildScaleFactorMenu();

    void setFont (const juce::Font& f);
    const juce::Font& getFont() const noexcept                 { return font; }

    juce::ComboBox* getComboBox (int row) const;

    /** The toggle or push button of a button row (OpenGL, debug mode, clear MIDI CC, sample
        folder); null for a choice row.
    */
    juce::Button* getButton (int row) const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    struct RowComponent;

    AudioProcessorDriver* getDriver() const;
    void fillAudioMenus();

    MainController* const mc;
    bool triedDefaultDevice = false;
    bool rowShown[numRows];
    juce::Array<juce::var> scaleFactors;
    juce::Font font;
    juce::OwnedArray<juce::Component> controls;
    juce::OwnedArray<juce::Label> labels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomSettingsWindow)
};

} // namespace orvo
