/*
 * Ties one node of a data tree to a component. Listeners turn changes of the node into classes,
 * bounds, visibility and style sheet variables, and create or remove components as child nodes
 * come and go. Bounds and visibility are applied through the parent Base, while styling goes to
 * the style target, which for a wrapper is its first child. The current value lives in a second
 * tree under the node's id and reaches the component through updateFromData(), as do refresh
 * messages that change or reset it.
 */
#include "scripting/components/dyncomp/Base.h"

#include "scripting/api/Colours.h"
#include "scripting/components/dyncomp/Factory.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

#include <limits>

namespace orvo::dyncomp
{

namespace
{

const juce::Identifier baseIdId ("id"), baseClassId ("class"), baseElementStyleId ("elementStyle"),
                       baseEnabledId ("enabled"), baseVisibleId ("visible"), baseDefaultValueId ("defaultValue"),
                       baseInlineStyleId ("inline-style"), baseInvisibleParentId ("invisibleParent");

// The ids whose values toCSSColour() turns into text before they are written as style sheet
// variables.
bool isColourProperty (const juce::Identifier& id)
{
    return id == juce::Identifier ("bgColour") || id == juce::Identifier ("itemColour")
        || id == juce::Identifier ("itemColour2") || id == juce::Identifier ("textColour");
}

} // namespace

// The data pointer must not be null, as its value tree is read while the members are initialised.
Base::Base (Data::Ptr d, const juce::ValueTree& node)
    : data (d),
      dataTree (node),
      values (d->getValueTree())
{
    using valuetree::AsyncMode;

    basicPropertyListener.setCallback (dataTree, Data::getBasicProperties(), AsyncMode::Asynchronously,
        [this] (const juce::Identifier& id, const juce::var& v) { updateBasicProperties (id, v); });

    // updatePosition() ignores its arguments and reads all four properties from the node, so one
    // call covers a move and a resize together.
    positionListener.setCallback (dataTree, { "x", "y", "width", "height" }, AsyncMode::Coalesced,
        [this] (const juce::Identifier& id, const juce::var& v) { updatePosition (id, v); });

    childListener.setCallback (dataTree, AsyncMode::Asynchronously,
        [this] (juce::ValueTree& child, bool wasAdded) { onChildDataChange (child, wasAdded); });

    // The call is forced because updateStyleSheet() otherwise returns early once a sheet is held.
    styleVariableListener.setCallback (dataTree, Data::getStyleSheetProperties(), AsyncMode::Coalesced,
        [this] (const juce::Identifier&, const juce::var&) { updateStyleSheet (true); });

    // The listener's first delivery covers the properties the node holds; those it lacks take
    // their defaults in the same turn of the message loop, or a node without "visible" would
    // never be shown.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<Base> (this)]
    {
        if (auto* b = safeThis.getComponent())
            for (const auto& id : Data::getBasicProperties())
                if (! b->dataTree.hasProperty (id))
                    b->updateBasicProperties (id, Data::getDefaultProperty (id));
    });

    // The broadcast names its target node, and a component built on another node ignores it.
    // Descendants are reached through onRefresh() when the refresh is recursive.
    data->getRefreshBroadcaster().addListener (*this, [] (Base& b, juce::ValueTree target, Data::RefreshType t, bool recursive)
    {
        if (target == b.dataTree)
            b.onRefresh (t, recursive);
    }, false);

    // An empty text is no valid identifier, so a node without an id gets no value listener and
    // getCurrentValue() uses its default.
    if (const auto id = getNodeId(); id.isNotEmpty())
    {
        valueListener.setCallback (values, { juce::Identifier (id) }, AsyncMode::Asynchronously,
            [this] (const juce::Identifier&, const juce::var&) { updateFromData (getCurrentValue()); });
    }
}

Base::~Base()
{
    // The order matters: the broadcaster is reached through data, so this comes first and data is
    // let go last. The listeners' callbacks capture this and are reset before the trees are
    // released.
    data->getRefreshBroadcaster().removeListener (this);
    masterReference.clear();
    children.clear();

    basicPropertyListener.reset();
    positionListener.reset();
    childListener.reset();
    styleVariableListener.reset();
    valueListener.reset();

    css = nullptr;
    dataTree = {};
    values = {};
    data = nullptr;
}

