/*
 * Copies the logic object's last value and the node's colour into members at each tick, and paints
 * from those copies. The mode box is bound as soon as a parameter source can be found, which may
 * be some ticks after construction. The layout computes the caption and meter rectangles that
 * painting uses.
 */
#include "lattix/nodes/control/MidiLogicEditor.h"

namespace lattix::midi_logic
{

dynamic::editor::editor (dynamic* l, orvo::PooledUIUpdater* updater)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true),
      logic (l),
      dragHandle (createModulationHandle (updater))
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (*dragHandle);
    setSize (defaultWidth, defaultHeight);
}

dynamic::editor::~editor()
{
    dragHandle.reset();
}

void dynamic::editor::initialise (ParameterSourceObject* node)
{
    // A null source leaves the mode box unbound, so the tick can ask again later.
    if (node != nullptr)
        modeSelector.initModes (getModeNames(), node);
}

void dynamic::editor::timerCallback()
{
    if (! modeSelector.isInitialised())
        initialise (const_cast<ParameterSourceObject*> (findParameterSource()));

    valueColour = findNodeColour (juce::Colours::white);

    // Once the logic object is gone the meter keeps the last value it read.
    if (auto* l = logic.get())
        shownValue = l->lastValue.load();

    repaint();
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    meterBounds = b.removeFromTop (8);
    modeCaption = b.removeFromTop (18);

    auto row = b.removeFromTop (24);
    // With the default width of 256 the box gets 100 pixels, the gap 10 and the handle the
    // remaining 146.
    modeSelector.setBounds (row.removeFromLeft (juce::jmin (100, row.getWidth())));
    row.removeFromLeft (10);
    dragHandle->setBounds (row);

    // the caption row names the combo box below it on the left, the handle's value on the right
    valueCaption = modeCaption.withLeft (dragHandle->getX());
    // Narrowed last, since the value caption above is cut from the full row.
    modeCaption = modeCaption.withWidth (modeSelector.getWidth());
}

void dynamic::editor::paint (juce::Graphics& g)
{
    auto m = meterBounds.toFloat();
    g.setColour (juce::Colour (meterBackground));
    g.fillRect (m);
    g.setColour (valueColour);
    // The limit keeps the fill inside the meter: note 127 transposed up by 12 gives 139 / 127,
    // about 1.09, and is drawn as a full bar.
    g.fillRect (m.withWidth (m.getWidth() * juce::jlimit (0.0f, 1.0f, shownValue)));
    g.setColour (juce::Colour (meterOutline));
    g.drawRect (m, 1.0f);

    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.setFont (juce::Font (14.0f));
    g.drawText ("Normalised MIDI Value", valueCaption, juce::Justification::centredRight);
    g.drawText ("Mode", modeCaption, juce::Justification::centredLeft);
}

} // namespace lattix::midi_logic
