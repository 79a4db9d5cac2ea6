/*
 * Draws a level meter for the channels of a processor's routing matrix and connects it to the
 * panel's stored settings. The panel reads its properties, then builds a content component that
 * receives copies of them and a weak reference to the matrix. From then on each timer tick pulls
 * levels, shapes them, updates the held maxima and asks for a repaint if something visible moved;
 * painting uses just the values the last tick stored. The smoothing of the levels is set on the
 * matrix itself, while skew and peak hold happen here. The component also tells the matrix which
 * channels are on show and withdraws that when it is destroyed.
 */
#include "ui/floating_tiles/panels/MatrixPeakMeter.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"

#include <cmath>

namespace orvo
{

//==============================================================================
void MatrixPeakMeter::LookAndFeelMethods::drawMatrixPeakMeter (juce::Graphics& g, const float* values, const float* maxima,
                                                               int n, bool vertical, float s, float p, juce::Component* c)
{
    // Segment size and padding come from layout JSON: a negative padding could cancel the
    // segment size, and the segment loop below would never end.
    p = std::isfinite (p) ? juce::jmax (0.0f, p) : 0.0f;

    // Levels outside [0, 1] (or no number at all) light nothing more than a full meter.
    const auto toRange = [] (float v) { return std::isnan (v) ? 0.0f : juce::jlimit (0.0f, 1.0f, v); };

    auto area = c->getLocalBounds().toFloat().reduced (p);
    area.setSize (juce::jmax (0.0f, area.getWidth()), juce::jmax (0.0f, area.getHeight()));

    g.fillAll (c->findColour (0));

    if (n <= 0)
        return;

    // Thickness of one meter once the gaps between neighbours are taken out: for a width of 100,
    // two meters and a padding of 2, (100 - 2) / 2 = 49. L is the length along which the level
    // runs.
    const auto t = ((vertical ? area.getWidth() : area.getHeight()) - (float) (n - 1) * p) / (float) n;
    const auto L = vertical ? area.getHeight() : area.getWidth();

    juce::RectangleList<float> lit, unlit, maxList;

    for (int i = 0; i < n; ++i)
    {
        juce::Rectangle<float> r;

        if (vertical)
        {
            r = area.removeFromLeft (juce::jmin (area.getWidth(), t));
            area.removeFromLeft (juce::jmin (area.getWidth(), p));
        }
        else
        {
            r = area.removeFromTop (juce::jmin (area.getHeight(), t));
            area.removeFromTop (juce::jmin (area.getHeight(), p));
        }

        const auto v = toRange (values[i]);
        const auto m = maxima != nullptr ? toRange (maxima[i]) : 0.0f;

        // A segment size below 1 selects the continuous bar: track first, bar over it, maximum
        // mark last, so the order of the fills decides what stays visible.
        if (s < 1.0f)
        {
            g.setColour (c->findColour (1));
            g.fillRect (r);

            g.setColour (c->findColour (2));

            if (vertical)
            {
                // The bar grows from the bottom: with L = 100 and v = 0.25 it covers the lowest 25
                // pixels.
                const auto h = juce::jmin (r.getHeight(), L * v);
                g.fillRect (r.withTop (r.getBottom() - h));
            }
            else
            {
                g.fillRect (r.withWidth (juce::jmin (r.getWidth(), L * v)));
            }

            if (maxima != nullptr && m > 0.0f)
            {
                g.setColour (c->findColour (3));

                if (vertical)
                {
                    const auto y = r.getBottom() - juce::jmin (r.getHeight(), L * m);
                    g.fillRect (r.withY (y).withHeight (2.0f));
                }
                else
                {
                    const auto x = r.getX() + juce::jmin (r.getWidth(), L * m);
                    // The mark ends at the peak position and is narrowed for very small peaks, so
                    // it does not reach left of the meter: a peak 1 pixel in gives a mark 1 pixel
                    // wide.
                    const auto w = juce::jmin (x - r.getX(), 2.0f);
                    g.fillRect (juce::Rectangle<float> (x - w, r.getY(), w, r.getHeight()));
                }
            }

            continue;
        }

        // q is the step from one segment to the next, gap included. With L = 100, s = 4 and p = 1
        // there are 20 steps, so v = 0.5 lights segments 0 to 9 and m = 0.75 marks segment 15.
        // Without maxima the index is -1, which no segment has.
        const auto q = s + p;
        const auto count = L / q;
        const auto numLit = (int) std::nearbyint (count * v);
        const auto maxIndex = maxima != nullptr ? (int) std::nearbyint (count * m) : -1;

        // Each pass cuts one step off r, at least 1 pixel or whatever is left, and this is what
        // ends the loop. Segment 0 lies at the bottom or at the left.
        for (int k = 0; ! r.isEmpty(); ++k)
        {
            juce::Rectangle<float> seg;

            if (vertical)
            {
                seg = r.removeFromBottom (juce::jmin (r.getHeight(), q));
                seg.removeFromTop (juce::jmin (seg.getHeight(), p));
            }
            else
            {
                seg = r.removeFromLeft (juce::jmin (r.getWidth(), q));
                seg.removeFromRight (juce::jmin (seg.getWidth(), p));
            }

            // The last strip may be shorter than the padding and then holds no segment.
            if (seg.isEmpty())
                continue;

            (k < numLit ? lit : unlit).add (seg);

            if (k == maxIndex)
                maxList.add (seg);
        }
    }

    // Segments of all the meters are gathered first, so each colour needs one fill. The maxima
    // come last because a marked segment is also in the lit or unlit list and has to be painted
    // over.
    g.setColour (c->findColour (2));
    g.fillRectList (lit);
    g.setColour (c->findColour (1));
    g.fillRectList (unlit);
    g.setColour (c->findColour (3));
    g.fillRectList (maxList);
}

//==============================================================================
MatrixPeakMeter::InternalComp::InternalComp (MainController* mc, RoutableProcessor::MatrixData* m)
    : ControlledObject (mc),
      SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr, true),
      matrix (m)
{
}