//==============================================================================
juce::var Base::getCurrentValue() const
{
    // A stored value wins over the default. With the id "Knob1" and 0.5 stored under it the result
    // is 0.5; before anything is stored it is the node's defaultValue, or void if the node has
    // none.
    if (const auto id = getNodeId(); id.isNotEmpty() && values.hasProperty (juce::Identifier (id)))
        return values.getProperty (juce::Identifier (id));

    return dataTree.getProperty (baseDefaultValueId);
}

juce::Component* Base::getStyleTarget()
{
    // A wrapper without a child yet is its own target, so styles applied that early land on the
    // wrapper.
    if (isWrapper() && getNumChildComponents() > 0)
        return getChildComponent (0);

    return this;
}

Base* Base::findParentBase() const
{
    return findParentComponentOfClass<Base>();
}

Base* Base::getChildForNode (const juce::ValueTree& childNode) const
{
    // Two ValueTrees are equal when they refer to the same node, so siblings with equal properties
    // are not confused.
    for (auto* c : children)
        if (c->getValueTree() == childNode)
            return c;

    return nullptr;
}

juce::String Base::toCSSColour (const juce::var& value)
{
    // Eight hex digits in ARGB order. toHexString() drops leading zeros, so 0x00ff0000 comes out
    // as "ff0000" and is padded to give #00ff0000.
    return "#" + juce::String::toHexString ((int) ScriptingApi::Colours::toColour (value).getARGB()).paddedLeft ('0', 8);
}

//==============================================================================
void Base::updateBasicProperties (const juce::Identifier& id, const juce::var& newValue)
{
    auto* target = getStyleTarget();

    if (id == baseClassId)
    {
        // The words are joined with the selectors the target already carries, so writing them back
        // does not drop those set elsewhere.
        auto words = juce::StringArray::fromTokens (Data::toText (newValue), " ", "");

        for (const auto& s : simple_css::ComponentStyleProperties::getClassSelectorsForComponent (*target))
            words.add (s.toString());

        words.removeEmptyStrings();
        words.removeDuplicates (false);
        simple_css::ComponentStyleProperties::writeSelectorsToProperties (*target, words);
        simple_css::ComponentStyleProperties::invalidateCache (*target);
    }
    else if (id == baseElementStyleId)
    {
        target->getProperties().set (baseInlineStyleId, Data::toText (newValue));
        simple_css::ComponentStyleProperties::invalidateCache (*target);
    }
    else if (isColourProperty (id))
    {
        // Without a CSS root above, or a sheet for the target, the colour is passed over here;
        // updateStyleSheet() reads the node's colours again when it runs.
        if (auto* root = simple_css::CSSRootComponent::findInParents (this))
        {
            if (auto sheet = root->css.getForComponent (target))
            {
                sheet->setPropertyVariable (id, toCSSColour (newValue));
                repaint();
            }
        }
    }
    else if (id == baseEnabledId)
    {
        setEnabled ((bool) newValue);
    }
    else if (id == baseVisibleId)
    {
        // The parent's setChildVisible() applies the change; a component with no Base above it
        // shows or hides itself.
        if (auto* parent = findParentBase())
            parent->setChildVisible (this, (bool) newValue);
        else
            setVisible ((bool) newValue);
    }
}

void Base::onChildDataChange (juce::ValueTree childNode, bool wasAdded)
{
    if (wasAdded)
    {
        Ptr c (data->createComponent (childNode));

        // A node for which no component is created adds nothing, and its later removal finds no
        // child and is passed over too.
        if (c == nullptr)
            return;

        children.add (c);
        c->setLookAndFeel (&getLookAndFeel());
        addOrRemoveChild (c, true);
        return;
    }

    if (auto* c = getChildForNode (childNode))
    {
        // This reference keeps the component alive while it leaves both its parent and the list.
        Ptr keep (c);
        addOrRemoveChild (keep, false);
        children.removeObject (c);
    }
}

void Base::updatePosition (const juce::Identifier&, const juce::var&)
{
    // The far edges must stay inside the int range too: the component computes them in int
    // arithmetic (repaints, hit tests), so a size reaching past the end is cut there.
    auto limitSize = [] (int start, int size)
    {
        // With start 100 and size 2147483647 the size becomes 2147483547, so the far edge lands on
        // the int maximum. The subtraction cannot overflow, as a negative start counts as 0.
        return (int) juce::jmin ((juce::int64) size, (juce::int64) std::numeric_limits<int>::max() - juce::jmax (0, start));
    };

    const int x = Data::toInt (dataTree.getProperty ("x", 0));
    const int y = Data::toInt (dataTree.getProperty ("y", 0));

    const juce::Rectangle<int> b (x, y, limitSize (x, Data::toInt (Data::getPropertyOrDefault (dataTree, "width"))),
                                  limitSize (y, Data::toInt (Data::getPropertyOrDefault (dataTree, "height"))));

    // With no Base above, nothing is set here and the bounds stay with the holder of this
    // component.
    if (auto* parent = findParentBase())
        parent->setChildBounds (this, b);
}

