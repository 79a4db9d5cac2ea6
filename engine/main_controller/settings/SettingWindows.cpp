/*
 * Shows the settings tree as an editable panel with tabs, a search box and save, cancel and undo.
 * Editors write straight into the live tree through an undo manager; the tree listener then
 * validates each value, applies it to the running system and records it. Saving writes all groups
 * to their stores. Closing in any other way makes the destructor undo the edits and reapply the
 * opening values from a copy taken at construction. Tabs, searches and change messages all end in
 * setContent, which rebuilds the panel from the tree.
 */
#include "engine/main_controller/settings/SettingWindows.h"

#include <atomic>

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/DialogLookAndFeel.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/ToggleButtonListPropertyComponent.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/markdown/MarkdownHelpButton.h"

namespace orvo
{

using namespace OrvoSettings;

namespace
{
// Also fills the selected tab, so that tab appears to run into the content area beside it.
const juce::Colour backgroundColour (0xff444444);
const juce::Colour barColour (0xff333333);
const juce::Colour tabColumnBottomColour (0xff222222);
const juce::Colour borderColour (0xff666666);
const juce::Colour focusedOutlineColour (0xff90ffb1);

// paint() and resized() both cut the window up with these sizes, in the same order from the same 1
// px inset. A change to one method's cutting has to be made in the other, or the children no
// longer sit on their painted bars.
constexpr int headerHeight = 50;
constexpr int searchRowHeight = 32;
constexpr int buttonRowHeight = 80;
constexpr int tabColumnWidth = 120;
constexpr int tabHeight = 40;
constexpr int shadowHeight = 4;
constexpr int maxTextLength = 1024;
constexpr int pathPropertyHeight = 25;

const juce::String wrongInputTitle ("Wrong input");
const juce::String defaultQuestionEnd ("\nPress OK to load the default value.");

/** The property panel's look: a bold label that takes a third of the row, at most 190 px. */
struct SettingsPanelLookAndFeel  : public juce::LookAndFeel_V4
{
    // The limit takes over from a row width of 570 px, where a third is exactly 190.
    static constexpr int maxLabelWidth = 190;

    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent& c) override
    {
        // The same width is worked out again for the label, and both must agree or text and editor
        // overlap. A 600 px row gives a label of min (190, 200) = 190 and an editor 409 px wide; a
        // 300 px row gives 100 and 199.
        const auto labelWidth = juce::jmin (maxLabelWidth, c.getWidth() / 3);
        return { labelWidth, 1, c.getWidth() - labelWidth - 1, c.getHeight() - 3 };
    }

    void drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& c) override
    {
        const auto labelWidth = juce::jmin (maxLabelWidth, c.getWidth() / 3);
        g.setColour (juce::Colours::white.withAlpha (c.isEnabled() ? 0.8f : 0.4f));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        // The height is capped at 25 so that in a tall multi-line row the label stays at the top
        // instead of being centred.
        g.drawFittedText (c.getName(), 3, 0, labelWidth - 8, juce::jmin (height, 25),
                          juce::Justification::centredLeft, 2);
    }

    // Left empty so that the window's own background shows through the rows.
    void drawPropertyComponentBackground (juce::Graphics&, int, int, juce::PropertyComponent&) override {}
};

/** A file or folder path edited as text with a browse button, written to a value. */
class PathPropertyComponent  : public juce::PropertyComponent,
                               private juce::FilenameComponentListener
{
public:
    PathPropertyComponent (const juce::String& name, const juce::Value& v, bool chooseFolder)
        : juce::PropertyComponent (name, pathPropertyHeight),
          value (v),
          chooser (name, juce::File(), true, chooseFolder, false, {}, {}, chooseFolder ? "Select Folder" : "Select File")
    {
        chooser.addListener (this);
        addAndMakeVisible (chooser);
        refresh();
    }

    ~PathPropertyComponent() override   { chooser.removeListener (this); }

    // Copies the value into the chooser without notifying, so loading a path doesn't count as an
    // edit. juce::File expects an absolute path; a relative or empty text therefore shows as no
    // file, and the stored text stays as it is until the user picks something.
    void refresh() override
    {
        const auto path = value.toString();
        chooser.setCurrentFile (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File(), false, juce::dontSendNotification);
    }

private:
    void filenameComponentChanged (juce::FilenameComponent*) override
    {
        // For a value bound to the settings tree this is an undoable write, and it runs the
        // window's validation before it returns.
        value.setValue (chooser.getCurrentFile().getFullPathName());
    }

    juce::Value value;
    juce::FilenameComponent chooser;
};

/** A text setting that must not be read over the user's shoulder (the expansion key): the
    editor shows password characters and writes the value when the edit is committed.
*/
class MaskedTextPropertyComponent  : public juce::PropertyComponent,
                                     private juce::TextEditor::Listener,
                                     private juce::Value::Listener
{
public:
    static constexpr juce::juce_wchar maskCharacter = 0x2022;

    MaskedTextPropertyComponent (const juce::String& name, const juce::Value& v)
        : juce::PropertyComponent (name),
          value (v)
    {
        editor.setPasswordCharacter (maskCharacter);
        editor.addListener (this);
        // Listeners belong to one juce::Value object, not to the source it shares with its copies.
        // The registration must therefore be on the member, which lives as long as this component,
        // and not on the constructor's argument.
        value.addListener (this);
        addAndMakeVisible (editor);
        refresh();
    }

    ~MaskedTextPropertyComponent() override
    {
        value.removeListener (this);
        editor.removeListener (this);
    }

    void refresh() override
    {
        editor.setText (value.toString(), juce::dontSendNotification);
    }

private:
    // Return and a later loss of focus both end here. The comparison makes the second call do
    // nothing, so one edit is written and validated once.
    void commit()
    {
        if (editor.getText() != value.toString())
            value.setValue (editor.getText());
    }

    void textEditorReturnKeyPressed (juce::TextEditor&) override   { commit(); }
    void textEditorFocusLost (juce::TextEditor&) override          { commit(); }
    // Puts the stored text back, so the focus loss that follows finds no difference and writes
    // nothing.
    void textEditorEscapeKeyPressed (juce::TextEditor&) override   { refresh(); }

    // An undo of the window changes the value behind the editor.
    void valueChanged (juce::Value&) override                      { refresh(); }

    juce::Value value;
    juce::TextEditor editor;
};

/** The Yes/No toggles read black text on their light background. */
struct BlackTextToggleLookAndFeel  : public juce::LookAndFeel_V4
{
    BlackTextToggleLookAndFeel()
    {
        setColour (juce::ToggleButton::textColourId, juce::Colours::black);
        setColour (juce::ToggleButton::tickColourId, juce::Colours::black);
        setColour (juce::ToggleButton::tickDisabledColourId, juce::Colours::black.withAlpha (0.5f));
    }
};

// Draws a magnifying glass in its own small coordinates; paint() scales it to the search row.
juce::Path createSearchIcon()
{
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 14.0f, 14.0f);
    p.addEllipse (2.0f, 2.0f, 10.0f, 10.0f);
    // With even-odd filling the inner circle becomes a hole, which leaves a ring 2 units thick (14
    // across outside, 10 inside).
    p.setUsingNonZeroWinding (false);
    p.addRectangle (12.0f, 11.0f, 8.0f, 3.0f);
    // A quarter turn about the ring's centre maps (x, y) to (14 - y, x). The handle moves from x
    // 12 to 20, y 11 to 14, to x 0 to 3, y 12 to 20, so it hangs down at the lower left.
    p.applyTransform (juce::AffineTransform::rotation (juce::MathConstants<float>::halfPi, 7.0f, 7.0f));
    return p;
}

// Fills a bar and draws a fading strip just outside it. Whatever is painted over that strip later
// hides the shadow, so the caller's painting order matters.
void fillWithShadow (juce::Graphics& g, juce::Rectangle<int> area, bool shadowBelow)
{
    g.setColour (barColour);
    g.fillRect (area);

    const auto shadowArea = shadowBelow ? area.withY (area.getBottom()).withHeight (shadowHeight)
                                        : area.withY (area.getY() - shadowHeight).withHeight (shadowHeight);
    // The gradient is darkest at the edge that touches the bar. For a bar from y 51 to 83 with the
    // shadow below, it runs from 83 (dark) to 87 (clear).
    const auto edge = (float) (shadowBelow ? shadowArea.getY() : shadowArea.getBottom());
    const auto far = (float) (shadowBelow ? shadowArea.getBottom() : shadowArea.getY());

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.2f), 0.0f, edge,
                                             juce::Colours::transparentBlack, 0.0f, far, false));
    g.fillRect (shadowArea);
}
} // namespace

//==============================================================================
void SettingWindows::TabButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& b,
                                                             bool isMouseOverButton, bool isButtonDown)
{
    // The bottom 3 px are kept free for the selected tab's shadow and the separator line. A 40 px
    // tab has a body of 37 px and its line at y 37.
    auto area = b.getLocalBounds().withTrimmedBottom (3);

    if (b.getToggleState())
    {
        g.setColour (backgroundColour);
        g.fillRect (area);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.2f), 0.0f, (float) area.getBottom(),
                                                 juce::Colours::transparentBlack, 0.0f, (float) area.getBottom() + 3.0f, false));
        g.fillRect (area.withY (area.getBottom()).withHeight (3));
    }

    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (area);
    }

    g.setColour (juce::Colours::white.withAlpha (isMouseOverButton ? 1.0f : 0.8f));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText (b.getButtonText(), area.reduced (5), juce::Justification::centredRight, true);

    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.drawHorizontalLine (b.getHeight() - 3, 0.0f, (float) b.getWidth());
}

//==============================================================================
SettingWindows::Content::Content()
    : panelLaf (std::make_unique<SettingsPanelLookAndFeel>())
{
    // Components without a look of their own inherit their parent's, so rows added to the panel
    // later pick this up too.
    panel.setLookAndFeel (panelLaf.get());
    addAndMakeVisible (panel);

    // The panel's only child is its viewport; its bar fades while it rests.
    if (auto* viewport = dynamic_cast<juce::Viewport*> (panel.getChildComponent (0)))
    {
        viewport->setScrollBarThickness (13);
        fader.addScrollBarToAnimate (viewport->getVerticalScrollBar());
    }
}

//==============================================================================
SettingWindows::SettingWindows (Data& dataToUse, const juce::Array<juce::Identifier>& groupsToShow)
    : data (dataToUse),
      settingsRoot (dataToUse.getSettingsRoot()),
      toggleLaf (std::make_unique<BlackTextToggleLookAndFeel>()),
      buttonLaf (DialogLookAndFeel::createForController (dataToUse.getMainController())),
      content (std::make_unique<Content>()),
      searchIcon (createSearchIcon()),
      treeAtOpening (dataToUse.getSettingsRoot().createCopy())
{
    // An empty request means all groups. The copy in treeAtOpening was already made in the
    // initialiser list, before any listener or editor existed, so it holds the values that a
    // cancel has to bring back.
    settingsToShow = groupsToShow.isEmpty() ? Data::getAllGroups() : groupsToShow;

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
    {
        b->setLookAndFeel (buttonLaf.get());
        b->addListener (this);
        addAndMakeVisible (b);
    }

    saveButton.addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    cancelButton.addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    // The command modifier is Cmd on macOS and Ctrl elsewhere.
    undoButton.addShortcut (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'Z'));

    const std::pair<juce::ToggleButton*, juce::Identifier> tabs[] = {
        { &projectTab, GroupIds::ProjectSettings },
        { &developmentTab, GroupIds::OtherSettings },
        { &documentationTab, GroupIds::DocSettings },
        { &workbenchTab, GroupIds::KurnWorkbenchSettings },
        { &audioTab, GroupIds::AudioSettings }
    };

    for (const auto& [tab, groupId] : tabs)
    {
        tab->setLookAndFeel (&tabLaf);

        // One group decides whether a tab appears, even if the tab lists several. A request for
        // AudioSettings alone gives the All and audio tabs; a tab left out here has no parent, and
        // resized() relies on that to skip it.
        if (settingsToShow.contains (groupId))
        {
            addAndMakeVisible (tab);
            tab->addListener (this);
        }
    }

    allTab.setLookAndFeel (&tabLaf);
    addAndMakeVisible (allTab);
    allTab.addListener (this);

    addAndMakeVisible (*content);

    searchBox.setFont (juce::Font (13.0f));
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colours::white.withAlpha (0.2f));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, focusedOutlineColour);
    addAndMakeVisible (searchBox);

    data.addChangeListener (this);
    searchBox.addListener (this);
    // A ValueTree's listeners are tied to the handle they were added to, not to the shared data.
    // The window keeps this handle as a member so that the registration lasts and the destructor
    // can remove it from the same object.
    settingsRoot.addListener (this);

    for (auto* tab : { &projectTab, &developmentTab, &documentationTab, &workbenchTab, &audioTab, &allTab })
    {
        tab->setRadioGroupId (tabRadioGroup, juce::dontSendNotification);
        tab->setClickingTogglesState (true);
    }

    setSize (defaultWidth, defaultHeight);
    // The synchronous notification reaches buttonClicked(), which fills the panel for the first
    // time. It has to come last, after the listeners and the radio group are set up.
    allTab.setToggleState (true, juce::sendNotificationSync);
}

SettingWindows::~SettingWindows()
{
    // The listeners go first. Otherwise each undo step below would run validation, which can open
    // a message box, and apply intermediate values to the running system.
    settingsRoot.removeListener (this);
    data.removeChangeListener (this);
    searchBox.removeListener (this);

    // Only the save button sets this flag, so closing the window by any other route rolls the
    // edits back.
    if (! saved)
    {
        while (undoManager.canUndo())
            undoManager.undo();

        revertAppliedChanges();
    }

    // The editors write through the undo manager and the toggles use toggleLaf, so they are
    // deleted while both still exist. The buttons and tabs are members and are detached from their
    // looks below, since a look must not be destroyed while a component still uses it.
    content = nullptr;

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
        b->setLookAndFeel (nullptr);

    for (auto* tab : { &projectTab, &developmentTab, &documentationTab, &workbenchTab, &audioTab, &allTab })
        tab->setLookAndFeel (nullptr);
}

void SettingWindows::revertAppliedChanges()
{
    // Undoing only restores the tree; what was applied to the running system (a device, the
    // scale factor) is put back by applying the value the key had at opening.
    bool deviceRestored = false;

    for (const auto& groupAtOpening : treeAtOpening)
    {
        auto liveGroup = data.getSettingsRoot().getChildWithName (groupAtOpening.getType());

        for (const auto& keyAtOpening : groupAtOpening)
        {
            const auto key = keyAtOpening.getType();
            // Holds the last value applied for the key. There is no entry for a key whose edits
            // were never accepted, and such a key has nothing to put back in the running system.
            const auto* applied = appliedValues.getVarPointer (key);

            if (applied == nullptr)
                continue;

            const auto original = keyAtOpening.getProperty (PropertyIds::value);

            // An edit that was taken back by hand needs no work: going from 512 to 256 and back to
            // 512 leaves 512 as the last applied value.
            if (*applied == original)
                continue;

            // Written without the undo manager, as the rollback is not itself an edit. It also
            // covers defaults loaded after a wrong input, which bypass the undo history and are
            // not reverted by undoing.
            liveGroup.getChildWithName (key).setProperty (PropertyIds::value, original, nullptr);
            data.applyChange (key, original);
            deviceRestored |= groupAtOpening.hasType (GroupIds::AudioSettings);
        }
    }

    // Done once after the loop, when all device keys have their opening values again, rather than
    // once for each key.
    if (deviceRestored)
        data.refreshDeviceSettings (true);
}

//==============================================================================
juce::Array<juce::Identifier> SettingWindows::getGroupsForTab (juce::Button* tab) const
{
    if (tab == &projectTab)        return { GroupIds::ProjectSettings, GroupIds::UserSettings, GroupIds::ExpansionSettings };
    if (tab == &developmentTab)    return { GroupIds::CompilerSettings, GroupIds::ScriptingSettings, GroupIds::OtherSettings };
    if (tab == &documentationTab)  return { GroupIds::DocSettings };
    if (tab == &workbenchTab)      return { GroupIds::KurnWorkbenchSettings };
    if (tab == &audioTab)          return { GroupIds::AudioSettings, GroupIds::MidiSettings };

    // The All tab ends up here. GeneralSettings belongs to none of the tabs above, so it can only
    // show up in this list.
    return settingsToShow;
}

void SettingWindows::setContent (const juce::Array<juce::Identifier>& groups)
{
    auto& panel = content->panel;
    panel.clear();

    // The argument can be currentList itself when a search or a change message asks for a rebuild.
    // Don't clear or alter the list before this assignment.
    currentList = groups;
    const auto searchText = searchBox.getText().toLowerCase();

    for (const auto& g : currentList)
        addGroupSection (g, panel, searchText);

    resized();
}

void SettingWindows::addGroupSection (const juce::Identifier& groupId, juce::PropertyPanel& panel, const juce::String& searchText)
{
    auto group = data.getSettingsRoot().getChildWithName (groupId);

    if (! group.isValid())
        return;

    juce::Array<juce::PropertyComponent*> props;

    for (auto child : group)
    {
        // The description is usually absent and then adds nothing, so a search normally matches
        // the key id: "opengl" finds UseOpenGL.
        const auto searchString = (child.getProperty (PropertyIds::description).toString() + " "
                                   + child.getType().toString()).toLowerCase();

        if (searchText.isEmpty() || searchString.contains (searchText))
            addPropertyForSetting (child, props);
    }

    // A group with no matching key is left out entirely, so a search leaves no empty headings.
    if (props.isEmpty())
        return;

    // The panel takes ownership of the editors here and gives them a parent, which the help
    // buttons below depend on.
    panel.addSection (Data::prettifyKeyName (groupId), props, true, -1, 0);

    // A key with a help text gets a help button on the editor's left; the button goes with
    // the editor and is deleted with it.
    for (auto* p : props)
    {
        // The editor carries the display name, and removing the spaces is meant to give the key id
        // back. A change to prettifyKeyName() that does more than insert spaces would break this
        // lookup.
        const auto text = Data::getHelpText (p->getName().removeCharacters (" "));

        if (text.isEmpty() || p->getParentComponent() == nullptr)
            continue;

        auto* help = new MarkdownHelpButton();
        help->setFontSize (15.0f);
        help->setHelpText (text);
        help->attachTo (p, MarkdownHelpButton::Left);
    }
}

namespace
{
    std::atomic<SettingWindows::PathPropertyFactory>& pathPropertyFactory() noexcept
    {
        // Created on first use, so a factory can be registered even during static initialisation.
        // The setting is shared by all settings windows in the process.
        static std::atomic<SettingWindows::PathPropertyFactory> f { nullptr };
        return f;
    }
}

void SettingWindows::setPathPropertyFactory (PathPropertyFactory f) noexcept
{
    pathPropertyFactory().store (f);
}

juce::PropertyComponent* SettingWindows::createPathProperty (const juce::String& name, const juce::Value& value, int mode)
{
    // The pointer is loaded once, so a change from another thread can't slip in between the test
    // and the call. A factory may return null to decline, and the built-in editor is used instead.
    if (auto f = pathPropertyFactory().load())
        if (auto* p = f (name, value, mode))
            return p;

    // Mode 2 asks for a file; other modes ask for a folder.
    return new PathPropertyComponent (name, value, mode != 2);
}

void SettingWindows::addPropertyForSetting (juce::ValueTree keyChild, juce::Array<juce::PropertyComponent*>& props)
{
    const auto key = keyChild.getType();
    // Binding the undo manager here makes each edit undoable and is what lets a cancelled window
    // restore the tree.
    auto value = keyChild.getPropertyAsValue (PropertyIds::value, &undoManager);
    const auto name = Data::prettifyKeyName (key);
    const auto options = data.getOptionsFor (key);

    if (Data::isPathKey (key))
    {
        props.add (createPathProperty (name, value, key == KeyIds::ExternalEditorPath ? 2 : 1));
    }
    else if (Data::isMidiInputKey (key))
    {
        // Tested before the empty-options case, so with no MIDI inputs available the row is still
        // a toggle list and not a text field.
        props.add (new ToggleButtonListPropertyComponent (name, value, options));
    }
    else if (key == KeyIds::EncryptionKey)
    {
        props.add (new MaskedTextPropertyComponent (name, value));
    }
    else if (options.isEmpty())
    {
        props.add (new juce::TextPropertyComponent (value, name, maxTextLength, name.contains ("Extra"), true));
    }
    else if (options[0] != "Yes")
    {
        // The option texts serve as labels and as stored values, so the tree holds the chosen text
        // and not its index.
        juce::Array<juce::var> values;

        for (const auto& o : options)
            values.add (o);

        props.add (new juce::ChoicePropertyComponent (value, name, options, values));
    }
    else
    {
        // A list that starts with "Yes" is treated as a switch. JUCE reads the text "Yes" as true
        // and "No" as false, so stored texts set the toggle correctly.
        auto* p = new juce::BooleanPropertyComponent (value, name, "Enabled");
        p->setColour (juce::BooleanPropertyComponent::backgroundColourId, juce::Colours::transparentBlack);
        p->setColour (juce::BooleanPropertyComponent::outlineColourId, juce::Colours::transparentBlack);

        // The property component keeps its toggle private, so it is found among the children.
        for (auto* c : p->getChildren())
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (c))
                toggle->setLookAndFeel (toggleLaf.get());

        props.add (p);
    }
}

//==============================================================================
juce::Result SettingWindows::saveGroup (const juce::Identifier& groupId)
{
    if (groupId == GroupIds::GeneralSettings)
        return juce::Result::ok();

    if (groupId == GroupIds::AudioSettings || groupId == GroupIds::MidiSettings)
    {
        auto* manager = data.getGlobalSettingManager();

        if (manager == nullptr)
            return juce::Result::ok();

        if (groupId == GroupIds::AudioSettings)
            return manager->saveDeviceSettingsAsXml();

        // The MIDI inputs are part of the device file; the channel filter is stored as the
        // global setting manager's channel word.
        auto result = manager->saveDeviceSettingsAsXml();
        const auto channels = data.getSettingsRoot().getChildWithName (groupId)
                                  .getChildWithName (KeyIds::MidiChannels).getProperty (PropertyIds::value).toString();
        // An unknown text gives -1, and the stored channel word is then left alone.
        const auto index = Data::getMidiChannelNames().indexOf (channels);

        if (index >= 0)
        {
            // Sets one bit for the chosen entry: index 0 gives 1, index 3 gives 8.
            manager->setChannelData (1 << index);
            const auto generalResult = manager->saveSettingsAsXml();

            // Both files are attempted even if the first fails; the device file's error takes
            // precedence.
            if (result.wasOk())
                result = generalResult;
        }

        return result;
    }

    return data.saveGroupToFile (groupId);
}

void SettingWindows::saveAll()
{
    juce::StringArray errors;

    // Covers all groups, not just those on show. The audio and MIDI groups both write the device
    // file, so one failure can come up twice; repeated messages are merged below.
    for (const auto& g : Data::getAllGroups())
    {
        const auto result = saveGroup (g);

        if (result.failed())
            errors.addIfNotAlreadyThere (result.getErrorMessage());
    }

    if (! errors.isEmpty())
        MessageWithIcon::showMessageWindow ("Saving the settings failed", errors.joinIntoString ("\n"), MessageWithIcon::Error);
}

juce::String SettingWindows::getGroupDisplayName (const juce::Identifier& groupId) const
{
    return Data::prettifyKeyName (getGroupTree (groupId).getType());
}

juce::ValueTree SettingWindows::getGroupTree (const juce::Identifier& groupId) const
{
    return data.getSettingsRoot().getChildWithName (groupId);
}

juce::Button* SettingWindows::getButton (const juce::String& name) const
{
    // Looks only at direct children, so a tab that was not added for the requested groups gives
    // null.
    for (auto* c : getChildren())
        if (auto* b = dynamic_cast<juce::Button*> (c))
            if (b->getButtonText() == name)
                return b;

    return nullptr;
}

//==============================================================================
void SettingWindows::buttonClicked (juce::Button* b)
{
    if (b == &saveButton)
    {
        // Must be set before destroy(), or the destructor would roll back what was just saved.
        saved = true;
        saveAll();
        destroy();
        return;
    }

    if (b == &cancelButton)
    {
        // The rollback happens in the destructor. As with saving, nothing here uses the window
        // after destroy().
        destroy();
        return;
    }

    if (b == &undoButton)
    {
        // Undoing changes the tree like an edit does, so the listener validates and applies the
        // restored values as well.
        undoManager.undo();
        return;
    }

    // A tab switched off by its radio group also reports a click. Only the one that is now on may
    // fill the panel.
    if (b->getToggleState())
        setContent (getGroupsForTab (b));
}

void SettingWindows::textEditorTextChanged (juce::TextEditor&)
{
    setContent (currentList);
}

void SettingWindows::changeListenerCallback (SafeChangeBroadcaster*)
{
    setContent (currentList);
}

void SettingWindows::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&)
{
    // Goes through the data's change message, which comes back to changeListenerCallback(),
    // instead of rebuilding the panel inside the tree's callback.
    data.triggerAsyncChangeMessage();
}

void SettingWindows::valueTreePropertyChanged (juce::ValueTree& child, const juce::Identifier& property)
{
    // Reached by editor writes, undo steps and loaded defaults alike; other properties have no
    // effect on the running system.
    if (property != PropertyIds::value)
        return;

    const auto key = child.getType();
    const auto value = child.getProperty (PropertyIds::value);
    const auto result = Data::validateValue (key, value);

    if (result.wasOk())
    {
        // Recorded so that revertAppliedChanges() knows which keys have reached the running system
        // and with what value.
        appliedValues.set (key, value);
        data.applyChange (key, value);
        return;
    }

    if (MessageWithIcon::showYesNoWindow (wrongInputTitle, result.getErrorMessage() + defaultQuestionEnd, MessageWithIcon::Question))
        child.setProperty (PropertyIds::value, data.getDefaultValue (key), nullptr);
}

//==============================================================================
void SettingWindows::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);

    auto area = getLocalBounds().reduced (1);
    const auto header = area.removeFromTop (headerHeight);
    const auto searchRow = area.removeFromTop (searchRowHeight);
    const auto buttonRow = area.removeFromBottom (buttonRowHeight);
    const auto tabColumn = area.removeFromLeft (tabColumnWidth);

    fillWithShadow (g, searchRow, true);

    g.setColour (barColour);
    g.fillRect (header);
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText ("Settings", header, juce::Justification::centred);

    fillWithShadow (g, buttonRow, false);

    g.setGradientFill (juce::ColourGradient (barColour, 0.0f, 0.0f, tabColumnBottomColour, 0.0f, (float) getHeight(), false));
    // Painted after both bars, so it covers their shadows on the left and they remain visible only
    // over the content area.
    g.fillRect (tabColumn);

    const auto iconArea = searchRow.toFloat().withSize (20.0f, 20.0f).translated (4.0f, 4.0f);
    // A copy is scaled, because transforming the member would add up over repeated paints. The
    // icon takes 20 by 20 px at (5, 55), clear of the search box, which starts at x 33.
    auto icon = searchIcon;
    icon.applyTransform (icon.getTransformToScaleToFit (iconArea, true));
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.fillPath (icon);

    g.setColour (borderColour);
    g.drawRect (getLocalBounds(), 1);
}

void SettingWindows::resized()
{
    auto area = getLocalBounds().reduced (1);
    area.removeFromTop (headerHeight);

    auto searchRow = area.removeFromTop (searchRowHeight);
    searchBox.setBounds (searchRow.withTrimmedLeft (32).withTrimmedBottom (4));

    // Three cells of 80 px fill the 240 px strip; each 70 px button is centred in its cell, which
    // leaves 10 px between neighbours.
    auto buttonStrip = area.removeFromBottom (buttonRowHeight).withSizeKeepingCentre (240, 40);

    for (auto* b : { &saveButton, &cancelButton, &undoButton })
        b->setBounds (buttonStrip.removeFromLeft (80).withSizeKeepingCentre (70, 30));

    auto tabColumn = area.removeFromLeft (tabColumnWidth);

    for (auto* tab : { &allTab, &projectTab, &developmentTab, &documentationTab, &workbenchTab, &audioTab })
        if (tab->getParentComponent() == this)
            tab->setBounds (tabColumn.removeFromTop (tabHeight));

    content->setBounds (area.reduced (10));
}

} // namespace orvo
