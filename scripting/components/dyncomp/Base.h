#pragma once

#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "scripting/components/dyncomp/Data.h"
#include "ui/css/StyleSheet.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::dyncomp
{

/** An on-screen component bound to one node of a Data component tree.

    It keeps itself equal to its node: place and size, visibility, enabled state, CSS classes
    and inline style, colours and style sheet variables, its value in "Values" and its children
    (each child node becomes a child component through the data's Factory). Everything is
    delivered asynchronously on the message thread; until the first deliveries arrive a new
    component is invisible, unplaced and childless. Widgets that show one inner widget are
    wrappers: styling, colours, children and repaints then go to that first child.
*/
class Base  : public juce::Component,
              public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Base>;
    using List = juce::ReferenceCountedArray<Base>;

    /** The engine's component colour ids that the four colour properties set. */
    enum ColourIds
    {
        bgColourId = (int) 0xff123535u,
        itemColourId = (int) 0xff123533u,
        itemColour2Id = (int) 0xff123534u,
        textColourId = (int) 0xff123536u
    };

    Base (Data::Ptr d, const juce::ValueTree& node);
    ~Base() override;

    //==============================================================================
    /** Shows a new value. */
    virtual void updateFromData (const juce::var& newValue) = 0;

    /** Creates the component of an added child node, or drops the one of a removed node. */
    virtual void onChildDataChange (juce::ValueTree childNode, bool wasAdded);

    /** Places this component from its node through the nearest Base above. */
    virtual void updatePosition (const juce::Identifier& id, const juce::var& newValue);

    virtual void addOrRemoveChild (Ptr child, bool shouldAdd);
    virtual void setChildBounds (Ptr child, juce::Rectangle<int> bounds);
    virtual void setChildVisible (Ptr child, bool shouldBeVisible);

    /** True when the visible widget is this component's first child. */
    virtual bool isWrapper() const = 0;

    /** Acts on a refresh message for this component's node; with recursive, passes it on. */
    virtual void onRefresh (Data::RefreshType type, bool recursive);

    /** Sets the four colour properties (or their defaults) on the styled component. */
    virtual void updateColours();

    //==============================================================================
    /** Values[id] when "Values" has it, else the node's "defaultValue". */
    juce::var getCurrentValue() const;

    /** Called at the end of a wrapped widget's constructor: marks this component as an
        invisible parent and moves the CSS identity, classes and inline style to the widget.
    */
    void initialiseWrapperCSS();

    /** The component that is styled: the wrapped widget, or this one. */
    juce::Component* getStyleTarget();

    Data::Ptr getData() const noexcept                      { return data; }
    const juce::ValueTree& getValueTree() const noexcept    { return dataTree; }
    juce::String getNodeId() const                          { return dataTree.getProperty ("id").toString(); }

    int getNumChildBases() const noexcept                   { return children.size(); }
    Base* getChildBase (int index) const noexcept           { return children[index].get(); }

    /** The child component of this node, or null. */
    Base* getChildForNode (const juce::ValueTree& childNode) const;

    /** The style sheet fetched for this component; null until a CSS root above has one. */
    simple_css::StyleSheet::Ptr getStyleSheet() const noexcept   { return css; }

    /** The nearest Base among the parents, or null. */
    Base* findParentBase() const;

    /** "#" and the ARGB value in hexadecimal: the colour as style sheet variables hold it. */
    static juce::String toCSSColour (const juce::var& value);

protected:
    void updateBasicProperties (const juce::Identifier& id, const juce::var& newValue);

    /** Refetches the style sheet (unless one is held and force is false) and writes the
        style variables into it.
    */
    void updateStyleSheet (bool force);

    Data::Ptr data;
    juce::ValueTree dataTree;
    juce::ValueTree values;
    simple_css::StyleSheet::Ptr css;
    List children;

private:
    valuetree::PropertyListener basicPropertyListener;
    valuetree::PropertyListener positionListener;
    valuetree::ChildListener childListener;
    valuetree::PropertyListener styleVariableListener;
    valuetree::PropertyListener valueListener;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Base)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Base)
};

} // namespace orvo::dyncomp
