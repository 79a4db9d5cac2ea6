#pragma once

#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/ui/ScrollbarFader.h"
#include "engine/main_controller/dialogs/QuasiModalComponent.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The quasi-modal window in which the user edits the settings model: group tabs on the
    left, a search box on top, one editor per key and "Save", "Cancel" and "Undo".

    Every edit goes into the model's tree at once and is validated and applied to the running
    system. "Save" writes every shown setting to its file; any other close undoes the edits
    and puts back what was applied while the window was open.
*/
class SettingWindows  : public juce::Component,
                        public juce::Button::Listener,
                        public QuasiModalComponent,
                        public juce::TextEditor::Listener,
                        public juce::ValueTree::Listener,
                        public SafeChangeListener
{
public:
    /** Draws the group tabs. */
    struct TabButtonLookAndFeel  : public juce::LookAndFeel_V4
    {
        void drawToggleButton (juce::Graphics& g, juce::ToggleButton& b,
                               bool isMouseOverButton, bool isButtonDown) override;
    };

    /** Shows the groups (or every group of the model when the list is empty). */
    SettingWindows (OrvoSettings::Data& dataToUse, const juce::Array<juce::Identifier>& groupsToShow = {});

    /** Undoes and reverts the edits unless the window was saved. */
    ~SettingWindows() override;

    //==============================================================================
    /** Makes the editor of a path setting, starting at the path the value holds: mode 1 chooses
        a folder, mode 2 a file. The property editors of the interface live above the engine, so
        the interface installs its own; until then a plain file chooser row is used.
    */
    using PathPropertyFactory = juce::PropertyComponent* (*) (const juce::String& name, const juce::Value& value, int mode);
    static void setPathPropertyFactory (PathPropertyFactory f) noexcept;

    /** The installed editor for a path setting, or the plain row; owned by the caller. */
    static juce::PropertyComponent* createPathProperty (const juce::String& name, const juce::Value& value, int mode);

    //==============================================================================
    /** Rebuilds the editors for the groups, filtered by the search text. */
    void setContent (const juce::Array<juce::Identifier>& groups);

    /** Writes one group where it is stored; the audio and MIDI groups through the driver and
        the global setting manager.
    */
    juce::Result saveGroup (const juce::Identifier& groupId);

    juce::String getGroupDisplayName (const juce::Identifier& groupId) const;
    juce::ValueTree getGroupTree (const juce::Identifier& groupId) const;

    //==============================================================================
    void buttonClicked (juce::Button* b) override;
    void textEditorTextChanged (juce::TextEditor&) override;
    void changeListenerCallback (SafeChangeBroadcaster* b) override;
    void valueTreePropertyChanged (juce::ValueTree& child, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    // For the tests and the embedding panel.
    juce::PropertyPanel& getPropertyPanel() noexcept          { return content->panel; }
    juce::TextEditor& getSearchBox() noexcept                 { return searchBox; }
    juce::Button* getButton (const juce::String& name) const;
    juce::UndoManager& getUndoManager() noexcept              { return undoManager; }

    static constexpr int defaultWidth = 800;
    static constexpr int defaultHeight = 650;
    static constexpr int tabRadioGroup = 1;

private:
    /** The scrolling property panel. */
    struct Content  : public juce::Component
    {
        Content();
        void resized() override                           { panel.setBounds (getLocalBounds()); }

        std::unique_ptr<juce::LookAndFeel> panelLaf;
        juce::PropertyPanel panel;
        ScrollbarFader fader;
    };

    void addGroupSection (const juce::Identifier& groupId, juce::PropertyPanel& panel, const juce::String& searchText);
    void addPropertyForSetting (juce::ValueTree keyChild, juce::Array<juce::PropertyComponent*>& props);
    juce::Array<juce::Identifier> getGroupsForTab (juce::Button* tab) const;
    void saveAll();
    void revertAppliedChanges();

    OrvoSettings::Data& data;

    /** Listened to for edits; a tree's listeners belong to this handle, not to the data. */
    juce::ValueTree settingsRoot;

    TabButtonLookAndFeel tabLaf;
    std::unique_ptr<juce::LookAndFeel> toggleLaf;
    std::unique_ptr<juce::LookAndFeel> buttonLaf;

    juce::ToggleButton projectTab { "Project" }, developmentTab { "Development" }, documentationTab { "Documentation" },
                       workbenchTab { "KURN Workbench" }, audioTab { "Audio & Midi" }, allTab { "All" };

    juce::Array<juce::Identifier> settingsToShow;

    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" }, undoButton { "Undo" };

    std::unique_ptr<Content> content;
    juce::Array<juce::Identifier> currentList;
    juce::TextEditor searchBox;
    juce::Path searchIcon;

    bool saved = false;
    juce::UndoManager undoManager { 30000, 30 };

    /** The tree at opening, and the last value applied per key, to revert a cancelled session. */
    juce::ValueTree treeAtOpening;
    juce::NamedValueSet appliedValues;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingWindows)
};

} // namespace orvo
