/*
 * Shows a container's tiles as tabs and keeps two ordered lists in step: the container's tiles and
 * the pages of the JUCE tab component. componentAdded() and componentRemoved() carry changes of
 * the tiles over to the tabs, and moveTabAndTile() reorders both. The menu actions and closeTab()
 * rely on this, as they use one index for a tab and its tile. resized() brings tab names, close
 * buttons and the plus button up to date.
 */
#include "ui/floating_tiles/FloatingTabComponent.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/ui/ShapeButtonShadow.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/data_editors/LatoFonts.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"
#include "ui/floating_tiles/panels/EmptyComponent.h"

namespace orvo
{

namespace
{
juce::Path createTabCrossPath()
{
    juce::Path p;
    p.startNewSubPath (0.0f, 0.0f);
    p.lineTo (1.0f, 1.0f);
    p.startNewSubPath (0.0f, 1.0f);
    p.lineTo (1.0f, 0.0f);

    juce::Path stroked;
    juce::PathStrokeType (0.15f).createStrokedPath (stroked, p);
    return stroked;
}

juce::Path createPlusPath()
{
    juce::Path p;
    p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
    p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
    return p;
}

/** The panel that holds the component, searched upwards (the tab bar's colours come from it). */
FloatingTileContent* findEnclosingPanel (juce::Component* c)
{
    for (auto* p = c; p != nullptr; p = p->getParentComponent())
        if (auto* panel = dynamic_cast<FloatingTileContent*> (p))
            return panel;

    return nullptr;
}
} // namespace

//==============================================================================
FloatingTabComponent::CloseButton::CloseButton()
    : juce::ShapeButton ("Close", juce::Colours::white.withAlpha (0.2f), juce::Colours::white.withAlpha (0.8f),
                         juce::Colours::white)
{
    // The path is one unit wide, so the button must not resize itself to the shape; the shape is
    // scaled to the button instead.
    setShape (createTabCrossPath(), false, true, true);
    ShapeButtonShadow::applyTo (*this);
    addListener (this);
}

void FloatingTabComponent::CloseButton::buttonClicked (juce::Button*)
{
    // Tab and container are looked up at the click, since an index stored earlier would be
    // outdated after a move or removal.
    auto* tabButton = findParentComponentOfClass<juce::TabBarButton>();
    auto* tabs = findParentComponentOfClass<FloatingTabComponent>();

    // Closing can delete the tab together with this button, so nothing may follow the call.
    if (tabButton != nullptr && tabs != nullptr)
        tabs->closeTab (tabButton->getIndex());
}

//==============================================================================
int FloatingTabComponent::LookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // The extra 48 pixels hold the text margin and the close button: a text 60 pixels wide gives a
    // tab of 108.
    return (int) (LatoFonts::getBold (14.0f).getStringWidthFloat (button.getButtonText()) + 48.0f);
}

juce::Rectangle<int> FloatingTabComponent::LookAndFeel::getTabButtonExtraComponentBounds (const juce::TabBarButton& button,
                                                                                          juce::Rectangle<int>&,
                                                                                          juce::Component&)
{
    // On a tab 100 pixels wide the close button covers x 82 to 98.
    return { button.getWidth() - 18, 2, 16, 16 };
}

juce::Path FloatingTabComponent::LookAndFeel::getTabShape (juce::Rectangle<float> r)
{
    juce::Path p;
    // The two top corners are cut by three pixels and the bottom stays square, where the tab meets
    // the strip below.
    p.startNewSubPath (r.getX(), r.getY() + 4.0f);
    p.lineTo (r.getX() + 3.0f, r.getY() + 1.0f);
    p.lineTo (r.getRight() - 3.0f, r.getY() + 1.0f);
    p.lineTo (r.getRight(), r.getY() + 4.0f);
    p.lineTo (r.getRight(), r.getBottom());
    p.lineTo (r.getX(), r.getBottom());
    p.closeSubPath();
    return p;
}

