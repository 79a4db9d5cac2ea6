/*
 * Shows a bar with four buttons and a selector for the expansion packs, kept in step with the
 * expansion handler. A choice in the selector goes to the handler by name; the handler's listener
 * calls come back through runOnMessageThread(), which changes the selector at once or queues the
 * change. The buttons open a folder chooser, one of two popups or the encoding window. The
 * controller is looked up afresh each time and may be gone, in which case these actions do
 * nothing.
 */
#include "ui/floating_tiles/panels/ExpansionEditBar.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/panels/ExpansionEncodingWindow.h"
#include "ui/floating_tiles/panels/ExpansionPopups.h"

namespace orvo
{

ExpansionEditBar::ExpansionEditBar (FloatingTile* parentTile)
    : FloatingTileContent (parentTile),
      controller (parentTile != nullptr ? parentTile->getMainController() : nullptr)
{
    const std::pair<const char*, const char*> buttonTexts[] = {
        { "New", "Create a new expansion pack folder" },
        { "Edit", "Edit the current expansion" },
        { "Rebuild", "Refresh the expansion pack data" },
        { "Encode", "Encode this expansion pack" },
    };

    // These names are keys: getButton(), resized() and buttonClicked() look for the same words,
    // and resized() needs all four.
    for (const auto& [name, tooltip] : buttonTexts)
    {
        auto* b = buttons.add (new OrvoShapeButton (name, this, factory));
        b->setTooltip (tooltip);
    }

    expansionSelector.setTextWhenNothingSelected ("Select Expansion");
    expansionSelector.setTextWhenNoChoicesAvailable ("No Expansions available");

    if (auto* mc = controller.get())
        expansionSelector.setLookAndFeel (mc->getGlobalLookAndFeel());

    GlobalOrvoLookAndFeel::setDefaultColours (expansionSelector);

    expansionSelector.addListener (this);

    rebuildExpansionList();

    if (auto* h = getHandler())
        h->addListener (this);

    for (auto* b : buttons)
        addAndMakeVisible (b);

    addAndMakeVisible (expansionSelector);
}

ExpansionEditBar::~ExpansionEditBar()
{
    if (auto* h = getHandler())
        h->removeListener (this);

    expansionSelector.setLookAndFeel (nullptr);
}

ExpansionHandler* ExpansionEditBar::getHandler() const
{
    auto* mc = controller.get();
    return mc != nullptr ? &mc->getExpansionHandler() : nullptr;
}

juce::Button* ExpansionEditBar::getButton (const juce::String& name) const
{
    for (auto* b : buttons)
        if (b->getName() == name)
            return b;

    return nullptr;
}

void ExpansionEditBar::rebuildExpansionList()
{
    expansionSelector.clear (juce::dontSendNotification);
    // noExpansionId has to differ from the ids 1 to n of the names below, as JUCE wants each id
    // once.
    expansionSelector.addItem ("No expansion", noExpansionId);

    if (auto* h = getHandler())
    {
        const auto names = h->getListOfAvailableExpansions();

        // Ids are mere positions and can shift at the next rebuild, which is why comboBoxChanged()
        // goes by the text.
        for (int i = 0; i < names.size(); ++i)
            expansionSelector.addItem (names[i], i + 1);
    }
}

void ExpansionEditBar::createExpansionIn (const juce::File& folder)
{
    auto* h = getHandler();

    if (h == nullptr || folder == juce::File())
        return;

    // A refused folder (an existing expansion, an unsafe name) adds nothing to the list.
    h->createNewExpansion (folder);
    rebuildExpansionList();
}

void ExpansionEditBar::runOnMessageThread (std::function<void (ExpansionEditBar&)> f)
{
    // An installation creates expansions on the sample loading thread and tells the
    // listeners there; the selector is the message thread's.
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // On the message thread the change is done before this returns; from elsewhere it comes
        // later.
        f (*this);
        return;
    }

    auto safeThis = safeSelf;

    juce::MessageManager::callAsync ([safeThis, f]
    {
        // The bar can be deleted before the queued call runs; the safe pointer is then null.
        if (auto* bar = safeThis.getComponent())
            f (*bar);
    });
}

void ExpansionEditBar::expansionCreated (Expansion*)
{
    runOnMessageThread ([] (ExpansionEditBar& bar) { bar.rebuildExpansionList(); });
}

