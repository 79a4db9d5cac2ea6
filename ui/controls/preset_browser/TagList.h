#pragma once

#include "engine/main_controller/presets/UserPresetHandler.h"
#include "ui/controls/preset_browser/PresetBrowserChildComponentBase.h"

#include <map>

namespace orvo
{

/** The row of tag buttons above the preset browser's columns: one button per tag that the
    presets below the root folder carry, or per tag of the user-preset handler's tag list when
    one was set. Clicking a tag adds it to or removes it from the
    selection; the preset column then shows only presets with every selected tag. It rebuilds
    its tags when the user-preset handler reports a changed preset list.
*/
class TagList  : public juce::Component,
                 public MainController::UserPresetHandler::Listener,
                 public PresetBrowserChildComponentBase
{
public:
    /** Told when the selection of tags changes. */
    class Listener
    {
    public:
        virtual ~Listener()    { masterReference.clear(); }

        virtual void tagSelectionChanged (const juce::StringArray& newSelection) = 0;

    private:
        friend class juce::WeakReference<Listener>;
        juce::WeakReference<Listener>::Master masterReference;
    };

    /** The controller may be null (no handler to follow then). */
    TagList (MainController* mc, PresetBrowser* browser);
    ~TagList() override;

    /** Reads the tags of every preset below the folder; selected tags that no preset carries
        any more leave the selection.
    */
    void setRootFolder (const juce::File& newRoot);

    /** Reads the tags of the presets again. */
    void rebuildTags();

    juce::StringArray getAllTags() const;

    /** The tags of a preset as the last reading of the folder found them (read from the file
        when that reading did not see it), so that filtering by a tag parses no preset again.
    */
    juce::StringArray getPresetTags (const juce::File& preset) const;
    const juce::StringArray& getSelection() const noexcept  { return selection; }

    /** Adds the tag to the selection or takes it out, and tells the listeners. */
    void toggleTag (const juce::String& name);

    /** The tags of the preset the browser shows as selected; their buttons are marked. */
    void setCurrentPresetTags (const juce::StringArray& tags);

    void addListener (Listener* l);
    void removeListener (Listener* l);

    /** The height the list needs at the given width: 0 without tags. */
    int getHeightToUse (int width) const;

    static constexpr int tagHeight = 24;
    static constexpr int tagPadding = 4;

    //==============================================================================
    void resized() override;

    void onPresetLoaded (const juce::File&) override {}
    void onPresetListChanged() override;

    /** One tag button. */
    class Tag  : public juce::Component
    {
    public:
        Tag (TagList& owner, const juce::String& name);

        const juce::String& getName() const noexcept    { return name; }
        int getWidthToUse() const;

        bool isActive() const;

        void paint (juce::Graphics& g) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseEnter (const juce::MouseEvent&) override     { repaint(); }
        void mouseExit (const juce::MouseEvent&) override      { repaint(); }

    private:
        TagList& owner;
        const juce::String name;
    };

    Tag* getTag (const juce::String& name) const;

private:
    friend class juce::WeakReference<TagList>;
    juce::WeakReference<TagList>::Master masterReference;

    void sendSelectionChange();
    juce::Rectangle<int> layoutTags (int width, bool apply) const;

    MainController* const mainController;
    juce::File root;
    juce::StringArray selection;
    juce::StringArray currentPresetTags;
    juce::OwnedArray<Tag> tags;
    std::map<juce::String, juce::StringArray> tagsOfPresets;   // by full path
    juce::Array<juce::WeakReference<Listener>> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TagList)
};

} // namespace orvo
