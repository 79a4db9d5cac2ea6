/*
 * Page elements that hold other elements, building them from the Children list of their
 * description and from childRecords added in code. On postInit a container picks the state object
 * its children share, creates them, gives them that state and initialises them, then works out
 * visibility and layout; checks on submit are passed down the same tree. The list adds a bar that
 * folds its children away, the column lays them out in a row, and the branch keeps a single child
 * chosen by a value in the state.
 */
#include "ui/multipage/elements/Container.h"

#include "ui/multipage/PropertyIds.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"

namespace orvo::multipage::factory
{

namespace
{
    using simple_css::ComponentStyleProperties;

    const char* verticalStyle = "display:flex; flex-direction: column; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;";
    const char* horizontalStyle = "display:flex; flex-direction: row; flex-wrap: nowrap;height: auto;width:100%; gap: 10px;";
}

Container::Container (Dialog& d, int width, const juce::var& description)
    : PageBase (d, width, description)
{
}

Container::~Container()
{
    // Children are destroyed while this object is still a Container and weak references to it
    // still resolve; those are cut afterwards.
    childElements.clear();
    masterReference.clear();
}

void Container::appendChild (std::unique_ptr<PageBase> element)
{
    if (element == nullptr)
        return;

    addFlexItem (*element);
    // childElements owns the element from here on, so clearing that array is what deletes the
    // children.
    childElements.add (element.release());
}

void Container::addChildFromData (int width, const juce::var& data)
{
    // An entry the factory has no record for is skipped, so childElements can be shorter than the
    // Children list.
    if (auto record = factory.create (data))
        appendChild (record->create (rootDialog, width));
}

void Container::rebuildChildren()
{
    childElements.clear();

    auto children = infoObject[PropertyId::Children];

    if (! children.isArray())
    {
        // Leaves an empty array in the description, which addChildElement and recreateChildren can
        // then read with getArray().
        if (auto* o = infoObject.getDynamicObject())
            o->setProperty (PropertyId::Children, juce::Array<juce::var>());

        return;
    }

    for (const auto& child : *children.getArray())
        addChildFromData (getWidth(), child);
}

void Container::initialiseChildren()
{
    for (auto* record : childRecords)
        appendChild (record->create (rootDialog, getWidth()));

    // A second pass, so that all siblings exist before the first postInit runs.
    for (auto* child : childElements)
        initialiseChild (*child);
}

void Container::initialiseChild (PageBase& child)
{
    // Must come before postInit, in which a nested container hands its state object on to its own
    // children.
    child.setStateObject (stateObject);

    // A value already in the state takes precedence over the description's initial value, which is
    // therefore cleared before postInit can use it.
    if (! child.getId().isNull() && stateObject.hasProperty (child.getId()))
        child.clearInitValue();

    child.postInit();
}

Dialog::PageBase* Container::insertStyledChild (std::unique_ptr<PageBase> element, int index)
{
    if (element == nullptr)
        return nullptr;

    auto* e = element.get();

    // Made after the dialog styled its page: without the root's sheets of its own it would
    // draw and lay out its children unstyled.
    addFlexItemWithSheets (*e);

    // Keeps the component order and childElements in step: inserting B at 1 into A, C gives A, B,
    // C in both. An index of -1, or one past the last element, appends.
    if (juce::isPositiveAndBelow (index, childElements.size()))
    {
        e->toBehind (childElements[index]);
        childElements.insert (index, element.release());
    }
    else
    {
        childElements.add (element.release());
    }

    return e;
}

void Container::addChildElement (const juce::var& childData, bool update)
{
    int index = -1;

    // Finds the entry by object identity, not content, so equal entries stay distinct. The data
    // must already be in the Children list to get its place; otherwise the index stays -1 and the
    // element goes to the end.
    if (auto* children = infoObject[PropertyId::Children].getArray())
        for (int i = 0; i < children->size() && index == -1; ++i)
            if (children->getReference (i).getDynamicObject() == childData.getDynamicObject())
                index = i;

    auto record = factory.create (childData);

    if (record == nullptr)
        return;

    if (auto* e = insertStyledChild (record->create (rootDialog, getWidth()), index))
        initialiseChild (*e);

    // A caller that passes false, for instance to add several children, has to refresh visibility
    // and layout itself.
    if (update)
    {
        updateChildVisibility();
        rebuildLayoutUpwards();
    }
}

void Container::recreateChildren()
{
    // One restyle of the dialog at the end instead of one per new child.
    const auto wasSuspended = rootDialog.restyleSuspended;
    rootDialog.restyleSuspended = true;

    childElements.clear();

    if (auto* children = infoObject[PropertyId::Children].getArray())
    {
        // The list was just cleared and grows by at most one per step, so i is never below its
        // size and new elements are appended in order.
        for (int i = 0; i < children->size(); ++i)
            if (auto record = factory.create (children->getReference (i)))
                if (auto* e = insertStyledChild (record->create (rootDialog, getWidth()), i))
                    initialiseChild (*e);
    }

    for (auto* record : childRecords)
        if (auto* e = insertStyledChild (record->create (rootDialog, getWidth()), -1))
            initialiseChild (*e);

    // Restores the earlier value rather than false, so a call made while restyling was already
    // suspended does not end that suspension.
    rootDialog.restyleSuspended = wasSuspended;
    updateChildVisibility();

    // New children of a folded list stay under its bar.
    if (auto* list = dynamic_cast<List*> (this))
        list->refreshFold();

    rootDialog.getBody().setCSS (rootDialog.css);
}

void Container::postInit()
{
    init();

    // Children created below inherit this object, so the switch must come first. With the ID
    // "synth", a child's "vol" is stored as synth.vol instead of at the outer level.
    if ((bool) infoObject[PropertyId::UseChildState] && ! id.isNull())
        stateObject = Dialog::getOrCreateChild (stateObject, id);

    rebuildChildren();
    initialiseChildren();
    updateChildVisibility();
}

void Container::updateChildVisibility()
{
    // Elements whose component currently sits in another parent are left out.
    for (auto* child : childElements)
        if (child->getParentComponent() == this)
            childVisibility[child] = child->getVisibility();

    rebuildLayout();
}

void Container::clearInitValue()
{
    PageBase::clearInitValue();

    // Reaches the children built so far. Those created later in postInit are tested one by one in
    // initialiseChild.
    for (auto* child : childElements)
        child->clearInitValue();
}

juce::Result Container::checkGlobalState (const juce::var& globalState)
{
    for (auto* child : childElements)
    {
        const auto result = child->check (globalState);

        // The first failure ends the check, so later siblings are not asked. Earlier ones have
        // already run, including a PersistentSettings that wrote its file.
        if (result.failed())
            return result;
    }

    return juce::Result::ok();
}

//==============================================================================
List::List (Dialog& d, int width, const juce::var& description)
    : Container (d, width, description)
{
    ComponentStyleProperties::setInlineStyle (*this, verticalStyle);

    title = description[PropertyId::Text].toString();
    foldable = (bool) description[PropertyId::Foldable];
    folded = (bool) description[PropertyId::Folded];

    if (foldable)
    {
        foldBar = std::make_unique<juce::TextButton> (title);
        foldBar->setClickingTogglesState (true);
        foldBar->setToggleState (folded, juce::dontSendNotification);
        foldBar->setWantsKeyboardFocus (false);
        ComponentStyleProperties::writeSelectorsToProperties (*foldBar, { ".fold-bar" });
        foldBar->onClick = [this] { refreshFold(); };
        // The bar is a child component but not in childElements, so rebuilding the children does
        // not delete it.
        addFlexItem (*foldBar);
    }

    setSize (width, 0);
}

juce::Array<std::pair<juce::Identifier, juce::var>> List::getDefaultProperties() const
{
    using Pair = std::pair<juce::Identifier, juce::var>;
    return { Pair { PropertyId::Text, "Title" }, Pair { PropertyId::Foldable, false }, Pair { PropertyId::Folded, false } };
}

void List::postInit()
{
    Container::postInit();

    if (foldable)
    {
        // Returns the bar to the description's setting without a click callback, which is why
        // refreshFold is called by hand. The children must exist by then, so Container::postInit
        // goes first.
        foldBar->setToggleState (folded, juce::dontSendNotification);
        refreshFold();
    }
}

void List::refreshFold()
{
    if (! foldable)
        return;

    const auto hidden = foldBar->getToggleState();

    // The bar itself is left out so that it can still be clicked to unfold. Call this after
    // updateChildVisibility, which writes to the same map and would undo the folding.
    for (auto* child : getChildren())
        if (child != foldBar.get())
            childVisibility[child] = { false, hidden, false };

    // The height is measured from a layout that knows the new visibility; the second pass then
    // arranges the children in the resized list before the parents adjust.
    rebuildLayout();
    setSize (getWidth(), (int) getAutoHeightForWidth ((float) getWidth()));
    rebuildLayout();
    rebuildLayoutUpwards();
}

//==============================================================================
Column::Column (Dialog& d, int width, const juce::var& description)
    : Container (d, width, description)
{
    ComponentStyleProperties::setInlineStyle (*this, horizontalStyle);
    setSize (width, 0);
}

juce::Array<std::pair<juce::Identifier, juce::var>> Column::getDefaultProperties() const
{
    return { { PropertyId::ID, "columnId" } };
}

//==============================================================================
Branch::Branch (Dialog& d, int width, const juce::var& description)
    : Container (d, width, description)
{
    ComponentStyleProperties::setInlineStyle (*this, verticalStyle);
    setSize (width, 0);
}

juce::Array<std::pair<juce::Identifier, juce::var>> Branch::getDefaultProperties() const
{
    return { { PropertyId::ID, "branchId" } };
}

void Branch::postInit()
{
    init();

    // Without a stored value the empty default converts to 0, which selects the first child.
    currentIndex = (int) getValueFromGlobalState ({});

    rebuildChildren();

    for (auto* record : childRecords)
        appendChild (record->create (rootDialog, getWidth()));

    if (juce::isPositiveAndBelow (currentIndex, childElements.size()))
    {
        // Taken out of the array before clear deletes the rest: with index 1 of three children, 0
        // and 2 are destroyed unused and the kept one moves to position 0. The others never run
        // postInit.
        std::unique_ptr<PageBase> kept (childElements.removeAndReturn (currentIndex));
        childElements.clear();
        auto* shown = kept.get();
        appendChild (std::move (kept));
        shown->postInit();
    }
    else
    {
        // An index outside the list, such as -1 or 3 of three, leaves the branch empty, and
        // checkGlobalState then fails.
        childElements.clear();
    }

    rebuildLayout();
}

juce::Result Branch::checkGlobalState (const juce::var& globalState)
{
    if (childElements.isEmpty())
        return juce::Result::fail ("No branch selected");

    return childElements.getFirst()->check (globalState);
}

} // namespace orvo::multipage::factory