MatrixPeakMeter::InternalComp::~InternalComp()
{
    // The empty list withdraws the shown channels from the matrix. The weak reference is null if
    // the matrix was deleted first, and then there is nothing to withdraw.
    if (matrix != nullptr)
        setChannelIndexes ({});
}

void MatrixPeakMeter::InternalComp::setChannelIndexes (const juce::Array<int>& newIndexes)
{
    if (auto* m = matrix.get())
    {
        // Old channels go off before new ones go on, so a channel in both lists ends up shown:
        // from {0, 1} to {1, 2}, channel 1 is switched off and on again.
        m->setEditorShown (channelIndexes, false);
        m->setEditorShown (newIndexes, true);
    }

    channelIndexes = newIndexes;
}

void MatrixPeakMeter::InternalComp::timerCallback()
{
    auto* m = matrix.get();

    // While the component is hidden the hold counters stand still too, so a held maximum does not
    // run out unseen.
    if (m == nullptr || ! isShowing())
        return;

    const auto a = useSourceChannels ? m->getNumSourceChannels() : m->getNumDestinationChannels();
    const auto numIndexes = channelIndexes.size();
    // The index list sets the count only if it is shorter than the channel count: 8 channels and
    // the list {2, 5} give two meters. The upper limit is the size of the member arrays indexed
    // below.
    const auto n = juce::jmin (maxChannels, (numIndexes != 0 && numIndexes < a) ? numIndexes : a);

    bool changed = n != numChannels;
    numChannels = n;

    for (int i = 0; i < n; ++i)
    {
        auto channel = i;

        // An index from the settings may exceed the current matrix: 9 on a matrix of 4 channels
        // reads channel 3. Meters past the end of the list show the channel of their own number.
        if (i < numIndexes)
            channel = juce::jlimit (0, juce::jmax (0, a - 1), channelIndexes[i]);

        // Never waits: a tick that finds a writer on the matrix reads 0.
        const auto level = channel < a ? m->getGainValue (channel, useSourceChannels) : 0.0f;
        // Skew factors below 1 raise low levels: 0.25 with a factor of 0.5 is shown as 0.5.
        auto v = std::pow (level, skewFactor);

        // A value that is no number would stick in the peaks (no difference to it ever passes
        // the threshold): an infinite one reads as full scale, NaN as silence. The skew factor
        // comes from layout JSON, so a negative one turns silence into infinity as well.
        if (! std::isfinite (v))
            v = v > 0.0f ? 1.0f : 0.0f;

        if (showMaxPeak)
        {
            // Only a strictly higher level restarts the hold. Otherwise the counter runs from 40
            // to 0, the maximum drops to 0, and the next tick takes the level of that moment as
            // the new maximum.
            if (v > maxPeaks[i])
            {
                maxPeaks[i] = v;
                holdCounters[i] = holdTicks;
                changed = true;
            }
            else if (--holdCounters[i] <= 0 && maxPeaks[i] != 0.0f)
            {
                holdCounters[i] = 0;
                maxPeaks[i] = 0.0f;
                changed = true;
            }
        }

        if (std::abs (v - peaks[i]) >= changeThreshold)
            changed = true;

        // Stored on each tick, whether or not a repaint follows, so the threshold compares with
        // the previous tick.
        peaks[i] = v;
    }

    if (changed)
    {
        ++numRepaints;
        repaint();
    }
}

void MatrixPeakMeter::InternalComp::paint (juce::Graphics& g)
{
    if (matrix == nullptr || numChannels <= 0)
        return;

    // A look-and-feel takes over the drawing by also deriving from LookAndFeelMethods; any other
    // one leaves it to the member default.
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultLookAndFeel;

    // The shape picks the direction: taller than wide is vertical, a square is drawn horizontally.
    methods->drawMatrixPeakMeter (g, peaks, showMaxPeak ? maxPeaks : nullptr, numChannels, getWidth() < getHeight(),
                                  segmentLedSize, paddingSize, this);
}

//==============================================================================
MatrixPeakMeter::MatrixPeakMeter (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff000000));
    setDefaultPanelColour (itemColour1, juce::Colour (0xff555555));
    setDefaultPanelColour (itemColour2, juce::Colour (0xff222222));
    setDefaultPanelColour (textColour, juce::Colours::white);
}

juce::Identifier MatrixPeakMeter::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case SegmentLedSize:    return "SegmentLedSize";
        case UseSourceChannels: return "UseSourceChannels";
        case ChannelIndexes:    return "ChannelIndexes";
        case UpDecayTime:       return "UpDecayTime";
        case DownDecayTime:     return "DownDecayTime";
        case SkewFactor:        return "SkewFactor";
        case PaddingSize:       return "PaddingSize";
        case ShowMaxPeak:       return "ShowMaxPeak";
        default:                break;
    }

    // Indexes below SegmentLedSize belong to the base class.
    return PanelWithProcessorConnection::getDefaultPropertyId (index);
}

// These values, not the member initialisers, are the fallback when restoreFromObject finds a
// property absent.
juce::var MatrixPeakMeter::getDefaultValue (int index) const
{
    switch (index)
    {
        case SegmentLedSize:    return 0.0;
        case UseSourceChannels: return false;
        case ChannelIndexes:    return juce::Array<juce::var>();
        case UpDecayTime:       return 0.0;
        case DownDecayTime:     return 0.0;
        case SkewFactor:        return 1.0;
        case PaddingSize:       return 1.0;
        case ShowMaxPeak:       return true;
        default:                break;
    }

    return PanelWithProcessorConnection::getDefaultValue (index);
}

