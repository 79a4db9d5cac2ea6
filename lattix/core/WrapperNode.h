#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/parameter/ParameterData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvo { class PooledUIUpdater; }

namespace lattix
{

/** The base of nodes whose DSP lives in an object they wrap: the node's parameters are
    built from the descriptions that object supplies, and a node with several outputs
    (its "SwitchTargets") connects each output to parameters of the network.
*/
class WrapperNode  : public NodeBase
{
public:
    WrapperNode (DspNetwork* n, const juce::ValueTree& d);
    ~WrapperNode() override;

    /** The descriptions of the wrapped object's parameters; none in the base. */
    virtual parameter::data::List createInternalParameterList() const     { return {}; }

    /** The wrapped object's address; none in the base. */
    virtual void* getObjectPtr()                                          { return nullptr; }

    //==============================================================================
    /** Makes the editor shown below the node's header for the address it works on, with the
        interface updater; the caller owns the component. Message thread.
    */
    using EditorCreator = std::function<juce::Component* (void* editedAddress, orvo::PooledUIUpdater* updater)>;

    /** What an editor works on: the node object (its mothernode part when it has one), or the
        node's first data slot, which the node's creator turns into `editorDataOffset`.
    */
    enum class EditorTarget { object, dataSlot };

    /** An editor registered for a factory path. */
    struct EditorEntry
    {
        EditorCreator creator;
        EditorTarget target = EditorTarget::object;
    };

    /** Finds the editor registered for a factory path (a modulation source without one of its
        own may get a default); an empty creator when there is none.
    */
    using EditorLookup = EditorEntry (*) (const juce::String& factoryPath, bool isModulationSource);

    /** Installs the registry the node creators ask (the node library's editors). Set once,
        before networks are built.
    */
    static void setEditorLookup (EditorLookup lookup) noexcept;
    static EditorEntry findEditor (const juce::String& factoryPath, bool isModulationSource = false);

    /** The editor creator, as the node's creator set it. */
    EditorCreator extraComponentFactory;

    /** The byte distance from the object address (`getEditedObjectPtr`) to what the editor
        works on: 0 for an editor of the object, the distance to the data slot for an editor of
        the slot. Set by the node's creator.
    */
    juce::int64 editorDataOffset = 0;

    /** The editor from `extraComponentFactory` for the object address plus `editorDataOffset`,
        with the interface updater of the network's processor; none without a creator or an
        object.
    */
    juce::Component* makeExtraComponent();

    /** The size of the editor shown below the header: as the shown editor last reported it,
        else measured once from a new one; empty without an editor. Message thread.
    */
    juce::Rectangle<int> getExtraComponentBounds() const;

    /** The shown editor reports its own size, which the node's box makes room for. */
    void setExtraComponentBounds (juce::Rectangle<int> editorBounds) noexcept;

    /** Forgets the size: the next question measures it again (the network editor does this
        before it lays the nodes out). Message thread.
    */
    void resetExtraComponentBounds() noexcept;

    /** The knob grid of the node's parameter count (or, while its grouped parameters show one
        page at a time, the page view), at the top-left point; with an editor at least as wide
        as the editor with its margins and taller by the editor and the gap above the knobs.
    */
    juce::Rectangle<int> getPositionInCanvas (juce::Point<int> topLeft) const override;

    /** The height of the page view's row of tab buttons. */
    static constexpr int pageTabBarHeight = 20;

    /** True when the node tree's grouped parameters show one page at a time: some parameter
        has a "Page" or "SubGroup" and "CurrentPageIndex" is set and not -1.
    */
    static bool isShowingPages (const juce::ValueTree& nodeTree);

    /** The box of a node showing pages: the header and its margin, the tab bar, and the
        tallest page (116 per titled group, 86 per untitled one); as wide as the fullest group
        in one row of 100-pixel cells plus the margins.
    */
    static juce::Rectangle<int> getPageCanvasBounds (const juce::ValueTree& parameters, juce::Point<int> topLeft);

    /** Columns of the knob grid for a parameter count. */
    static int getNumCanvasColumns (int numParameters) noexcept;

    /** The box of a node with knobs for its parameter count: 276 x 44 without parameters,
        320 x 186 for six, 420 x 186 for seven, else a grid of 100 x 76 cells plus a margin.
    */
    static juce::Rectangle<int> getDefaultCanvasBounds (int numParameters, juce::Point<int> topLeft) noexcept;

    /** The address an object editor receives: the object's mothernode part, else the object. */
    virtual void* getEditedObjectPtr()                                    { return getObjectPtr(); }

    /** The first data slot of the node, for editors that work on it; none in the base. */
    virtual void* getEditedDataSlot()                                     { return nullptr; }

    /** The source descriptor is the output index: finds or creates the connection in that
        output's "Connections" for the target parameter.
    */
    juce::var addModulationConnection (const juce::var& source, Parameter* target) override;

    /** The node tree's "ModulationTargets", created undoably when missing. */
    juce::ValueTree getModulationTargetTree();

    /** Builds one parameter per description. A "Parameters" list stored in another order than
        the descriptions is reported (error 8, with both lists) when checked; the parameters are
        still found by id and bound to their own setters.
    */
    void initParameters (const parameter::data::List& descriptions, bool checkStoredList = true);

    /** The text recorded for a stored parameter list that doesn't match the descriptions. */
    static juce::String getWrongParameterListMessage (const juce::String& nodeId, const juce::ValueTree& stored,
                                                      const parameter::data::List& descriptions);

private:
    mutable juce::Rectangle<int> extraComponentBounds;
    mutable bool extraComponentMeasured = false;

    JUCE_DECLARE_NON_COPYABLE (WrapperNode)
};

} // namespace lattix