void FloatingTabComponent::LookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool)
{
    if (isMouseOver)
    {
        g.setColour (juce::Colour (0x13ffffff));
        g.fillPath (getTabShape ({ 0.0f, 0.0f, (float) button.getWidth(), 20.0f }));
    }

    auto* panel = findEnclosingPanel (&button);
    // The colour is asked for at each paint, so a changed panel colour shows with the next
    // repaint. White serves a bar outside any panel.
    g.setColour (panel != nullptr ? panel->getPanelColour (FloatingTileContent::textColour) : juce::Colours::white);
    g.setFont (LatoFonts::getBold (14.0f));
    g.drawText (button.getButtonText(), 5, 2, button.getWidth() - 10, button.getHeight() - 4,
                juce::Justification::centredLeft, true);
}

void FloatingTabComponent::LookAndFeel::drawTabAreaBehindFrontButton (juce::TabbedButtonBar& bar, juce::Graphics& g, int, int)
{
    // With no tab selected the index is -1 and no button is found, so nothing is drawn.
    if (auto* front = bar.getTabButton (bar.getCurrentTabIndex()))
    {
        auto* panel = findEnclosingPanel (&bar);
        g.setColour (panel != nullptr ? panel->getPanelColour (FloatingTileContent::itemColour1) : juce::Colour (0xff666666));
        g.fillPath (getTabShape (front->getBounds().toFloat()));
    }
}

//==============================================================================
FloatingTabComponent::FloatingTabComponent (FloatingTile* parentTile)
    : FloatingTileContainer (parentTile),
      juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff515151));
    setDefaultPanelColour (itemColour1, juce::Colour (0xff666666));
    setDefaultPanelColour (textColour, juce::Colours::white);

    setTabBarDepth (tabBarDepth);
    setOutline (0);
    setColour (juce::TabbedComponent::outlineColourId, juce::Colours::transparentBlack);
    // The bar keeps a plain pointer to the look-and-feel, which the destructor has to clear.
    getTabbedButtonBar().setLookAndFeel (&laf);

    addButton = std::make_unique<juce::ShapeButton> ("Add Column", juce::Colours::white.withAlpha (0.7f),
                                                     juce::Colours::white, juce::Colours::white);
    addButton->setShape (createPlusPath(), false, false, true);
    ShapeButtonShadow::applyTo (*addButton);
    addButton->onClick = [this] { addTab(); };
    addAndMakeVisible (*addButton);

    addEmptyTile();
}

FloatingTabComponent::~FloatingTabComponent()
{
    // The bar belongs to the JUCE base class and is destroyed after this class's members, so it
    // must let go of the look-and-feel first.
    getTabbedButtonBar().setLookAndFeel (nullptr);
    clear();
}

//==============================================================================
juce::var FloatingTabComponent::storeToObject() const
{
    auto object = FloatingTileContainer::storeToObject();
    storeProperty (object, CurrentTab, getCurrentTabIndex(), {});
    storeProperty (object, CycleKeyPress, cycleKeyPress.toString(), {});
    return object;
}

void FloatingTabComponent::restoreFromObject (const juce::var& object)
{
    clear();
    clearTabs();

    FloatingTileContainer::restoreFromObject (object);

    // An empty name is no valid juce::Identifier, so it leaves the current key unchanged.
    if (const auto key = getPropertyWithDefault (object, CycleKeyPress); key.isString() && key.toString().isNotEmpty())
        cycleKeyPress = juce::Identifier (key.toString());

    // Tabs are never folded.
    for (int i = 0; i < getNumComponents(); ++i)
        getComponent (i)->getLayoutData().setFolded (0);

    // The selection comes last: it needs the tabs to exist, and componentAdded() selects each tab
    // it adds.
    setCurrentTabIndex (toInt (getPropertyWithDefault (object, CurrentTab)), true);
}

juce::var FloatingTabComponent::getDefaultValue (int index) const
{
    switch (index)
    {
        // In JUCE an index of -1 stands for no selected tab.
        case CurrentTab:     return -1;
        case CycleKeyPress:  return juce::String();
        default:             return FloatingTileContainer::getDefaultValue (index);
    }
}

juce::Identifier FloatingTabComponent::getDefaultPropertyId (int index) const
{
    switch (index)
    {
        case CurrentTab:     return TabPropertyIds::CurrentTab;
        case CycleKeyPress:  return TabPropertyIds::CycleKeyPress;
        default:             return FloatingTileContainer::getDefaultPropertyId (index);
    }
}

