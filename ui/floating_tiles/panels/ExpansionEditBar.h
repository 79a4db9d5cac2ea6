#pragma once

#include "engine/project/expansions/ExpansionHandler.h"
#include "ui/data_editors/OrvoShapeButton.h"
#include "ui/floating_tiles/ExpansionPathFactory.h"
#include "ui/floating_tiles/FloatingTileContent.h"

#include <functional>

namespace orvo
{

/** The panel type "ExpansionEditBar": a one-line bar for working with expansions. A selector
    lists the expansions and makes one current; "New" makes an expansion folder, "Edit" and
    "Rebuild" show the expansion popups, "Encode" opens the encoding window of the current
    expansion over the enclosing modal base window.
*/
class ExpansionEditBar  : public FloatingTileContent,
                          public juce::Component,
                          public juce::Button::Listener,
                          public ExpansionHandler::Listener,
                          public juce::ComboBox::Listener
{
public:
    ORVO_PANEL_TYPE_ID ("ExpansionEditBar")

    /** The selector's id of "No expansion"; the expansions count from 1. */
    static constexpr int noExpansionId = 4096;

    static constexpr int gap = 15;

    explicit ExpansionEditBar (FloatingTile* parentTile);
    ~ExpansionEditBar() override;

    int getFixedHeight() const override                         { return 28; }

    /** Fills the selector with "No expansion" and the handler's expansions, without a notice. */
    void rebuildExpansionList();

    /** Makes an expansion of the folder (inside the expansions folder) and lists it. */
    void createExpansionIn (const juce::File& folder);

    void expansionCreated (Expansion* newExpansion) override;
    void expansionLoaded (Expansion* currentExpansion) override;
    void comboBoxChanged (juce::ComboBox* comboBoxThatHasChanged) override;
    void buttonClicked (juce::Button* b) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::ComboBox& getExpansionSelector() noexcept            { return expansionSelector; }
    juce::Button* getButton (const juce::String& name) const;

    static constexpr const char* disabledTitle = "Expansions disabled";
    static constexpr const char* disabledMessage =
        "Please enable the expansion system for this project in the Project settings (**ExpansionType**), then restart ORVO.";

private:
    ExpansionHandler* getHandler() const;
    void runOnMessageThread (std::function<void (ExpansionEditBar&)> f);
    void showPopup (juce::Component* popup, juce::Button* button);

    ExpansionPathFactory factory;
    juce::OwnedArray<OrvoShapeButton> buttons;
    juce::ComboBox expansionSelector { "Expansion Selector" };
    juce::WeakReference<MainController> controller;
    std::unique_ptr<juce::FileChooser> chooser;

    // Made here on the message thread: a safe pointer's first one made on the loading thread
    // races with the ones the message thread makes to this component.
    const juce::Component::SafePointer<ExpansionEditBar> safeSelf { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionEditBar)
};

} // namespace orvo
