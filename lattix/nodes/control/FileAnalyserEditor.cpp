/*
 * Lays out a mode selector above the editor of the node's audio slot and keeps that split when the
 * slot editor resizes itself. The slot editor exists from construction on, while the selector is
 * bound later, when a change in the component hierarchy makes a parameter source available.
 */
#include "lattix/nodes/control/FileAnalyserEditor.h"

namespace lattix::file_analysers
{

namespace
{
// Gives null when the node or its data provider is missing, so the constructor needs no checks of
// its own.
data::pimpl::dynamic_base* audioSlotOf (mothernode* n)
{
    return n != nullptr && n->dataProvider != nullptr ? n->dataProvider->getDataSlot() : nullptr;
}
} // namespace

dynamic::editor::editor (mothernode* n, orvo::PooledUIUpdater* updater)
    : node (n),
      slotEditor (std::make_unique<SlotEditor> (audioSlotOf (n), updater))
{
    addAndMakeVisible (modeSelector);
    addAndMakeVisible (*slotEditor);
    // Comes last because it triggers resized(), which dereferences slotEditor; 28 of the 128
    // pixels go to the selector, 100 to the slot editor.
    setSize (editorWidth, editorHeight);
}

dynamic::editor::~editor()
{
    slotEditor.reset();
}

void dynamic::editor::initialise (ParameterSourceObject* source)
{
    // The hierarchy can change many times; the check keeps the selector bound to the first source
    // found.
    if (source != nullptr && ! modeSelector.isInitialised())
        modeSelector.initModes (dynamic::getModes(), source);
}

void dynamic::editor::parentHierarchyChanged()
{
    initialise (const_cast<ParameterSourceObject*> (findParameterSource()));
}

void dynamic::editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (comboHeight, b.getHeight())));
    slotEditor->setBounds (b);
}

void dynamic::editor::childBoundsChanged (juce::Component* child)
{
    // Setting the slot editor's bounds in resized() calls back here. The repeat ends once the
    // bounds no longer change, as JUCE reports only real changes.
    if (child == slotEditor.get())
        resized();
}

} // namespace lattix::file_analysers
