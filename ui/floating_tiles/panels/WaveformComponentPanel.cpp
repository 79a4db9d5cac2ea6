#include "ui/floating_tiles/panels/WaveformComponentPanel.h"

#include <cmath>

#include "engine/modules/synths/wavetable/WavetableSynth.h"

namespace orvo
{

WaveformDisplay::WaveformDisplay (Processor* p, int displayIndex)
    : index (displayIndex)
{
    setColour (RingBufferComponentBase::bgColour, juce::Colours::transparentBlack);
    setColour (RingBufferComponentBase::fillColour, juce::Colours::white.withAlpha (0.5f));
    setColour (RingBufferComponentBase::lineColour, juce::Colours::white);

    if (auto* b = dynamic_cast<WaveformComponent::Broadcaster*> (p))
    {
        broadcaster = b;
        fetchValues();
        startTimer (pollInterval);
    }

    setBufferedToImage (true);
}

WaveformDisplay::~WaveformDisplay()
{
    stopTimer();
}

void WaveformDisplay::setBypassed (bool shouldBeBypassed)
{
    if (bypassed != shouldBeBypassed)
    {
        bypassed = shouldBeBypassed;
        rebuildPath();
    }
}

void WaveformDisplay::setTableValues (const float* newValues, int newNumValues, float newNormalizeValue)
{
    // Modules hand out their display storage, which the next caller may rewrite or
    // reallocate: a relayout draws from a copy of its own.
    numValues = newValues != nullptr ? juce::jmax (0, newNumValues) : 0;
    ownValues.assign (newValues, newValues + numValues);
    values = numValues > 0 ? ownValues.data() : nullptr;
    normalizeValue = newNormalizeValue;
}

void WaveformDisplay::fetchValues()
{
    auto* b = broadcaster.get();

    // A display index the module does not have keeps the last values.
    if (b == nullptr || index >= b->getNumWaveformDisplays())
        return;

    const float* newValues = nullptr;
    int newNumValues = 0;
    float newNormalizeValue = 1.0f;
    b->getWaveformTableValues (index, &newValues, newNumValues, newNormalizeValue);
    setTableValues (newValues, newNumValues, newNormalizeValue);
    rebuildPath();
}

void WaveformDisplay::timerCallback()
{
    if (auto* b = broadcaster.get())
        if (b->getAndClearTableChangedFlag())
            fetchValues();
}

void WaveformDisplay::refresh()
{
    if (rb == nullptr)
        return;

    const auto& readBuffer = rb->getReadBuffer();
    ringBufferValues.makeCopyOf (readBuffer);
    setTableValues (ringBufferValues.getNumChannels() > 0 ? ringBufferValues.getReadPointer (0) : nullptr,
                    ringBufferValues.getNumSamples(), 1.0f);
    rebuildPath();
}

void WaveformDisplay::rebuildPath()
{
    path.clear();

    if (bypassed)
    {
        repaint();
        return;
    }

    auto* b = broadcaster.get();

    if (b == nullptr)
        return;

    if (values != nullptr && numValues > 0)
    {
        const auto h = (float) getHeight();
        const auto centre = h * 0.5f;
        const auto w = getWidth();

        path.startNewSubPath (0.0f, centre);

        for (int i = 0; i < w; ++i)
        {
            const auto position = (double) i * (double) numValues / (double) w;
            const auto k = (int) position;
            const auto fraction = (float) (position - (double) k);
            const auto value = (1.0f - fraction) * values[k % numValues] + fraction * values[(k + 1) % numValues];
            const auto y = centre - b->getScaledValue (value) * normalizeValue * (h - 2.0f) * 0.5f;

            // A value that is no number, or one far past full scale, is drawn at the edge of
            // what a path can hold rather than where pixel coordinates overflow.
            path.lineTo ((float) i, std::isfinite (y) ? juce::jlimit (-4.0f * h, 5.0f * h, y) : centre);
        }

        path.lineTo ((float) w, centre);
    }

    repaint();
}

void WaveformDisplay::paint (juce::Graphics& g)
{
    auto& methods = getDrawingMethods();
    methods.drawAnalyserBackground (g, *this, getLocalBounds().toFloat());
    methods.drawAnalyserPath (g, *this, path);
}

//==============================================================================
WaveformComponent::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (itemColour1, juce::Colours::white);
    setDefaultPanelColour (itemColour2, juce::Colours::white.withAlpha (0.5f));
}

void WaveformComponent::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<WavetableSynth> (moduleList);
}

juce::Component* WaveformComponent::Panel::createContentComponent (int index)
{
    auto* display = new WaveformDisplay (getConnectedProcessor(), index == -1 ? 0 : index);
    display->setColour (RingBufferComponentBase::bgColour, getPanelColour (bgColour));
    display->setColour (RingBufferComponentBase::fillColour, getPanelColour (itemColour1));
    display->setColour (RingBufferComponentBase::lineColour, getPanelColour (itemColour2));
    display->setOpaque (getPanelColour (bgColour).isOpaque());
    return display;
}

} // namespace orvo
