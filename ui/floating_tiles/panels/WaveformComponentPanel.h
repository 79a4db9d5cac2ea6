#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "engine/foundation/ui/WaveformComponent.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

#include <vector>

namespace orvo
{

/** One waveform of an oscillating module, drawn as a line through the middle of the
    component: it registers with the module, which pushes the values of its display index
    after each change, and draws through the ring-buffer display methods with colours 12
    (background), 13 (fill) and 14 (line).
*/
class WaveformDisplay  : public juce::Component,
                         public RingBufferComponentBase,
                         public WaveformComponent::Broadcaster::Display
{
public:
    /** Shows display `index` of the processor when it is a waveform broadcaster; else nothing. */
    WaveformDisplay (Processor* p, int index);
    ~WaveformDisplay() override;

    /** A bypassed display draws no waveform. */
    void setBypassed (bool shouldBeBypassed);

    /** Copies the values of the display (the module may reuse its storage afterwards). */
    void setTableValues (const float* newValues, int newNumValues, float newNormalizeValue);

    const juce::Path& getPath() const noexcept                 { return path; }

    int getWaveformDisplayIndex() const override                { return index; }
    void setWaveformTableValues (const float* newValues, int newNumValues, float newNormalizeValue) override;

    void refresh() override;
    juce::Colour getColourForAnalyserBase (int colourId) override { return findColour (colourId); }

    void paint (juce::Graphics& g) override;
    void resized() override                                     { rebuildPath(); }

private:
    void fetchValues();
    void rebuildPath();

    bool bypassed = false;
    int index = 0;
    juce::Path path;
    std::vector<float> ownValues;
    const float* values = nullptr;
    int numValues = 0;
    float normalizeValue = 1.0f;
    juce::WeakReference<WaveformComponent::Broadcaster> broadcaster;
    juce::AudioSampleBuffer ringBufferValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformDisplay)
};

//==============================================================================
/** The panel type "Waveform": the waveform of a wavetable synthesiser (or of another
    oscillating module it is connected to), display index chosen by the panel's index.
*/
class WaveformComponent::Panel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("Waveform")

    explicit Panel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override        { return "WavetableSynth"; }
    void fillModuleList (juce::StringArray& moduleList) override;
    juce::Component* createContentComponent (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

//==============================================================================
/** The icons of the basic waveform shapes, for the displays and for pages that show a
    waveform's icon. Names are compared as given; every lookup lists all five ids.
*/
class WaveformComponent::WaveformFactory  : public PathFactory
{
public:
    WaveformFactory() = default;

    juce::String getId() const override                         { return "Waveform Icons"; }
    juce::Path createPath (const juce::String& name) override;

    /** The ids in their fixed order: "sine", "triangle", "saw", "square", "noise". */
    static const juce::StringArray& getWaveformIds();

    /** The icon of a basic waveform type: 1 sine, 2 triangle, 3 saw, 4 square, 5 noise;
        any other type gives an empty path.
    */
    juce::Path getPathForBasicWaveform (int waveformType);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformFactory)
};

} // namespace orvo
