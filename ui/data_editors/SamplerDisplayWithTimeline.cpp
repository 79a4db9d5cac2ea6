/*
 * Stacks a time ruler above a waveform and, on request, lays a curve editor over that waveform.
 * setEnvelope() replaces or removes the editor and then calls resized(), which places both
 * children below the ruler. A click on the ruler opens an asynchronous menu whose result goes
 * through applyFormatChoice() to the ruler and the waveform. The time format is kept here, while
 * paint() takes the sample's length and rate from the waveform each time.
 */
#include "ui/data_editors/SamplerDisplayWithTimeline.h"

#include "engine/sampler/sampler/EnvelopeTable.h"
#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

SamplerDisplayWithTimeline::SamplerDisplayWithTimeline (ModulatorSampler* sampler)
    : waveform (std::make_unique<SamplerSoundWaveform> (sampler))
{
    // The waveform has to be the first child, because getWaveform() looks at index 0. The editor
    // is added later and so lies in front.
    addAndMakeVisible (*waveform);
}

SamplerDisplayWithTimeline::~SamplerDisplayWithTimeline()
{
    // The editor goes first: it points to envelopeLaf and has the waveform as a mouse listener.
    // Left to the member order, both would be destroyed before it.
    envelopeEditor = nullptr;
    waveform = nullptr;
}

// Asks the child list rather than the member, so it gives null once the children are gone; callers
// check for that.
SamplerSoundWaveform* SamplerDisplayWithTimeline::getWaveform() const
{
    return getNumChildComponents() > 0 ? dynamic_cast<SamplerSoundWaveform*> (getChildComponent (0)) : nullptr;
}

juce::Colour SamplerDisplayWithTimeline::getEnvelopeColour (int type)
{
    switch (type)
    {
        case 0:     return juce::Colour (0xffbe952c);
        case 1:     return juce::Colour (0xff7559a4);
        case 2:     return juce::Colour (0xff3a6666);
        default:    return juce::Colours::white;
    }
}

// Ids map to indices by subtracting the start of their range: 9 becomes envelope type 1, and 7
// lies between the ranges and is white.
juce::Colour SamplerDisplayWithTimeline::getColourForId (int id)
{
    if (id >= 3 && id <= 6)
        return AudioDisplayComponent::SampleArea::getAreaColour (id - 3);

    if (id >= 8 && id <= 10)
        return getEnvelopeColour (id - 8);

    return juce::Colours::white;
}

//==============================================================================
void SamplerDisplayWithTimeline::setEnvelope (int type, ModulatorSamplerSound* sound, bool show)
{
    // Stored before the checks, so getEnvelopeType() reports the requested type even when no
    // editor is shown.
    envelopeType = type;

    // Only types 0 to 5 reach getEnvelope(); noEnvelope and negative values end up as no table.
    auto* table = show && sound != nullptr && juce::isPositiveAndBelow (type, noEnvelope) ? sound->getEnvelope (type) : nullptr;

    if (table == nullptr)
    {
        envelopeEditor = nullptr;
        resized();
        return;
    }

    // The editor is given the table's own curve, not a copy. Assigning deletes any previous
    // editor, which leaves this component as it is destroyed.
    envelopeEditor = std::make_unique<TableEditor> (nullptr, &table->getCurve());
    addAndMakeVisible (*envelopeEditor);

    // Flat: the editor draws with its colours, over the waveform.
    envelopeEditor->setUseFlatDesign (true);
    envelopeEditor->setLookAndFeel (&envelopeLaf);

    const auto c = getEnvelopeColour (type);
    envelopeEditor->setColour (TableEditor::bgColour, juce::Colours::transparentBlack);
    envelopeEditor->setColour (TableEditor::fillColour, c.withAlpha (0.1f));
    envelopeEditor->setColour (TableEditor::lineColour, c);

    // The callback is stored in the editor, so it checks that this component still exists and
    // gives an empty text otherwise.
    juce::Component::SafePointer<SamplerDisplayWithTimeline> safeThis (this);

    envelopeEditor->valueTextFunction = [safeThis] (float x, float)
    {
        auto* w = safeThis != nullptr ? safeThis->getWaveform() : nullptr;
        return w != nullptr ? SamplerSoundWaveform::getTimeString (w->getTimeProperties(), x) : juce::String();
    };

    // The hover line and its label follow the mouse over the curve too.
    if (auto* w = getWaveform())
        envelopeEditor->addMouseListener (w, false);

    // A new editor has no size until it is laid over the waveform here.
    resized();
}

//==============================================================================
juce::PopupMenu SamplerDisplayWithTimeline::createFormatMenu() const
{
    // Item ids are the format plus 1, because a menu returns 0 when it is dismissed.
    juce::PopupMenu m;
    m.addItem (1, "Samples", true, timeProperties.format == 0);
    m.addItem (2, "Milliseconds", true, timeProperties.format == 1);
    m.addItem (3, "Seconds", true, timeProperties.format == 2);
    return m;
}

void SamplerDisplayWithTimeline::applyFormatChoice (int menuResult)
{
    if (menuResult < 1 || menuResult > 3)
        return;

    timeProperties.format = menuResult - 1;

    if (auto* w = getWaveform())
        w->setTimeFormat (timeProperties.format);

    repaint();
}

//==============================================================================
void SamplerDisplayWithTimeline::resized()
{
    auto b = getLocalBounds();
    // In a component lower than the ruler, the ruler takes the full height and the waveform is
    // left with none.
    b.removeFromTop (juce::jmin (timelineHeight, getHeight()));

    if (auto* w = getWaveform())
        w->setBounds (b);

    // One pixel more to the right and below; this component's edges clip the excess.
    if (envelopeEditor != nullptr)
        envelopeEditor->setBounds (b.withSize (b.getWidth() + 1, b.getHeight() + 1));
}

void SamplerDisplayWithTimeline::paint (juce::Graphics& g)
{
    if (auto* w = getWaveform())
    {
        // Only length and rate are copied; the format belongs to this component and must not be
        // overwritten here.
        timeProperties.sampleLength = w->getTimeProperties().sampleLength;
        timeProperties.sampleRate = w->getTimeProperties().sampleRate;
    }

    const auto width = getWidth();
    const auto rulerHeight = juce::jmin (timelineHeight, getHeight());

    if (width <= 0)
        return;

    g.setFont (LatoFonts::getRegular (13.0f));

    // At a width of 500 the marks fall at 0, 200 and 400, and the one at 200 shows the time at 0.4
    // of the length. Each label ends 5 pixels before the next mark.
    for (int x = 0; x < width; x += labelSpacing)
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawVerticalLine (x, 3.0f, (float) timelineHeight);

        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.drawText (SamplerSoundWaveform::getTimeString (timeProperties, (float) x / (float) width),
                    juce::Rectangle<int> (x + 5, 0, labelSpacing - 10, rulerHeight),
                    juce::Justification::centredLeft, true);
    }
}

void SamplerDisplayWithTimeline::mouseDown (const juce::MouseEvent& e)
{
    if (e.y >= juce::jmin (timelineHeight, getHeight()))
        return;

    juce::Component::SafePointer<SamplerDisplayWithTimeline> safeThis (this);

    // The menu returns at once and this component may be deleted while it is open, hence the safe
    // pointer in the callback.
    createFormatMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                      [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->applyFormatChoice (result);
    });
}

} // namespace orvo
