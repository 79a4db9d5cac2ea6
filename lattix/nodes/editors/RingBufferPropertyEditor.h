#pragma once

#include "lattix/core/data/dynamic_base.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix::data::ui::pimpl
{

/** The property editor of a display-buffer slot: one choice per property that the slot's
    ring buffer lists, written into the slot's data tree through the owning node's undo
    manager. Message thread.
*/
class RingBufferPropertyEditor  : public juce::Component
{
public:
    /** One property: its id and a combo box of choices. */
    class Item  : public juce::Component,
                  public juce::ComboBox::Listener
    {
    public:
        Item (RingBufferPropertyEditor& owner, const juce::Identifier& propertyId, const juce::var& currentValue);
        ~Item() override;

        /** Writes the chosen text under the id; nothing once the slot or its node is gone. */
        void comboBoxChanged (juce::ComboBox* box) override;

        void resized() override;

        const juce::Identifier id;
        juce::ComboBox box;

    private:
        RingBufferPropertyEditor& owner;
    };

    explicit RingBufferPropertyEditor (data::pimpl::dynamic_base* slot);

    void resized() override;

    int getNumItems() const noexcept                        { return items.size(); }
    Item* getItem (int index) const noexcept                { return items[index]; }
    Item* getItem (const juce::Identifier& id) const;

    /** The choices offered for a value: the current one and, for numbers, 1, 2 and the powers
        of two from 128 to 32768.
    */
    static juce::StringArray getChoices (const juce::var& currentValue);

private:
    juce::WeakReference<data::pimpl::dynamic_base> slot;
    juce::OwnedArray<Item> items;
};

} // namespace lattix::data::ui::pimpl
