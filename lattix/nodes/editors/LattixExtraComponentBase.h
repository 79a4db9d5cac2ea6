#pragma once

#include "lattix/core/ParameterSourceObject.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
class PooledUIUpdater;
}

namespace lattix
{

namespace data::pimpl
{
class dynamic_base;
}

namespace parameter
{
class dynamic_list;
}

/** The base of the small editors that nodes show below their header: a curve of what the node
    does, a display of its data or a few controls. The node view that hosts one calls
    initialise() with its node, owns it and shows it.
*/
class LattixExtraComponentBase  : public juce::Component
{
public:
    /** The colour id under which the network editor stores a node's colour on its view. */
    static constexpr int nodeColourId = 0x8b3e4b;

    /** The layout kind of editors that can arrange their elements in a column. */
    static constexpr int columnLayoutKind = 2;

    ~LattixExtraComponentBase() override = default;

    /** Called once by the hosting view with the node's parameter source (null without node). */
    virtual void initialise (ParameterSourceObject* node)   { juce::ignoreUnused (node); }

    /** An area the editor asks its hosting view for besides its own bounds; none by default. */
    virtual juce::Rectangle<int> getExtraBounds() const      { return {}; }

    /** The element indexes that take the first places of the column arrangement. */
    virtual juce::Array<int> getVerticalPositionList() const    { return {}; }

    /** Sets the size for the current arrangement. */
    virtual void updateSize() {}

    /** numElements squares of side size, one centred in each equal slot along the width (or,
        in the column arrangement, the height) of the area; an empty area means the local
        bounds.
    */
    juce::Array<juce::Rectangle<float>> getPositions (int numElements, float size, juce::Rectangle<float> area) const;

    /** The element's place in the column arrangement, else the index itself. */
    int getPositionIndex (int elementIndex) const;

    /** The colour set for nodeColourId on this component or a parent, else the fallback. */
    juce::Colour findNodeColour (juce::Colour fallback) const;

    /** The colour of the control editors: the node colour, or 0xffaaaaaa while none (or a
        transparent one) is set.
    */
    juce::Colour getControlColour() const;

    /** The dark backdrop of node editors: 0xff262626 outlined in 0xff060609 at one pixel;
        rounded, its corners are half the smaller side (the outline half a pixel inside).
    */
    static void drawDarkBackground (juce::Graphics& g, juce::Rectangle<float> area, bool rounded);

    /** The nearest parent that is a parameter source, or null. */
    const ParameterSourceObject* findParameterSource() const;

    /** Makes the drag handle of a node's modulation output (owned by the caller). */
    using ModulationHandleCreator = juce::Component* (*) (orvo::PooledUIUpdater* updater);

    /** Installs the handle the network editor draws and drags from; until then editors get
        a plain component named "ModulationHandle" in its place. Message thread, set once.
    */
    static void setModulationHandleCreator (ModulationHandleCreator creator) noexcept;
    static juce::Component* createModulationHandle (orvo::PooledUIUpdater* updater);

    /** Makes the editor of a node's output list, one drag source per output (owned by the
        caller; the list may be null).
    */
    using OutputListEditorCreator = juce::Component* (*) (parameter::dynamic_list* list, orvo::PooledUIUpdater* updater);

    /** Installs the output list editor of the network editor; until then editors get a plain
        component named "OutputListEditor" in its place. Message thread, set once.
    */
    static void setOutputListEditorCreator (OutputListEditorCreator creator) noexcept;
    static juce::Component* createOutputListEditor (parameter::dynamic_list* list, orvo::PooledUIUpdater* updater);

    /** Makes the drag source of one output of a node's output list, labelled with the output's
        name (owned by the caller).
    */
    using OutputHandleCreator = juce::Component* (*) (parameter::dynamic_list* list, int outputIndex, const juce::String& label);

    /** Installs the drag source the network editor drags one output from; until then
        createOutputHandle() returns null and editors draw a named placeholder.
    */
    static void setOutputHandleCreator (OutputHandleCreator creator) noexcept;
    static juce::Component* createOutputHandle (parameter::dynamic_list* list, int outputIndex, const juce::String& label);

    /** Opens the properties popup of a data slot's display buffer next to an anchor component. */
    using RingBufferPropertiesOpener = void (*) (data::pimpl::dynamic_base* slot, juce::Component* anchor);

    /** Installs the network editor's properties popup of display buffers. Message thread, set once. */
    static void setRingBufferPropertiesOpener (RingBufferPropertiesOpener opener) noexcept;

    /** Opens the installed properties popup; false (nothing opened) until one is installed. */
    static bool openRingBufferProperties (data::pimpl::dynamic_base* slot, juce::Component* anchor);

    bool verticalLayout = false;
    int layoutKind = 0;

private:
    bool usesColumn() const noexcept        { return verticalLayout && layoutKind == columnLayoutKind; }
};

} // namespace lattix
