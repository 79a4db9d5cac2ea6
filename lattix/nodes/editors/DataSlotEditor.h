#pragma once

#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/complex_data/SliderPackData.h"
#include "engine/foundation/complex_data/Table.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "engine/foundation/ui/PathFactory.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/editors/DataEditorBase.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/data_editors/PopupLookAndFeel.h"

#include <atomic>
#include <memory>
#include <type_traits>

namespace orvo
{
class TableEditor;
class SliderPack;
class XYZMultiChannelAudioBufferEditor;
class FilterGraph;
class RingBufferComponentBase;
class AhdsrGraph;
}

namespace lattix::data::ui::pimpl
{

/** A new drawing component for a data object, attached to it and owned by the caller: the
    interface's editor of that data (a modulation output's plain ring buffer is drawn as a
    modulation plot); null for data without one.
*/
juce::Component* createDrawingComponent (orvo::ComplexDataUIBase* data);

/** Gives a new drawing component the node's look, the editor's updater and, for tables, the
    wheel only with Shift+Ctrl (other wheel turns scroll the graph).
*/
void prepareDrawingComponent (juce::Component& component, orvo::ComplexDataUIBase& data, orvo::PooledUIUpdater* updater);

/** The data type number of a data class: 0 Table, 1 SliderPack, 2 AudioFile, 3 Filter,
    4 DisplayBuffer.
*/
template <class DataType>
constexpr kurn::ExternalData::DataType getDataTypeOf()
{
    using T = kurn::ExternalData::DataType;

    if constexpr (std::is_base_of_v<orvo::Table, DataType>)                     return T::Table;
    else if constexpr (std::is_base_of_v<orvo::SliderPackData, DataType>)       return T::SliderPack;
    else if constexpr (std::is_base_of_v<orvo::MultiChannelAudioBuffer, DataType>) return T::AudioFile;
    else if constexpr (std::is_base_of_v<orvo::FilterDataObject, DataType>)     return T::FilterCoefficients;
    else                                                                        return T::DisplayBuffer;
}

/** The editor of a node's data slot, one instance per kind of data and drawing component: the
    drawing component of the data the slot uses, a button with the data type's icon (lit while
    the slot uses the processor's data) whose menu chooses the slot's "Index", and, in
    AddDragger instances, the drag handle of the node's modulation output. A slot on processor
    data is framed by a dashed line and labelled with its number. The drawing component is made
    again, on the message thread, each time the slot hands over another data object; the node
    colour and the graph's zoom are followed at each tick of the updater. Message thread, but
    for sourceHasChanged.
*/
template <class DynamicDataType, class DataType, class ComponentType, bool AddDragger>
class editorT  : public editor_base,
                 public juce::Button::Listener
{
public:
    static constexpr auto dataType = getDataTypeOf<DataType>();
    static constexpr int defaultWidth = 512, defaultHeight = 130;
    static constexpr int buttonColumn = 28, handleHeight = 28, handleGap = 10, topGap = 3;

    editorT (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* u)
        : editor_base (slot, u),
          slotButton (kurn::ExternalData::getDataTypeName (dataType, false).toLowerCase(), this, pathFactory),
          updater (u),
          selfReference (this)
    {
        // the icons are kept by lower-case ids; the button goes by the type's own spelling
        slotButton.setName (kurn::ExternalData::getDataTypeName (dataType, false));
        addAndMakeVisible (slotButton);

        // the watcher's source, not the slot's: that one another thread may be replacing
        if (slot != nullptr)
        {
            const juce::SpinLock::ScopedLockType sl (dataLock);
            currentlyUsedData = slot->getSourceWatcher().getCurrentSource();
        }

        rebuildEditor();

        if constexpr (AddDragger)
        {
            dragger.reset (createModulationHandle (u));
            addAndMakeVisible (*dragger);
        }

        if (auto* sized = dynamic_cast<orvo::ComponentWithDefinedSize*> (editor.get()); sized != nullptr && ! sized->getFixedBounds().isEmpty())
        {
            // the display keeps the size it asks for; the handle's row goes below it
            const auto b = sized->getFixedBounds();
            setSize (b.getWidth(), b.getHeight() + (dragger != nullptr ? handleHeight + handleGap : 0));
        }
        else
        {
            setSize (defaultWidth, defaultHeight);
        }

        // last: a change on another thread may reach the editor from here on
        joinSourceWatcher (getShownData());
    }

    ~editorT() override
    {
        // another thread's source change must not reach the members about to go
        leaveSourceWatcher();
        slotButton.removeListener (this);
        masterReference.clear();
    }

    juce::Component* getEditor() const override     { return editor.get(); }
    orvo::OrvoShapeButton& getSlotButton() override { return slotButton; }
    juce::Component* getDragger() const override    { return dragger.get(); }

    /** The slot uses another data object now (maybe on the thread that replaced it): the
        drawing component is made again on the message thread, unless the editor is gone by then.
    */
    void sourceHasChanged (orvo::ComplexDataUIBase* oldData, orvo::ComplexDataUIBase* newData) override
    {
        juce::ignoreUnused (oldData);

        {
            const juce::SpinLock::ScopedLockType sl (dataLock);
            currentlyUsedData = newData;
        }

        // one posted rebuild serves every change made before it runs
        if (rebuildPosted.exchange (true))
            return;

        auto safeThis = selfReference;
        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* e = safeThis.get())
            {
                // cleared before the data is read: a change after the read posts again
                e->rebuildPosted = false;
                e->rebuildEditor();
            }
        });
    }

    /** The data the editor was last told of (what the next rebuild shows). */
    orvo::ComplexDataUIBase* getShownData() const
    {
        const juce::SpinLock::ScopedLockType sl (dataLock);
        return currentlyUsedData.get();
    }

    /** Replaces the drawing component for the data in use; nothing without data. */
    void rebuildEditor()
    {
        auto* data = getShownData();

        if (data == nullptr)
            return;

        editor.reset (createDrawingComponent (data));

        if (editor != nullptr)
        {
            prepareDrawingComponent (*editor, *data, updater);
            addAndMakeVisible (*editor);
        }

        slotButton.setToggleStateAndUpdateIcon (getSlotIndex (getObject()) != -1);

        if (! getLocalBounds().isEmpty())
        {
            resized();
            repaint();
        }
    }

    /** The drawing component and the handle take the node's colour; a changed zoom lays the
        drawing component out again.
    */
    void timerCallback() override
    {
        if (const auto nodeColour = findNodeColour (juce::Colours::transparentBlack); ! nodeColour.isTransparent())
        {
            if (editor != nullptr)
                editor->setColour (editorColourId, nodeColour);

            if (dragger != nullptr)
                dragger->setColour (1, nodeColour);
        }

        const auto zoom = getZoomFactor();

        if (zoom != lastScaleFactor)
        {
            lastScaleFactor = zoom;

            if (editor != nullptr)
                editor->resized();
        }
    }

    void resized() override
    {
        auto b = getLocalBounds();

        if (dragger != nullptr && dragger->isVisible())
        {
            auto row = b.removeFromBottom (juce::jmin (handleHeight, b.getHeight()));
            slotButton.setBounds (row.removeFromRight (juce::jmin (buttonColumn, row.getWidth())).reduced (3));
            row.removeFromLeft (juce::jmin (buttonColumn, row.getWidth()));
            dragger->setBounds (row.reduced (2));
            b.removeFromBottom (juce::jmin (handleGap, b.getHeight()));
        }
        else
        {
            b.removeFromLeft (juce::jmin (buttonColumn, b.getWidth()));
            auto column = b.removeFromRight (juce::jmin (buttonColumn, b.getWidth()));
            slotButton.setBounds (column.removeFromBottom (juce::jmin (buttonColumn, column.getHeight())).reduced (3));
        }

        b.removeFromTop (juce::jmin (topGap, b.getHeight()));
        layOutDrawingComponent (b);
    }

    /** The slot marking: the dashed frame and "#" + slot number at the top left. */
    void paintOverChildren (juce::Graphics& g) override
    {
        paintSlotMarking (g, getObject(), editor.get(), dashedOutline, juce::Justification::topLeft);
    }

    void buttonClicked (juce::Button*) override
    {
        auto safeThis = selfReference;
        auto menu = createSlotMenu();
        menu.setLookAndFeel (&popupLaf);

        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&slotButton),
                            [safeThis] (int result)
                            {
                                if (auto* e = safeThis.get())
                                    e->handleSlotMenuResult (result);
                            });
    }

    void buttonStateChanged (juce::Button*) override {}