juce::Rectangle<int> FloatingTabComponent::getContainerBounds() const
{
    // A container lower than the bar is trimmed by its own height: at 10 pixels the area starts at
    // 10 and is empty.
    return getLocalBounds().withTrimmedTop (juce::jmin (tabBarDepth, getHeight()));
}

void FloatingTabComponent::refreshLayout()
{
    // During a restore the tiles may be incomplete, so the layout waits.
    if (isRestoringContent())
        return;

    FloatingTileContainer::refreshLayout();

    // JUCE doesn't call resized() when a component's size stays the same, so the visible tile is
    // told directly.
    if (auto* tile = getComponent (getCurrentTabIndex()))
        tile->resized();

    // The base version is named on purpose: it places bar and content without the name and button
    // updates of this class's resized().
    juce::TabbedComponent::resized();
}

//==============================================================================
void FloatingTabComponent::addTab()
{
    addEmptyTile();
}

void FloatingTabComponent::selectNextTab()
{
    const auto numTabs = getNumTabs();

    // The check avoids a remainder by zero. After the last tab the count starts again at 0.
    if (numTabs > 0)
        setCurrentTabIndex ((getCurrentTabIndex() + 1) % numTabs, true);
}

void FloatingTabComponent::cycleTabs (bool forward)
{
    const auto numTabs = getNumTabs();

    if (numTabs < 2)
        return;

    const auto current = getCurrentTabIndex();
    // With three tabs, forward from 2 gives 0 and back from 0 gives 2. With none selected (-1),
    // forward gives 0 and back gives 2.
    const auto next = forward ? (current + 1) % numTabs : (current <= 0 ? numTabs - 1 : current - 1);

    if (next != current)
        setCurrentTabIndex (next, true);
}

juce::String FloatingTabComponent::getTabNameFor (FloatingTile* tile)
{
    const auto name = tile != nullptr && tile->getContent() != nullptr ? tile->getContent()->getBestTitle() : juce::String();
    return name.isEmpty() ? juce::String ("Untitled") : name;
}

void FloatingTabComponent::componentAdded (FloatingTile* newComponent)
{
    // The false argument keeps the tab component from deleting the tile with its tab, and -1
    // appends the tab at the end.
    juce::TabbedComponent::addTab (newComponent->getName(), juce::Colours::transparentBlack, newComponent, false, -1);

    const auto index = getNumTabs() - 1;

    if (auto* button = getTabbedButtonBar().getTabButton (index))
        button->setExtraComponent (new CloseButton(), juce::TabBarButton::afterText);

    // The true argument includes the tile's nested children. componentRemoved() has to undo this
    // registration.
    newComponent->addMouseListener (this, true);
    setTabName (index, getTabNameFor (newComponent));
    setCurrentTabIndex (index, true);

    notifySiblingChange();
    resized();
    repaint();
}

void FloatingTabComponent::componentRemoved (FloatingTile* deletedComponent)
{
    for (int i = 0; i < getNumTabs(); ++i)
    {
        // The tab is found by its content, as only the tile is known here. Removing it shifts the
        // later indices, so the loop ends there.
        if (getTabContentComponent (i) == deletedComponent)
        {
            removeTab (i);
            break;
        }
    }

    deletedComponent->removeMouseListener (this);
    // The last remaining tab is selected; when none is left the index becomes -1, which clears the
    // selection.
    setCurrentTabIndex (getNumTabs() - 1, true);

    notifySiblingChange();
    resized();
    repaint();
}

void FloatingTabComponent::moveTabAndTile (int oldIndex, int newIndex, bool animate)
{
    if (oldIndex == newIndex)
        return;

    // Both lists have to make the same move, otherwise later actions by index would reach the
    // wrong tile.
    moveTab (oldIndex, newIndex, animate);
    moveContent (oldIndex, newIndex);
}

//==============================================================================
juce::PopupMenu FloatingTabComponent::createTabMenu (int tabIndex)
{
    juce::PopupMenu m;
    m.setLookAndFeel (&plaf);

    m.addItem (RenameTab, "Rename Tab");
    m.addSeparator();
    m.addItem (ExportTab, "Export Tab as JSON");
    m.addItem (ReplaceTab, "Replace Tab with JSON in clipboard");
    m.addItem (CloseAllTabs, "Close all tabs", getNumTabs() > 0);
    m.addItem (CloseOtherTabs, "Close other tabs", getNumTabs() > 1);
    // The item is ticked when the tab is already the first one.
    m.addItem (MoveToFront, "Move to front", getComponent (tabIndex) != nullptr, tabIndex == 0);
    m.addItem (SortTabs, "Sort tabs");
    return m;
}

