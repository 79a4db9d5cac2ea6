#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

#include <functional>

namespace orvo
{

/** Shows the recent history of a modulation signal: the connected modulator writes its
    values into the plotter's own ring buffer from the audio thread, and the plotter draws
    the buffer as a filled curve with value labels, a centre line for bipolar signals and a
    value readout under the mouse. A right click freezes it or sets its length.
*/
class Plotter  : public juce::Component,
                 public RingBufferComponentBase,
                 public juce::SettableTooltipClient
{
public:
    enum ColourIds
    {
        backgroundColour = 256,
        pathColour1 = 1,
        pathColour2 = 2,
        textColour = 3
    };

    /** The buffer length of one second in the length menu. */
    static constexpr int samplesPerSecond = 5512;

    explicit Plotter (PooledUIUpdater* updater = nullptr);
    ~Plotter() override;

    /** 0 shows values 0..1, 1 and 2 show -1..1. */
    void setMode (int newMode) noexcept                             { mode = newMode; }
    void setFont (juce::Font f)                                     { font = f; }
    void setValueConverter (std::function<juce::String (float)> f)  { valueConverter = std::move (f); }

    /** Writes the samples into the buffer. Audio thread: no allocation, no waiting beyond
        the writer count.
    */
    void addValues (const float* data, int startSample, int numSamples) noexcept;

    void setActive (bool shouldBeActive) noexcept   { active = shouldBeActive; }
    bool isActive() const noexcept                  { return active; }

    /** Runs the length menu's choice: 1024 freezes or unfreezes, n sets n seconds. */
    void applyMenuChoice (int itemId);

    /** The readout's text at a height. */
    juce::String getReadoutText (int y) const;

    juce::String getTopLabel() const;
    juce::String getBottomLabel() const;

    void refresh() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;

    std::function<void (Plotter&)> onDestroy;

private:
    PopupLookAndFeel menuLookAndFeel;
    SpinReadWriteLock writerLock;
    juce::Font font;
    juce::Path path;
    juce::Point<int> mousePosition;
    bool readoutPinned = false;
    std::function<juce::String (float)> valueConverter;
    int mode = 0;
    bool active = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Plotter)
};

} // namespace orvo