void Base::addOrRemoveChild (Ptr child, bool shouldAdd)
{
    auto* target = getStyleTarget();

    if (shouldAdd)
    {
        // addChildComponent() does not make the child visible; its "visible" property or the
        // default does that later. The position follows the insertion because updatePosition() has
        // to find the parent.
        target->addChildComponent (child.get());
        child->updatePosition ({}, {});
    }
    else
    {
        target->removeChildComponent (child.get());
    }
}

void Base::setChildBounds (Ptr child, juce::Rectangle<int> bounds)
{
    child->setBounds (bounds);
    // setBounds() calls resized() only when the size changes; this call lays out the content when
    // it stays the same as well.
    child->resized();
}

void Base::setChildVisible (Ptr child, bool shouldBeVisible)
{
    child->setVisible (shouldBeVisible);
}

void Base::onRefresh (Data::RefreshType type, bool recursive)
{
    switch (type)
    {
        case Data::RefreshType::repaint:
            getStyleTarget()->repaint();
            break;

        case Data::RefreshType::changed:
            updateFromData (getCurrentValue());
            break;

        // Focus is dropped for all components at once, so this returns without visiting the
        // children.
        case Data::RefreshType::loseFocus:
            juce::Component::unfocusAllComponents();
            return;

        case Data::RefreshType::resetValueToDefault:
            // Hands over the default even when a value is stored under the id.
            updateFromData (dataTree.getProperty (baseDefaultValueId));
            break;

        // Nothing happens for these types at this level, but a recursive refresh still goes on to
        // the children.
        case Data::RefreshType::updateValueFromProcessorConnection:
        case Data::RefreshType::numRefreshTypes:
        default:
            break;
    }

    if (recursive)
    {
        // A copy: a child's refresh may rebuild this component's children.
        auto copy = children;

        for (auto* c : copy)
            c->onRefresh (type, true);
    }
}

void Base::updateColours()
{
    auto* target = getStyleTarget();

    // The same four names as in isColourProperty(); a further colour has to be added in both
    // places.
    const std::pair<const char*, int> colours[] = { { "bgColour", bgColourId }, { "itemColour", itemColourId },
                                                    { "itemColour2", itemColour2Id }, { "textColour", textColourId } };

    for (const auto& [name, colourId] : colours)
        target->setColour (colourId, ScriptingApi::Colours::toColour (Data::getPropertyOrDefault (dataTree, name)));
}

// Needs the inner component to be in place: the id goes to the first child, and for a wrapper the
// class and inline style reach it through getStyleTarget(). A node with the id Knob1 gives the
// child "#Knob1".
void Base::initialiseWrapperCSS()
{
    getProperties().set (baseInvisibleParentId, true);

    if (auto* first = getChildComponent (0))
        first->getProperties().set (baseIdId, "#" + getNodeId());

    if (dataTree.hasProperty (baseClassId))
        updateBasicProperties (baseClassId, dataTree.getProperty (baseClassId));

    if (dataTree.hasProperty (baseElementStyleId))
        updateBasicProperties (baseElementStyleId, dataTree.getProperty (baseElementStyleId));
}

void Base::updateStyleSheet (bool force)
{
    if (css != nullptr && ! force)
        return;

    // The component colours are set before the sheet is looked up, so they are current even when
    // none is found.
    updateColours();

    if (auto* root = simple_css::CSSRootComponent::findInParents (this))
        css = root->css.getForComponent (getStyleTarget());

    if (css == nullptr)
        return;

    for (const auto& id : Data::getStyleSheetProperties())
    {
        auto v = Data::getPropertyOrDefault (dataTree, id);

        // A colour becomes text such as #ffff0000 first; other values go to toText() as they are.
        if (isColourProperty (id))
            v = toCSSColour (v);

        css->setPropertyVariable (id, Data::toText (v));
    }

    repaint();
}

} // namespace orvo::dyncomp
