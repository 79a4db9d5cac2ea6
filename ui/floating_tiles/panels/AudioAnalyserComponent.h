#pragma once

#include "engine/foundation/ui/FFTDisplayBase.h"
#include "engine/foundation/ui/GoniometerBase.h"
#include "engine/foundation/ui/OscilloscopeBase.h"
#include "engine/processors/base/Processor.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

namespace orvo
{

class AnalyserEffect;

/** The component side of the analyser displays: it repaints every 30 ms and answers the
    display colours from the floating-tile panel it sits in (background, item colours 1 and
    2), or from its own colour and a grey outside any panel.
*/
class AudioAnalyserComponent  : public juce::Component,
                                protected juce::Timer
{
public:
    /** The repaint interval of the displays, in milliseconds. */
    static constexpr int repaintInterval = 30;

    class Panel;

    explicit AudioAnalyserComponent (Processor* p);
    ~AudioAnalyserComponent() override;

    /** The connected module as an analyser, null when it is gone or of another kind. */
    AnalyserEffect* getAnalyser() const;

    /** Ids 12, 13 and 14 give the enclosing panel's colours 0, 2 and 3; outside a panel 12
        is this component's own colour 12 and 13 and 14 are grey; other ids the fallback.
    */
    juce::Colour getColourFor (int colourId, juce::Colour fallback) const;

private:
    void timerCallback() override                               { repaint(); }

    juce::WeakReference<Processor> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioAnalyserComponent)
};

//==============================================================================
/** The stereo picture of the analyser's signal. */
class Goniometer  : public AudioAnalyserComponent,
                    public GoniometerBase
{
public:
    explicit Goniometer (Processor* p)  : AudioAnalyserComponent (p) {}

    void paint (juce::Graphics& g) override                     { paintSpectrum (g); }
    void refresh() override                                     { repaint(); }
    juce::Colour getColourForAnalyserBase (int colourId) override;
};

/** The waveform of the analyser's signal. */
class Oscilloscope  : public AudioAnalyserComponent,
                      public OscilloscopeBase
{
public:
    explicit Oscilloscope (Processor* p)  : AudioAnalyserComponent (p) {}

    void paint (juce::Graphics& g) override                     { drawWaveform (g); }
    void refresh() override                                     { repaint(); }
    juce::Colour getColourForAnalyserBase (int colourId) override;
};

/** The spectrum of the analyser's signal. */
class FFTDisplay  : public FFTDisplayBase,
                    public AudioAnalyserComponent
{
public:
    explicit FFTDisplay (Processor* p)  : AudioAnalyserComponent (p) {}

    void paint (juce::Graphics& g) override                     { drawSpectrum (g); }
    void refresh() override                                     { repaint(); }
    juce::Colour getColourForAnalyserBase (int colourId) override;
};

//==============================================================================
/** The panel type "AudioAnalyser": a goniometer, an oscilloscope or a spectrum of an
    analyser module chosen by index, or the editor of another module's display buffer.
*/
class AudioAnalyserComponent::Panel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("AudioAnalyser")

    explicit Panel (FloatingTile* parentTile);

    juce::Identifier getProcessorTypeId() const override;
    bool hasSubIndex() const override                           { return true; }
    void fillModuleList (juce::StringArray& moduleList) override;

    /** "Goniometer", "Oscilloscope", "Spectral Analyser". */
    void fillIndexList (juce::StringArray& indexList) override;
    juce::Component* createContentComponent (int index) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo
