/*
 * Turns the properties of a slot's first display buffer into rows with a combo box each. The
 * values are read once, in the constructor; after that data only flows from a box to the slot's
 * data tree, so later changes to the tree don't show up here.
 */
#include "lattix/nodes/editors/RingBufferPropertyEditor.h"

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/NodeBase.h"

namespace lattix::data::ui::pimpl
{

RingBufferPropertyEditor::Item::Item (RingBufferPropertyEditor& o, const juce::Identifier& propertyId, const juce::var& currentValue)
    : id (propertyId), owner (o)
{
    // Item ids start at 1 because a combo box uses 0 for no selection.
    box.addItemList (getChoices (currentValue), 1);
    // Showing the current value is no edit, so it sends no notification.
    box.setText (currentValue.toString(), juce::dontSendNotification);
    box.addListener (this);
    addAndMakeVisible (box);
}

RingBufferPropertyEditor::Item::~Item()
{
    box.removeListener (this);
}

void RingBufferPropertyEditor::Item::comboBoxChanged (juce::ComboBox* b)
{
    // The slot is held weakly and may have been deleted while this editor stayed open, so slot and
    // node are looked up at each change.
    auto* s = owner.slot.get();
    auto* node = s != nullptr ? s->getParentNode() : nullptr;

    if (node == nullptr)
        return;

    auto tree = s->getDataTree();

    // The value is stored as text, for numbers too.
    if (tree.isValid())
        tree.setProperty (id, b->getText(), node->getUndoManager());
}

void RingBufferPropertyEditor::Item::resized()
{
    // Leaves the left 100 pixels of the row free; a row 300 wide has a box of 200.
    box.setBounds (getLocalBounds().removeFromRight (juce::jmax (0, getWidth() - 100)));
}

//==============================================================================
RingBufferPropertyEditor::RingBufferPropertyEditor (data::pimpl::dynamic_base* s)
    : slot (s)
{
    auto* rb = s != nullptr ? s->getDisplayBuffer (0) : nullptr;

    if (rb != nullptr)
    {
        if (auto po = rb->getPropertyObject())
        {
            for (auto& id : po->getPropertyList())
            {
                auto* item = items.add (new Item (*this, id, po->getProperty (id)));
                addAndMakeVisible (item);
            }
        }
    }

    // Without properties the editor still keeps the height of one row; three properties give 84.
    setSize (300, juce::jmax (1, items.size()) * 28);
}

RingBufferPropertyEditor::Item* RingBufferPropertyEditor::getItem (const juce::Identifier& id) const
{
    for (auto* i : items)
        if (i->id == id)
            return i;

    return nullptr;
}

juce::StringArray RingBufferPropertyEditor::getChoices (const juce::var& currentValue)
{
    juce::StringArray choices;
    const auto text = currentValue.toString();

    if (text.isNotEmpty())
        choices.add (text);

    if (text.containsOnly ("0123456789"))
    {
        choices.addArray ({ "1", "2" });

        for (int v = 128; v <= 32768; v *= 2)
            choices.add (juce::String (v));
    }

    // Keeps the first of equal entries, so the current value stays on top: 256 gives 256, 1, 2,
    // 128, 512 and so on, 11 choices in all.
    choices.removeDuplicates (false);
    return choices;
}

void RingBufferPropertyEditor::resized()
{
    auto b = getLocalBounds();

    for (auto* i : items)
        i->setBounds (b.removeFromTop (28));
}

} // namespace lattix::data::ui::pimpl