// Handles the ids that createTabMenu() assigns; a result that matches none of them changes
// nothing. The tile is looked up once and may be null, so the actions that need it check first.
void FloatingTabComponent::performTabMenuAction (int tabIndex, int result)
{
    auto* tile = getComponent (tabIndex);

    switch (result)
    {
        case RenameTab:
        {
            if (tile == nullptr || tile->getContent() == nullptr)
                return;

            const auto newName = MessageWithIcon::getCustomName ("Tab", "Enter the tab name");
            tile->getContent()->setTitle (newName);
            getTabbedButtonBar().repaint();
            // resized() is what carries the new title to the tab, through getTabNameFor().
            resized();
            break;
        }
        case ExportTab:
        {
            if (tile == nullptr || tile->getContent() == nullptr)
                return;

            // The content is exported rather than the tile, in the form that ReplaceTab hands to
            // setContent().
            juce::SystemClipboard::copyTextToClipboard (juce::JSON::toString (tile->getContent()->storeToObject(), false, 8));
            break;
        }
        case ReplaceTab:
        {
            if (tile == nullptr)
                return;

            // The clipboard holds anyone's text: the guarded reader refuses nesting that
            // would overflow the stack of JUCE's recursive parser.
            const auto parsed = JsonReader::parse (juce::SystemClipboard::getTextFromClipboard());

            // Text that gives neither an object nor an array leaves the tab as it was.
            if (parsed.isObject() || parsed.isArray())
            {
                tile->setContent (parsed);
                resized();
            }

            break;
        }
        case CloseAllTabs:
        {
            // Each removal shortens the list, so the first tile is taken until none is left; a
            // counting loop would skip tiles.
            while (getNumComponents() > 0)
                removeFloatingTile (getComponent (0));

            break;
        }
        case CloseOtherTabs:
        {
            if (tile == nullptr)
                return;

            // With the kept tile at index 0, everything from index 1 on can go without tracking
            // where it moved.
            moveTabAndTile (tabIndex, 0, false);

            while (getNumComponents() > 1)
                removeFloatingTile (getComponent (1));

            break;
        }
        case MoveToFront:
        {
            if (tile == nullptr)
                return;

            moveTabAndTile (tabIndex, 0, true);
            break;
        }
        case SortTabs:
        {
            // A selection sort over the processor-connected tabs only, so that ties keep their order.
            const auto indexAt = [this] (int position) -> std::optional<int>
            {
                // Tiles without a processor connection give no value and so are passed over as
                // candidates.
                if (auto* t = getComponent (position))
                    if (auto* pc = dynamic_cast<PanelWithProcessorConnection*> (t->getContent()))
                        return pc->getCurrentIndex();

                return std::nullopt;
            };

            // Each pass moves the smallest remaining index to position i. Tabs with the indices 3,
            // none, 1 become 1, 3, none after the first pass and then stay, so tabs without a
            // connection end up behind the others.
            for (int i = 0; i < getNumComponents(); ++i)
            {
                int best = -1;
                std::optional<int> bestIndex;

                for (int j = i; j < getNumComponents(); ++j)
                {
                    const auto v = indexAt (j);

                    // The strict comparison keeps the first of several equal indices.
                    if (v.has_value() && (! bestIndex.has_value() || *v < *bestIndex))
                    {
                        best = j;
                        bestIndex = v;
                    }
                }

                // The chosen tab is moved and not swapped, so the tabs it passes keep their order
                // among themselves.
                if (best >= 0 && best != i)
                    moveTabAndTile (best, i, true);
            }

            break;
        }
        default:
            break;
    }
}

void FloatingTabComponent::closeTab (int tabIndex)
{
    auto* tile = getComponent (tabIndex);

    if (tile == nullptr)
        return;

    // An empty tile has nothing to lose and is removed without a question.
    if (tile->isEmpty())
    {
        removeFloatingTile (tile);
        return;
    }

    const auto typeName = tile->getContent() != nullptr ? tile->getContent()->getPanelTypeName() : juce::String();

    if (MessageWithIcon::showYesNoWindow ("Delete tab", "Do you want to delete the tab " + typeName))
        removeFloatingTile (tile);
}