protected:
    /** Gives the drawing component its area and frames it. */
    void layOutDrawingComponent (juce::Rectangle<int> area)
    {
        dashedOutline.clear();

        if (editor != nullptr)
        {
            editor->setBounds (area);
            dashedOutline = createDashedOutline (editor->getBounds());
        }
    }

    kurn::ExternalData::Factory pathFactory;
    orvo::OrvoShapeButton slotButton;
    juce::Path dashedOutline;
    orvo::PooledUIUpdater* updater = nullptr;
    juce::WeakReference<orvo::ComplexDataUIBase> currentlyUsedData;
    std::unique_ptr<juce::Component> editor;
    std::unique_ptr<juce::Component> dragger;
    float lastScaleFactor = 1.0f;

private:
    orvo::PopupLookAndFeel popupLaf;

    // the thread that replaced the slot's data stores it while the message thread may read it
    mutable juce::SpinLock dataLock;
    std::atomic<bool> rebuildPosted { false };

    // made on the message thread at construction: the posted rebuilds copy it from any thread
    typename juce::WeakReference<editorT>::Master masterReference;
    friend class juce::WeakReference<editorT>;
    juce::WeakReference<editorT> selfReference;

    JUCE_DECLARE_NON_COPYABLE (editorT)
};

/** The slot editor for a slot of any type, with or without the handle of the node's output
    (owned by the caller); a table editor without a slot.
*/
editor_base* createSlotEditor (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater, bool withDragger);

} // namespace lattix::data::ui::pimpl