void ExpansionEditBar::expansionLoaded (Expansion* currentExpansion)
{
    // The name is read now: the expansion may be gone when the message thread gets to it.
    const auto text = currentExpansion != nullptr ? currentExpansion->getProperty (Expansion::nameId)
                                                  : juce::String ("No expansion");

    runOnMessageThread ([text] (ExpansionEditBar& bar)
    {
        // A notification here would reach comboBoxChanged() and set the expansion that has just
        // been loaded again.
        bar.expansionSelector.setText (text, juce::dontSendNotification);
    });
}

void ExpansionEditBar::comboBoxChanged (juce::ComboBox*)
{
    auto* h = getHandler();

    if (h == nullptr)
        return;

    const auto text = expansionSelector.getText();
    // The text has to match the entry made in rebuildExpansionList() and the one in
    // expansionLoaded().
    h->setCurrentExpansion (text == "No expansion" ? juce::String() : text);
}

void ExpansionEditBar::showPopup (juce::Component* popup, juce::Button* button)
{
    // The popup is owned from here on, so it is deleted if there is no tile to take it.
    std::unique_ptr<juce::Component> owned (popup);

    if (auto* tile = getParentTile())
    {
        // The bounds are relative to this bar, the component passed along. A button centred at
        // (15, 15) gives the point (15, 35).
        const auto centre = button->getBounds().getCentre();
        tile->showComponentInPopup (owned.release(), this, { centre.x, centre.y + 20 });
    }
}

void ExpansionEditBar::buttonClicked (juce::Button* b)
{
    auto* mc = controller.get();

    if (mc == nullptr)
        return;

    const auto name = b->getName();

    if (name == "New")
    {
        juce::String type;

        // Without a settings object the type stays empty and the chooser opens.
        if (auto* gsm = dynamic_cast<GlobalSettingManager*> (mc))
            if (auto* data = gsm->getSettingsObject())
                type = data->getSetting (OrvoSettings::KeyIds::ExpansionType).toString();

        if (type == "Disabled")
        {
            MessageWithIcon::showMessageWindow (disabledTitle, disabledMessage);
            return;
        }

        chooser = std::make_unique<juce::FileChooser> ("Create new Expansion", mc->getExpansionHandler().getExpansionFolder(), "", true);
        juce::Component::SafePointer<ExpansionEditBar> safeThis (this);

        // The answer comes later, when the bar may be gone; a cancelled dialog gives an empty
        // File.
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [safeThis] (const juce::FileChooser& fc)
        {
            if (safeThis != nullptr && fc.getResult() != juce::File())
                safeThis->createExpansionIn (fc.getResult());
        });
    }
    else if (name == "Edit")
    {
        auto* popup = new ExpansionEditPopup (mc);
        popup->rebuild();
        showPopup (popup, b);
    }
    else if (name == "Rebuild")
    {
        auto* popup = new ExpansionHandlerPopup (mc);
        popup->rebuild();
        showPopup (popup, b);
    }
    else if (name == "Encode")
    {
        // The modal base window owns it once it shows it; without one there is nowhere to show it.
        auto window = std::make_unique<ExpansionEncodingWindow> (mc, mc->getExpansionHandler().getCurrentExpansion(),
                                                                  false, true);
        window->setModalBaseWindowComponent (this);

        // An unshown window is deleted by the unique_ptr at the end of the block.
        if (window->isShownQuasiModal())
            window.release();
    }
}

void ExpansionEditBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff333333));
}

void ExpansionEditBar::resized()
{
    // The inset shrinks with the bar: 30 pixels high gives 3, 4 pixels high gives 2, so the area
    // never turns negative.
    auto area = getLocalBounds().reduced (juce::jmin (3, getWidth() / 2), juce::jmin (3, getHeight() / 2));
    const auto buttonWidth = getHeight();

    auto take = [&] (bool fromLeft)
    {
        // The width is cut to what is left, so a narrow bar gives empty buttons rather than
        // overlapping ones.
        const auto w = juce::jmin (buttonWidth, area.getWidth());
        return fromLeft ? area.removeFromLeft (w) : area.removeFromRight (w);
    };

    getButton ("New")->setBounds (take (true));
    area.removeFromLeft (juce::jmin (gap, area.getWidth()));
    // Taking from the right puts Encode outermost, so the bar reads New, selector, Rebuild, Edit,
    // Encode.
    getButton ("Encode")->setBounds (take (false));
    getButton ("Edit")->setBounds (take (false));
    getButton ("Rebuild")->setBounds (take (false));
    area.removeFromRight (juce::jmin (gap, area.getWidth()));

    // One pixel is added on each side: an area of 100 x 24 becomes 102 x 26.
    expansionSelector.setBounds (area.getX() - 1, area.getY() - 1, area.getWidth() + 2, area.getHeight() + 2);
}

} // namespace orvo