void FloatingTabComponent::popupMenuClickOnTab (int tabIndex, const juce::String&)
{
    auto m = createTabMenu (tabIndex);
    const auto result = PopupLookAndFeel::showAtComponent (m, this, false);
    performTabMenuAction (tabIndex, result);
}

void FloatingTabComponent::currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName)
{
    juce::TabbedComponent::currentTabChanged (newCurrentTabIndex, newCurrentTabName);

    if (auto* tile = getComponent (newCurrentTabIndex))
    {
        if (auto* c = tile->getContentComponent())
        {
            // The focus waits 100 milliseconds, since the new page may not be on screen yet.
            // Another switch to a tab with content within that time replaces the target and
            // restarts the timer, so only the later one gets the focus.
            focusTimer.target = c;
            focusTimer.startTimer (100);
        }
    }
}

void FloatingTabComponent::FocusTimer::timerCallback()
{
    // JUCE timers repeat until stopped; this one is meant to fire once per switch.
    stopTimer();

    // JUCE can give the keyboard focus only to a component that is showing, and the tab may have
    // been hidden meanwhile.
    if (target != nullptr && target->isShowing())
        target->grabKeyboardFocus();
}

//==============================================================================
void FloatingTabComponent::paint (juce::Graphics& g)
{
    g.setColour (getPanelColour (bgColour));
    g.fillRect (0, 0, getWidth(), tabBarDepth);
    // The strip from y 20 to 24 has the colour of the front tab, so the two join into one shape.
    g.setColour (getPanelColour (itemColour1));
    g.fillRect (0, 20, getWidth(), 4);
}

void FloatingTabComponent::resized()
{
    auto* tile = getParentTile();

    // JUCE can call this from setTabBarDepth() in the constructor, before addButton exists. The
    // missing parent component ends the call here, ahead of any use of that button.
    if (getParentComponent() == nullptr || tile == nullptr || tile->getContent() == nullptr)
        return;

    // The base layout runs first, because the positions of the tab buttons are read further down.
    juce::TabbedComponent::resized();

    auto& bar = getTabbedButtonBar();

    // While the two lists differ in length an index may mean different tiles in each, so names and
    // buttons are left alone.
    if (getNumComponents() == getNumTabs())
    {
        // Read the names once: a copy of all names per tab made this square in the tabs.
        const auto currentNames = bar.getTabNames();

        for (int i = 0; i < getNumTabs(); ++i)
        {
            const auto name = getTabNameFor (getComponent (i));

            if (currentNames[i] != name)
                setTabName (i, name);

            // A container that isn't dynamic loses its close buttons; passing null deletes the one
            // the tab button owns.
            if (! isDynamic())
                if (auto* button = bar.getTabButton (i))
                    button->setExtraComponent (nullptr, juce::TabBarButton::afterText);
        }
    }

    addButton->setVisible (isDynamic());

    const auto offset = tile->shouldShowFoldButton() ? 16 : 0;

    // The bar makes room for the fold button. This has to follow the base layout, which puts the
    // bar back at 0.
    if (offset == 16)
        bar.setTopLeftPosition (16, 0);

    if (auto* last = bar.getTabButton (getNumTabs() - 1))
        addButton->setBounds (offset + last->getRight() + 4, 2, 16, 16);
    else
        addButton->setBounds (offset + 2, 2, 16, 16);
}

void FloatingTabComponent::mouseDown (const juce::MouseEvent& e)
{
    // The mouse's forward and back buttons (raw flags 0x100 and 0x80) step through the tabs;
    // presses on the tiles reach this listener too but only one on the tab component counts.
    if (e.eventComponent == this)
    {
        const auto flags = e.mods.getRawFlags();

        // If both flags are set, forward wins.
        if ((flags & forwardButtonFlag) != 0)
            cycleTabs (true);
        else if ((flags & backButtonFlag) != 0)
            cycleTabs (false);
    }

    juce::TabbedComponent::mouseDown (e);
}

} // namespace orvo
