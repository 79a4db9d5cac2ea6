#pragma once

#include "engine/main_controller/ControlledObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo
{

class GlobalModulatorContainer;
class Processor;

/** The entries that a global modulator container adds to the right-click menu of a slider
    whose target the modulation matrix can drive: assign any of its modulators to the target,
    remove an existing connection, or run an edit item that the interface script registered.

    Every change is an edit of the container's matrix connection tree (under the controller's
    undo manager) or a message through its edit broadcaster; audio state is never touched.
    Message thread only.
*/
class GlobalContainerMatrixModulationPopupData  : public juce::ReferenceCountedObject,
                                                  public ControlledObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GlobalContainerMatrixModulationPopupData>;

    /** The first result id of each kind of item; a slider keeps its own items below 9000. */
    enum ResultIds
    {
        firstReservedId = 9000,
        firstAssignId = 10000,
        firstRemoveId = 11000,
        firstEditItemId = 12000
    };

    /** For the parameter of a processor: its parameter id is the target. */
    GlobalContainerMatrixModulationPopupData (GlobalModulatorContainer& container, const Processor& p, int parameterIndex);

    /** For a matrix target id (a matrix modulator's or a script control's). */
    GlobalContainerMatrixModulationPopupData (GlobalModulatorContainer& container, const juce::String& targetId);

    ~GlobalContainerMatrixModulationPopupData() override;

    //==============================================================================
    /** Appends, after the slider's own items: a header "Modulation for " and the target, an
        "Assign" sub-menu of the sources not yet connected to the target (disabled without
        sources), a "Remove " item for each connected source and the script's edit items (with
        a separator before them when there are two or more).
    */
    void addToPopupMenu (juce::PopupMenu& m);

    /** Carries out a chosen item; true when the id was one of these (9000 and above), so that
        the slider skips its own handling. Removal ids refer to the last menu built.

        updateHoverPopup is the slider's hover popup, when it has one: assigning a source
        closes an unpinned popup and shows it again, removing one only closes it.
    */
    bool handlePopupMenuResult (int result, const std::function<void (bool show)>& updateHoverPopup = {});

    const juce::String& getTargetId() const noexcept              { return targetId; }
    const juce::StringArray& getSourceNames() const noexcept      { return sourceNames; }

private:
    bool isConnected (int sourceIndex) const;

    juce::String targetId;
    juce::WeakReference<Processor> container;
    juce::ValueTree matrixData;
    juce::StringArray sourceNames;
    juce::StringArray removableSources;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalContainerMatrixModulationPopupData)
};

} // namespace orvo
