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
    table being played highlighted and its neighbours glowing with a falling intensity. It asks
    its data source on every tick of the interface updater for the position and the sound,
    rebuilds its paths only when the sound changes or it is resized, and repaints only when the
    played table changes; the stack behind the played table can be prerendered into an image.
    Audio files dropped on it become the connected synthesiser's audio file.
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

    /** The look of the stack, stored as a JSON object. */
    struct AlphaData
    {
        /** Reads every key with the current value as its default; "SmoothRange" only from an
            array of at least two numbers, stored sorted.
        */
        void fromJSON (const juce::var& obj);
        juce::var toJSON() const;

        /** 1 for the current path, else the smoothed nearness times neighbourGlow; 0 without glow. */
        float getGlow (int pathIndex, int currentIndex, int numPaths) const;

        float smoothMin = 0.0f, smoothMax = 1.0f;
        float neighbourGlow = 0.0f;
        float fillGain = 0.0f;
        float fillGainCenter = 0.0f;
        float decay3D = 0.9f;
        float peakGain = 1.0f;
        float activeGlowRadius = 0.0f;
        juce::Colour activeGlowColour = juce::Colours::transparentBlack;
        juce::Colour highlightColour = juce::Colours::transparentBlack;
        bool prerenderBackground = true;
        int numHighlights = 0;
    };

    /** The frame of one table's path (top, middle and bottom line), transformed with it. */
    struct PathRecord
    {
        void applyTransform (const juce::AffineTransform& t);

        juce::Line<float> top, middle, bottom;
    };

    /** The drawing of the display: the background (with its text when there is nothing to
        show, else the stack's wireframe) and each table's path, the current one highlighted.
    */
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;

        virtual void drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty);
        virtual void drawWavetablePath (juce::Graphics& g, WaterfallComponent& wc, const juce::Path& p, int tableIndex,
                                        bool isStereo, int currentTableIndex, int numTables);

        /** The glow around the played path: colour and radius come from the alpha data. */
        juce::DropShadow glow { juce::Colours::white, 10, {} };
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
    const PathRecord& getPathRecord (int index) const           { return pathRecords.getReference (index); }
    int getCurrentIndex() const noexcept                        { return currentIndex; }
    WavetableSound* getSound() const noexcept                   { return sound.get(); }

    /** The paths drawn in the last background pass, in drawing order. */
    const juce::Array<int>& getHighlightIndexes() const noexcept  { return highlightIndexes; }
    const juce::Image& getBackgroundImage() const noexcept      { return backgroundImage; }

    /** Stores and repaints when it differs. */
    void setDisplacement (juce::Point<float> newDisplacement);
    juce::Point<float> getDisplacement() const noexcept         { return displacement; }

    bool isPrerendering() const noexcept                        { return prerendering; }
    bool isHighlighted() const noexcept                         { return highlighted; }
    bool isNeighbour() const noexcept                           { return neighbour; }

    AlphaData alphaData;
    int numDisplayTables = 16;
    float margin = 5.0f;
    float isometricFactor = 0.5f;
    float gainGamma = 1.0f;
    juce::Point<float> lineThickness { 2.0f, 1.0f };
    float downsamplingFactor = 2.0f;

    //==============================================================================
    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override                                     { rebuildPaths(); }

    /** Only while enabled, and only for a file of a registered audio format. */
    bool isInterestedInFileDrag (const juce::StringArray& files) override;

    /** Loads the first file, as a reference into the audio-file folder, as the synthesiser's audio file. */
    void filesDropped (const juce::StringArray& files, int x, int y) override;

private:
    LookAndFeelMethods& getMethods();
    void drawPath (juce::Graphics& g, LookAndFeelMethods& m, int index);

    juce::Point<float> displacement { 4.0f, -8.0f };
    juce::Array<int> highlightIndexes;
    DataSource dataSource;
    juce::Image backgroundImage;
    bool prerendering = false;
    juce::WeakReference<Processor> processor;
    bool highlighted = false;
    WavetableSound::Ptr sound;
    int currentIndex = -1;
    bool stereo = false;
    bool neighbour = false;
    juce::AudioFormatManager formatManager;
    juce::Array<juce::Path> paths;
    juce::Array<PathRecord> pathRecords;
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

    enum SpecialPanelIds
    {
        Displacement = PanelWithProcessorConnection::numConnectionProperties,
        LineThickness,
        IsometricFactor,
        AlphaDataId,
        NumDisplayTables,
        DownsamplingFactor,
        GainGamma,
        Margin,
        numSpecialPanelIds
    };

    explicit Panel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override        { return "WavetableSynth"; }
    void fillModuleList (juce::StringArray& moduleList) override;
    void fillIndexList (juce::StringArray& indexList) override;
    juce::Component* createContentComponent (int index) override;

    juce::var storeToObject() const override;
    void restoreFromObject (const juce::var& object) override;
    juce::var getDefaultValue (int index) const override;
    int getNumDefaultProperties() const override                { return numSpecialPanelIds; }
    juce::Identifier getDefaultPropertyId (int index) const override;

    WaterfallComponent* getWaterfall() const;

    /** The position and the sound at the index of a synthesiser held weakly: 0 and no sound
        once it is gone.
    */
    static DataSource createDataSource (Processor* synth, int index);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo
