#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "ui/data_editors/BlackTextButtonLookAndFeel.h"
#include "ui/data_editors/OvPropertyPanelLookAndFeel.h"
#include "ui/floating_tiles/ExpansionPathFactory.h"

namespace orvo
{

/** The base of the expansion edit bar's popups: a strip of controls at the top and a markdown
    text below it. A popup closes itself (through the tile popup around it) when the current
    expansion changes, since what it shows is then out of date.
*/
class ExpansionPopupBase  : public juce::Component,
                            public ControlledObject,
                            public ExpansionHandler::Listener
{
public:
    explicit ExpansionPopupBase (MainController* mc);
    ~ExpansionPopupBase() override;

    /** Builds the controls and the text. */
    virtual void rebuild() = 0;

    /** Sets the text and sizes the popup to the text's height at the width plus the top strip. */
    void setMarkdown (const juce::String& text, int width, int newTopHeight);

    void paint (juce::Graphics& g) override;
    void resized() override;

    void expansionLoaded (Expansion* currentExpansion) override;

    const juce::String& getMarkdownText() const noexcept       { return markdownText; }
    int getTopHeight() const noexcept                           { return topHeight; }

    /** The local bounds below the top strip, 10 pixels in on every side. */
    juce::Rectangle<int> getMarkdownArea() const;

protected:
    ExpansionHandler* getHandler();

    int topHeight = 0;
    MarkdownRenderer renderer { {} };
    ExpansionPathFactory factory;
    BlackTextButtonLookAndFeel buttonLookAndFeel;

private:
    juce::String markdownText;
    juce::WeakReference<MainController> controller;

    // Made here on the message thread: a safe pointer's first one made on the loading thread
    // races with the ones the message thread makes to this component.
    const juce::Component::SafePointer<ExpansionPopupBase> safeSelf { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionPopupBase)
};

//==============================================================================
/** The current expansion: its description properties (editable for a file-based one) or an
    "Unlock" button that turns an intermediate or encrypted one back into a file-based one, and
    a table of what its sub-folders hold.
*/
class ExpansionEditPopup  : public ExpansionPopupBase
{
public:
    explicit ExpansionEditPopup (MainController* mc);
    ~ExpansionEditPopup() override;

    void rebuild() override;

    /** Asks, then deletes the intermediate or encrypted description and lets the handler load
        the folder again as a file-based expansion. A file-based expansion loses nothing.
    */
    void unlock();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "File based", "Intermediate" or "Encrypted". */
    static juce::String getTypeLabel (int type);

    juce::PropertyPanel& getPropertyPanel() noexcept           { return propertyPanel; }
    juce::TextButton& getUnlockButton() noexcept               { return unlockButton; }
    int getExpansionType() const noexcept                      { return expansionType; }

private:
    OvPropertyPanelLookAndFeel propertyLookAndFeel;
    juce::PropertyPanel propertyPanel;
    juce::TextButton unlockButton { "Unlock" };
    int expansionType = Expansion::FileBased;
    juce::WeakReference<Expansion> shownExpansion;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionEditPopup)
};

//==============================================================================
/** The state of the expansion system: how many expansions, the current one, the allowed
    types, every expansion with its type, the errors of the ones that failed and whether an
    expansion key is set (never the key itself).
*/
class ExpansionHandlerPopup  : public ExpansionPopupBase
{
public:
    explicit ExpansionHandlerPopup (MainController* mc);
    ~ExpansionHandlerPopup() override;

    void rebuild() override;
    void resized() override;

    juce::TextButton& getResetButton() noexcept                { return resetButton; }
    juce::TextButton& getRefreshButton() noexcept              { return refreshButton; }

private:
    juce::TextButton resetButton { "Reset encryption" };
    juce::TextButton refreshButton { "Refresh expansions" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionHandlerPopup)
};

} // namespace orvo
