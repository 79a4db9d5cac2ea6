/*
 * Stacks a strip of three buttons, the node's property editor, a painted title and the network's
 * property editor. A click, or one of the keys w, s and e, ends in buttonClicked, which first
 * tells onButtonClick and then opens the matching menu from a later message. The menu's result
 * goes to handleMenuResult, which closes the viewport's modal window. As the menu runs
 * asynchronously, the popup can be deleted between these steps, so each of them checks a
 * SafePointer first.
 */
#include "lattix/editor/NodePopupEditor.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "lattix/core/DspNetwork.h"
#include "script_editor/ZoomableViewport.h"
#include "ui/data_editors/PopupLookAndFeel.h"

namespace lattix
{

// Ids are compared as they are, and an unknown one gives an empty path.
juce::Path NodePopupEditor::Factory::createPath (const juce::String& id)
{
    juce::Path p;

    if (id == "export")
    {
        p.addRectangle (0.0f, 6.0f, 10.0f, 4.0f);
        p.addTriangle (5.0f, 0.0f, 1.0f, 4.0f, 9.0f, 4.0f);
    }
    else if (id == "wrap")
    {
        p.addRectangle (0.0f, 0.0f, 10.0f, 10.0f);
        // Even-odd filling makes rings of the nested squares: the outer one is covered once and
        // filled, the middle one twice and empty, the innermost three times and filled again.
        p.setUsingNonZeroWinding (false);
        p.addRectangle (2.0f, 2.0f, 6.0f, 6.0f);
        p.addRectangle (4.0f, 4.0f, 2.0f, 2.0f);
    }
    else if (id == "surround")
    {
        p.addRectangle (0.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (8.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (4.0f, 4.0f, 2.0f, 2.0f);
    }

    return p;
}

// Static because the constructor calls it while members are still being initialised. A missing
// component, node or network gives an invalid tree instead of a crash.
juce::ValueTree NodePopupEditor::networkTreeOf (NodeComponent* nc)
{
    auto* node = nc != nullptr ? nc->getNode() : nullptr;
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    return network != nullptr ? network->getValueTree() : juce::ValueTree();
}

NodePopupEditor::NodePopupEditor (NodeComponent* nc)
    : nodeComponent (nc),
      nodeEditor (nc != nullptr ? nc->getNode() : nullptr, false,
                  nc != nullptr && nc->getNode() != nullptr ? nc->getNode()->getValueTree() : juce::ValueTree(),
                  { "Bypassed", "ID", "FactoryPath" }, true),
      networkEditor (nc != nullptr ? nc->getNode() : nullptr, false, networkTreeOf (nc), { "ID" }, false),
      exportButton ("export", this, factory),
      wrapButton ("wrap", this, factory),
      surroundButton ("surround", this, factory)
{
    addAndMakeVisible (nodeEditor);
    addAndMakeVisible (networkEditor);
    addAndMakeVisible (exportButton);
    addAndMakeVisible (wrapButton);
    addAndMakeVisible (surroundButton);

    setName ("Edit Node Properties");
    // Without keyboard focus the shortcuts in keyPressed would not arrive here.
    setWantsKeyboardFocus (true);
    // The title strip between the two editors is counted too, so that the network editor
    // keeps its whole height.
    setSize (nodeEditor.getWidth(), nodeEditor.getHeight() + networkEditor.getHeight() + 50 + titleHeight);
}

// Any name other than "export" and "wrap" returns the surround button, so a misspelt name goes
// unnoticed.
juce::Button& NodePopupEditor::getButton (const juce::String& name)
{
    if (name == "export")
        return exportButton;

    if (name == "wrap")
        return wrapButton;

    return surroundButton;
}

void NodePopupEditor::resized()
{
    auto b = getLocalBounds();
    // The 50 pixels here and titleHeight below must match the sum in the constructor; then exactly
    // the network editor's own height is left for it at the end.
    auto top = b.removeFromTop (50);
    const auto third = top.getWidth() / 3;

    // Each button is centred in its third: at a width of 300 the first one gets x = 34 to 66. The
    // casts give the list one common element type.
    for (auto* button : { (juce::Component*) &wrapButton, (juce::Component*) &surroundButton, (juce::Component*) &exportButton })
        button->setBounds (top.removeFromLeft (third).withSizeKeepingCentre (32, 32));

    nodeEditor.setBounds (b.removeFromTop (nodeEditor.getHeight()));
    // Kept for paint, which draws the title there; a change to this order moves the title with it.
    titleArea = b.removeFromTop (titleHeight).toFloat();
    networkEditor.setBounds (b);
}

void NodePopupEditor::paint (juce::Graphics& g)
{
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.drawText ("DSP Network Properties", titleArea, juce::Justification::centred);
}

bool NodePopupEditor::keyPressed (const juce::KeyPress& k)
{
    // Lower case makes the shortcuts work with shift or caps lock too.
    const auto c = juce::CharacterFunctions::toLowerCase (k.getTextCharacter());

    if (c == 'w')      { buttonClicked (&wrapButton); return true; }
    if (c == 's')      { buttonClicked (&surroundButton); return true; }
    if (c == 'e')      { buttonClicked (&exportButton); return true; }

    // Tab steps into the node editor's first child. The key counts as used even when the panel is
    // empty, so it does not travel on to a parent.
    if (k.getKeyCode() == juce::KeyPress::tabKey)
    {
        if (auto* first = nodeEditor.getPanel().getChildComponent (0))
            first->grabKeyboardFocus();

        return true;
    }

    return false;
}

namespace
{
// Ids have to start at 1, since JUCE reports 0 for a menu that was dismissed without a choice.
struct MenuEntry { int id; const char* text; };

juce::PopupMenu makeMenu (const char* header, std::initializer_list<MenuEntry> entries)
{
    juce::PopupMenu m;
    m.addSectionHeader (header);

    for (const auto& e : entries)
        m.addItem (e.id, e.text);

    return m;
}
} // namespace

// Ids are unique across the three menus (1 to 5, 9 to 18, 19 and 20), because handleMenuResult
// receives only the number and not the menu it came from. The order on screen is that of the list,
// so 16 stands before 15. An unknown name gives an empty menu.
juce::PopupMenu NodePopupEditor::createMenu (const juce::String& name)
{
    if (name == "export")
        return makeMenu ("Export Node", { { 1, "Export as custom CPP class" }, { 2, "Export as project CPP class" },
                                          { 3, "Export as Base64 snippet" }, { 4, "Export as template" },
                                          { 5, "Create screenshot" } });

    if (name == "wrap")
        return makeMenu ("Move into container", { { 9, "Wrap into chain" }, { 10, "Wrap into split" }, { 11, "Wrap into multi" },
                                                  { 12, "Wrap into frame" }, { 13, "Wrap into fix32" }, { 14, "Wrap into midichain" },
                                                  { 16, "Wrap into clone" }, { 15, "Wrap into nomidi" },
                                                  { 17, "Wrap into soft bypass" }, { 18, "Wrap into oversample4" } });

    if (name == "surround")
        return makeMenu ("Surround with Node pair", { { 19, "Surround with feedback" }, { 20, "Surround with M/S" } });

    return {};
}

void NodePopupEditor::buttonClicked (juce::Button* b)
{
    // Copied now, because the button may no longer exist when the menu is built.
    const auto name = b->getName();

    if (onButtonClick)
        onButtonClick (name);

    juce::Component::SafePointer<NodePopupEditor> safeThis (this);
    juce::Component::SafePointer<juce::Button> safeButton (b);

    // The menu opens later and without a modal loop; the popup may be gone by then.
    juce::MessageManager::callAsync ([safeThis, safeButton, name]
    {
        if (safeThis == nullptr || safeButton == nullptr)
            return;

        // Static, because the menu only refers to its look and feel and stays open after this
        // lambda has returned.
        static orvo::PopupLookAndFeel laf;
        auto m = createMenu (name);
        m.setLookAndFeel (&laf);
        m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (safeButton.getComponent()), [safeThis] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleMenuResult (result);
        });
    });
}

// Also runs with 0 after a dismissed menu, so the modal window closes whether or not something was
// chosen.
void NodePopupEditor::handleMenuResult (int result)
{
    // The node component takes no action for these ids yet.
    juce::ignoreUnused (result);

    // Finds nothing when the popup is shown outside such a viewport; then there is no window to
    // close.
    if (auto* vp = findParentComponentOfClass<orvo::ZoomableViewport>())
        vp->setCurrentModalWindow (nullptr, {});
}

} // namespace lattix
