/*
 * Draws a node's processing state as a text report. Each tick of the interface timer asks for a
 * repaint, and paint() builds the report afresh through createReport(), so nothing is cached
 * between frames. getTextBox() gives the place for both the dark background and the text.
 */
#include "lattix/editor/SpecNodeComp.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/data_editors/LattixComboBoxLookAndFeel.h"

namespace lattix::analyse
{

SpecNode::Comp::Comp (SpecNode* n, orvo::PooledUIUpdater* updater)
    : NodeComponent (n),
      orvo::PooledUIUpdater::SimpleTimer (updater, true)
{
}

juce::AttributedString SpecNode::Comp::createReport() const
{
    juce::AttributedString s;
    const auto labelFont = orvo::LatoFonts::getBold (14.0f);
    const juce::Font valueFont ("Consolas", 14.0f, juce::Font::plain);
    const juce::Colour labelColour (0x99FFFFFF), valueColour (0xE5FFFFFF);

    auto add = [&] (const juce::String& label, const juce::String& value)
    {
        s.append (label, labelFont, labelColour);
        s.append (value, valueFont, valueColour);
    };

    // The base class holds a general node; if the cast fails, the report stays empty and paint()
    // draws just the boxes.
    auto* n = dynamic_cast<SpecNode*> (getNode());

    if (n == nullptr)
        return s;

    const auto specs = n->getSpecs();
    auto* poly = specs.voiceIndex;
    // voiceIndex may be null, so the pointer is tested before isEnabled(), and the voice count
    // below relies on this flag.
    const auto polyphonic = poly != nullptr && poly->isEnabled();

    add ("Channel Amount: ", juce::String (specs.numChannels) + "\n");
    add ("Samplerate: ", juce::String (juce::roundToInt (specs.sampleRate)) + " | ");
    add ("Block Size: ", juce::String (specs.blockSize) + "\n");
    add ("MIDI: ", n->isMidiContextValid() ? "true | " : "false |");
    add ("Polyphony: ", polyphonic ? "true\n" : "false\n");

    if (polyphonic)
        if (auto* counter = poly->getVoiceResetter())
            add ("NumActiveVoices: ", juce::String (counter->getNumActiveVoices()) + "\n");

    juce::StringArray values;

    // The peaks stop at maxChannels even if the specs name more channels; with none the list is
    // empty.
    for (int i = 0; i < juce::jmin (specs.numChannels, maxChannels); ++i)
        values.add (juce::String ((double) n->getPeak (i)));

    add ("Values: ", "[ " + values.joinIntoString (", ") + " ]\n");
    return s;
}

juce::Rectangle<int> SpecNode::Comp::getTextBox() const
{
    // The jmax calls keep the size from going negative: a width of 15 gives 0, not -5.
    return { 10, headerHeight + 10, juce::jmax (0, getWidth() - 20), juce::jmax (0, getHeight() - headerHeight - 20) };
}

void SpecNode::Comp::paint (juce::Graphics& g)
{
    // the box, the body shadow and the outline
    NodeComponent::paint (g);

    auto body = getLocalBounds().withTrimmedTop (headerHeight).toFloat();
    g.setColour (juce::Colour (0x69181818));
    g.drawRect (body.withTrimmedLeft (2.0f).withTrimmedRight (2.0f).withTrimmedBottom (2.0f).withTrimmedTop (1.0f), 1.0f);

    const auto box = getTextBox().toFloat();
    orvo::LattixComboBoxLookAndFeel::drawDarkBackground (g, box, false);
    createReport().draw (g, box.reduced (10.0f));
}

} // namespace lattix::analyse
