#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/synths/wavetable/WavetableSound.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvo
{

/** The tables of a wavetable sound drawn as a stack of waveform paths seen at an angle, the
    table being played highlighted. It asks its data source on every tick of the interface
    updater for the position and the sound, rebuilds its paths only when the sound changes
    and repaints only when the played table changes. Audio files dropped on it become the
    connected synthesiser's audio file.
*/
class WaterfallComponent  : public juce::Component,
                            public PooledUIUpdater::SimpleTimer,
                            public ControlledObject,
                            public juce::FileDragAndDropTarget
{
public:
    enum ColourIds
    {
        backgroundColour = (int) 0xff123532u,
        lineColour = (int) 0xff123533u,
        inactiveColour = (int) 0xff123534u,
        frameColour = (int) 0xff123535u,
        textColour = (int) 0xff123536u
    };

    /** The drawing of the display: the background (with its text when there is nothing to
        show) and each table's path, the current one highlighted.
    */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty);
        virtual void drawWavetablePath (juce::Graphics& g, WaterfallComponent& wc, const juce::Path& p, int tableIndex,
                                        bool isStereo, int currentTableIndex, int numTables);
    };

    /** What the data source answers on every tick: the table position (0 to 1) and the sound. */
    struct DisplayData
    {
        float position = 0.0f;
        WavetableSound::Ptr sound;
    };

    using DataSource = std::function<DisplayData()>;

    class Panel;

    WaterfallComponent (MainController* mc, WavetableSound::Ptr initialSound);
    ~WaterfallComponent() override;

    /** The source asked on every tick; without one the tick does nothing. */
    void setDataSource (DataSource newSource)                   { dataSource = std::move (newSource); }

    /** The module whose first audio file takes dropped files. */
    void setProcessor (Processor* p)                            { processor = p; }

    /** Builds one path per displayed table, stacked and fitted into the component. */
    void rebuildPaths();

    int getNumPaths() const noexcept                            { return paths.size(); }
    const juce::Path& getPath (int index) const                 { return paths.getReference (index); }
    int getCurrentIndex() const noexcept                        { return currentIndex; }
    WavetableSound* getSound() const noexcept                   { return sound.get(); }

    int numDisplayTables = 16;
    float margin = 5.0f;
    juce::Point<float> displacement { 4.0f, -8.0f };
    float isometricFactor = 0.5f;

    //==============================================================================
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override                                     { rebuildPaths(); }

    /** Only while enabled, and only for a file of a registered audio format. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Loads the first file, as a reference into the audio-file folder, as the synthesiser's audio file. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    DataSource dataSource;
    juce::WeakReference<Processor> processor;
    WavetableSound::Ptr sound;
    int currentIndex = -1;
    juce::AudioFormatManager formatManager;
    juce::Array<juce::Path> paths;
    LookAndFeelMethods defaultMethods;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaterfallComponent)
};

//==============================================================================
/** The panel type "WavetableWaterfall": the waterfall of a wavetable synthesiser's sound,
    the sound chosen by the panel's index.
*/
class WaterfallComponent::Panel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("WavetableWaterfall")

    explicit Panel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override        { return "WavetableSynth"; }
    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

    /** The position and the sound at the index of a synthesiser held weakly: 0 and no sound
        once it is gone.
    */
    static DataSource createDataSource (Processor* synth, int index);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo
