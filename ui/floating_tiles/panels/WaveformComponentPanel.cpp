/*
 * Draws a module's waveform as a line around the middle of a component, and builds the icons of
 * the basic shapes. Values come from the module, by its listener callback or a fetch at
 * construction, or from the ring buffer in refresh(). Each route stores a copy through
 * setTableValues() and then runs rebuildPath(), which turns the copy into one path point per pixel
 * column. paint() only draws the finished path.
 */
#include "ui/floating_tiles/panels/WaveformComponentPanel.h"

#include <cmath>
#include <iterator>

#include "engine/modules/synths/wavetable/WavetableSynth.h"

namespace orvo
{

WaveformDisplay::WaveformDisplay (Processor* p, int displayIndex)
    : index (displayIndex)
{
    setColour (RingBufferComponentBase::bgColour, juce::Colours::transparentBlack);
    setColour (RingBufferComponentBase::fillColour, juce::Colours::white.withAlpha (0.5f));
    setColour (RingBufferComponentBase::lineColour, juce::Colours::white);

    // The cast gives null for a missing processor as well as for one of another type; the display
    // then registers nowhere and its path stays empty.
    if (auto* b = dynamic_cast<WaveformComponent::Broadcaster*> (p))
    {
        broadcaster = b;
        b->addWaveformListener (this);
        // Asks for the current values at once, so the waveform does not have to wait for the next
        // change in the module.
        fetchValues();
    }

    // The painted result is kept as an image until repaint() is called, so a changed path shows
    // only after such a call.
    setBufferedToImage (true);
}

WaveformDisplay::~WaveformDisplay()
{
    // The weak reference gives null when the module was deleted first, and there is then no
    // listener list left to leave.
    if (auto* b = broadcaster.get())
        b->removeWaveformListener (this);
}

void WaveformDisplay::setBypassed (bool shouldBeBypassed)
{
    if (bypassed != shouldBeBypassed)
    {
        bypassed = shouldBeBypassed;
        rebuildPath();
    }
}

// Only stores the values; the caller must run rebuildPath() afterwards to make them visible.
// newValues must not point into ownValues, which is overwritten here.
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

void WaveformDisplay::setWaveformTableValues (const float* newValues, int newNumValues, float newNormalizeValue)
{
    setTableValues (newValues, newNumValues, newNormalizeValue);
    rebuildPath();
}

void WaveformDisplay::refresh()
{
    if (rb == nullptr)
        return;

    const auto& readBuffer = rb->getReadBuffer();
    ringBufferValues.makeCopyOf (readBuffer);
    // Only the first channel is drawn. A buffer without channels passes null, which empties the
    // stored values.
    setTableValues (ringBufferValues.getNumChannels() > 0 ? ringBufferValues.getReadPointer (0) : nullptr,
                    ringBufferValues.getNumSamples(), 1.0f);
    rebuildPath();
}

void WaveformDisplay::rebuildPath()
{
    // Cleared ahead of the exits below, so neither a bypassed display nor one whose module is gone
    // keeps an old line.
    path.clear();

    if (bypassed)
    {
        repaint();
        return;
    }

    // Interpolation and scaling are decided by the module, so values without a living module
    // cannot be turned into points.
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
            // Spreads the table over the width. With 4 values on 8 pixels, column 3 is at position
            // 1.5, halfway between values 1 and 2; column 7 is at 3.5, where the modulo below
            // wraps the neighbour round to value 0.
            const auto position = (double) i * (double) numValues / (double) w;
            const auto k = (int) position;
            const auto fraction = (float) (position - (double) k);
            const auto value = b->shouldInterpolate() ? (1.0f - fraction) * values[k % numValues] + fraction * values[(k + 1) % numValues]
                                                      : values[k % numValues];
            // Positive values go up, as y grows downwards. The 2 pixels taken off leave a margin
            // of one at each edge: at height 100 a scaled value of 1 with a factor of 1 lands on y
            // = 1, and -1 on y = 99.
            const auto y = centre - b->getScaledValue (value) * normalizeValue * (h - 2.0f) * 0.5f;

            // A value that is no number, or one far past full scale, is drawn at the edge of
            // what a path can hold rather than where pixel coordinates overflow.
            path.lineTo ((float) i, std::isfinite (y) ? juce::jlimit (-4.0f * h, 5.0f * h, y) : centre);
        }

        // Ends on the centre line where the path began, so a filled waveform closes along the
        // middle.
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
    // An index of -1 selects the first display. The new component is handed to the caller, and a
    // null processor is fine because the display's constructor checks it.
    auto* display = new WaveformDisplay (getConnectedProcessor(), index == -1 ? 0 : index);
    display->setColour (RingBufferComponentBase::bgColour, getPanelColour (bgColour));
    display->setColour (RingBufferComponentBase::fillColour, getPanelColour (itemColour1));
    display->setColour (RingBufferComponentBase::lineColour, getPanelColour (itemColour2));
    // An opaque component promises to cover everything behind it, so this may be set only when the
    // background colour has full alpha.
    display->setOpaque (getPanelColour (bgColour).isOpaque());
    return display;
}

//==============================================================================
namespace
{
    // One period of each shape in a unit square, drawn as a stroked line so that the icon
    // reads at button size.
    juce::Path strokeWaveform (const juce::Path& line)
    {
        juce::Path stroked;
        juce::PathStrokeType (0.08f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (stroked, line);
        return stroked;
    }

    juce::Path createWaveformIcon (int index)
    {
        juce::Path line;

        // The case numbers are positions in getWaveformIds(), so both must change together. With y
        // pointing down, 0.1 is the top of a shape and 0.9 the bottom.
        switch (index)
        {
            case 0: // sine
            {
                constexpr int numPoints = 32;
                line.startNewSubPath (0.0f, 0.5f);

                for (int i = 1; i <= numPoints; ++i)
                {
                    const auto x = (float) i / (float) numPoints;
                    // At x = 0.25 the sine is 1 and y is 0.1; the stroke of width 0.08 then
                    // reaches up to 0.06, still inside the unit square.
                    line.lineTo (x, 0.5f - 0.4f * std::sin (x * juce::MathConstants<float>::twoPi));
                }

                break;
            }
            case 1: // triangle
                line.startNewSubPath (0.0f, 0.5f);
                line.lineTo (0.25f, 0.1f);
                line.lineTo (0.75f, 0.9f);
                line.lineTo (1.0f, 0.5f);
                break;
            case 2: // saw
                line.startNewSubPath (0.0f, 0.9f);
                line.lineTo (0.5f, 0.1f);
                line.lineTo (0.5f, 0.9f);
                line.lineTo (1.0f, 0.1f);
                break;
            case 3: // square
                line.startNewSubPath (0.0f, 0.1f);
                line.lineTo (0.5f, 0.1f);
                line.lineTo (0.5f, 0.9f);
                line.lineTo (1.0f, 0.9f);
                break;
            case 4: // noise: a fixed jagged line, the same on every call
            {
                static constexpr float heights[] = { 0.5f, 0.2f, 0.7f, 0.35f, 0.85f, 0.15f, 0.6f, 0.3f,
                                                     0.9f, 0.45f, 0.1f, 0.65f, 0.4f, 0.8f, 0.25f, 0.5f };
                constexpr int numHeights = (int) std::size (heights);
                line.startNewSubPath (0.0f, heights[0]);

                for (int i = 1; i < numHeights; ++i)
                    line.lineTo ((float) i / (float) (numHeights - 1), heights[i]);

                break;
            }
            default:
                return {};
        }

        return strokeWaveform (line);
    }
}

const juce::StringArray& WaveformComponent::WaveformFactory::getWaveformIds()
{
    static const juce::StringArray waveformIds { "sine", "triangle", "saw", "square", "noise" };
    return waveformIds;
}

juce::Path WaveformComponent::WaveformFactory::createPath (const juce::String& name)
{
    const auto& table = getWaveformIds();
    juce::Path p;

    // The loop does not stop at a match, because it also fills the id list. An unknown name leaves
    // the path empty.
    for (int i = 0; i < table.size(); ++i)
    {
        ids.addIfNotAlreadyThere (table[i]);

        if (name == table[i])
            p = createWaveformIcon (i);
    }

    return p;
}

juce::Path WaveformComponent::WaveformFactory::getPathForBasicWaveform (int waveformType)
{
    if (waveformType < 1 || waveformType > getWaveformIds().size())
        return {};

    // Types count from 1 and the ids from 0: type 3 reads position 2, "saw", which leads to case 2
    // of the icon switch.
    return createPath (getWaveformIds()[waveformType - 1]);
}

} // namespace orvo