juce::var MatrixPeakMeter::storeToObject() const
{
    auto obj = PanelWithProcessorConnection::storeToObject();

    storeProperty (obj, SegmentLedSize, (double) segmentLedSize, {});
    storeProperty (obj, UpDecayTime, (double) upDecayTime, {});
    storeProperty (obj, DownDecayTime, (double) downDecayTime, {});
    storeProperty (obj, UseSourceChannels, useSourceChannels, {});
    storeProperty (obj, SkewFactor, (double) skewFactor, {});
    storeProperty (obj, PaddingSize, (double) paddingSize, {});
    storeProperty (obj, ShowMaxPeak, (double) showMaxPeak, {});

    juce::Array<juce::var> list;

    for (auto i : channelIndexes)
        list.add (i);

    storeProperty (obj, ChannelIndexes, list, {});
    return obj;
}

void MatrixPeakMeter::restoreFromObject (const juce::var& object)
{
    segmentLedSize = (float) (double) getPropertyWithDefault (object, SegmentLedSize);
    upDecayTime = (float) (double) getPropertyWithDefault (object, UpDecayTime);
    downDecayTime = (float) (double) getPropertyWithDefault (object, DownDecayTime);
    skewFactor = (float) (double) getPropertyWithDefault (object, SkewFactor);
    paddingSize = (float) (double) getPropertyWithDefault (object, PaddingSize);
    showMaxPeak = (float) (double) getPropertyWithDefault (object, ShowMaxPeak);
    useSourceChannels = (bool) getPropertyWithDefault (object, UseSourceChannels);

    const auto indexes = getPropertyWithDefault (object, ChannelIndexes);

    // Anything but an array leaves the current list as it is.
    if (auto* a = indexes.getArray())
    {
        channelIndexes.clearQuick();

        for (const auto& v : *a)
            channelIndexes.add ((int) v);
    }

    // The base reconnects the processor and builds the content with the values above.
    PanelWithProcessorConnection::restoreFromObject (object);
}

void MatrixPeakMeter::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<RoutableProcessor> (moduleList);
}

float MatrixPeakMeter::decayFactor (float rate, float timeMs)
{
    // Also guards the two divisions below. A factor of 1 results when the block size is not known
    // yet.
    if (rate <= 0.0f || timeMs == 0.0f)
        return 1.0f;

    // For a rate of 100 and a time of 100 ms this is exp (-0.628), about 0.53; longer times bring
    // it closer to 1.
    const auto v = std::exp ((1000.0f / timeMs) * -6.2831855f / rate);
    return std::isnormal (v) ? v : 0.0f;
}

juce::Component* MatrixPeakMeter::createContentComponent (int)
{
    auto* routable = dynamic_cast<RoutableProcessor*> (getConnectedProcessor());

    if (routable == nullptr)
        return nullptr;

    auto& matrix = routable->getMatrix();
    auto* c = new InternalComp (getMainController(), &matrix);
    c->useSourceChannels = useSourceChannels;

    auto* p = getConnectedProcessor();
    const auto blockSize = p->getBlockSize();
    // Blocks per second, the rate at which one smoothing step per block would run: 48000 / 480 =
    // 100.
    const auto rate = blockSize > 0 ? (float) (p->getSampleRate() / blockSize) : 0.0f;

    // A negative time makes the factor larger than 1, hence the limits.
    matrix.setGainValueSmoothing (juce::jlimit (0.0f, 1.0f, decayFactor (rate, upDecayTime)),
                                  juce::jlimit (0.0f, 1.0f, decayFactor (rate, downDecayTime)));

    // The numbering crosses over here: itemColour1 is the lit colour with id 2, itemColour2 the
    // unlit one with id 1.
    c->setColour (0, getPanelColour (bgColour));
    c->setColour (1, getPanelColour (itemColour2));
    c->setColour (2, getPanelColour (itemColour1));
    c->setColour (3, getPanelColour (textColour));
    // An opaque component must fill its whole area, which a translucent background would not do.
    c->setOpaque (getPanelColour (bgColour).isOpaque());

    c->skewFactor = skewFactor;
    c->segmentLedSize = segmentLedSize;
    c->paddingSize = paddingSize;
    c->showMaxPeak = showMaxPeak != 0.0f;
    // Goes through the setter because the matrix has to be told as well.
    c->setChannelIndexes (channelIndexes);

    return c;
}

} // namespace orvo
