#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/editor/LattixExtraComponent.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix::data::ui::pimpl
{

/** The base of the editors of a node's data slot: it hears when the slot's data object is
    replaced (embedded data against an external one). The slot menu, the index it writes and
    the zoom the editors follow are the same for every kind of data and live here.
*/
class editor_base  : public LattixExtraComponent<lattix::data::pimpl::dynamic_base>,
                     public orvo::ComplexDataUIBase::SourceListener
{
public:
    /** The slot menu's extra items of the filter and display-buffer slots. */
    static constexpr int editPropertiesItem = 9000, bigPopupItem = 9001;

    /** The colour id of the drawing component that takes the node's colour. */
    static constexpr int editorColourId = 0xff123532;

    editor_base (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater);
    ~editor_base() override;

    /** The drawing component of the data in use (null without data), the slot button and the
        drag handle of the node's output (null when the editor has none).
    */
    virtual juce::Component* getEditor() const = 0;
    virtual orvo::OrvoShapeButton& getSlotButton() = 0;
    virtual juce::Component* getDragger() const = 0;

    /** The slot menu: "Embedded", one item per processor object of the slot's type and one
        that adds a new one (item k stands for index k - 2, the current one ticked), plus the
        extra items of filter and display-buffer slots. Empty without a slot.
    */
    static juce::PopupMenu createSlotMenu (lattix::data::pimpl::dynamic_base* slot);
    juce::PopupMenu createSlotMenu() const      { return createSlotMenu (getObject()); }

    /** Acts on the item chosen from the slot menu (0: dismissed): "Edit Properties" opens the
        ring buffer's properties at the slot button, "Show in big popup" does nothing, any
        other item writes its index and sets the slot button to match it.
    */
    void handleSlotMenuResult (int result);

    /** Writes a slot's index undoably under the network's connection lock, after clearing
        the node's shared-buffer error; a node error the slot raises is recorded for the node.
    */
    static void writeSlotIndex (lattix::data::pimpl::dynamic_base* slot, int index);

    /** The slot's "Index": -1 while it embeds its data, or when it is gone. */
    static int getSlotIndex (const lattix::data::pimpl::dynamic_base* slot);

    /** The product of the scale factors of this editor and its ancestors. */
    float getZoomFactor() const;

    /** The dashed frame (dash 3, gap 2, one pixel) around a drawing component's bounds. */
    static juce::Path createDashedOutline (juce::Rectangle<int> area);

    /** The marking of a slot on processor data over its drawing component: the dashed frame
        filled and "#" + (Index + 1) in the corner given. Nothing without slot, at Index -1 or
        without a drawing component.
    */
    static void paintSlotMarking (juce::Graphics& g, const lattix::data::pimpl::dynamic_base* slot,
                                  const juce::Component* drawingComponent, const juce::Path& dashedOutline,
                                  juce::Justification corner);

    /** Opens the properties of the slot's ring buffer as editable JSON in a popup of the
        anchor's tile; each apply writes them into the slot's tree (undoable), from where the
        slot hands them to the buffer, and keeps the popup open.
    */
    static void showProperties (lattix::data::pimpl::dynamic_base* slot, juce::Component* anchor);

    /** The apply step of the popup for a slot: an object's properties are written into the
        slot tree as one undoable change; a value the slot did not hand to its buffer (a name the
        buffer did not list when the slot was bound) goes to the buffer's property object too. Anything else, or a
        slot without a node, changes nothing.
    */
    static void applyProperties (lattix::data::pimpl::dynamic_base& slot, const juce::var& edited);

    /** The apply step of the properties popup: an object's properties go to the buffer's
        property object one by one; anything else changes nothing.
    */
    static void applyProperties (orvo::SimpleRingBuffer::PropertyObject& properties, const juce::var& edited);

    /** The JSON object that the properties popup starts with. */
    static juce::var createPropertyObject (orvo::SimpleRingBuffer::PropertyObject& properties);

protected:
    /** Starts hearing the slot's source changes, which may come on any thread at once: a
        derived editor calls it last in its constructor, once every member it uses exists,
        with the data it was made for; a change since then reaches it as a source change.
    */
    void joinSourceWatcher (orvo::ComplexDataUIBase* shownData);

    /** Stops hearing the slot's source changes, after any call in progress on another thread
        has ended; a derived editor calls it first in its destructor, before its members go.
    */
    void leaveSourceWatcher();

private:
    JUCE_DECLARE_NON_COPYABLE (editor_base)
};

} // namespace lattix::data::ui::pimpl
