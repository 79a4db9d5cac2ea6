#pragma once

#include "engine/foundation/ui/PathFactory.h"
#include "lattix/editor/ParameterGroupInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Shows a node's parameters one page at a time behind a row of tab buttons, each page with its
    sub-groups as titled boxes, and a button that expands to all parameters at once. The shown
    page is stored (undoably) as "CurrentPageIndex" of the tree that getValueTree() gives.
*/
class PageTabComponent  : public juce::Component,
                          public juce::Button::Listener,
                          public orvo::PathFactory
{
public:
    /** The "expand" button's icon, whatever the id. */
    juce::Path createPath (const juce::String& name) override;

    /** One titled box of a tab: its components and the area they cover. */
    struct Group
    {
        /** Paints the title strip above the area (and, with drawFrame, its outline) into the
            parent that holds the group's components; an empty area becomes their union first.
        */
        void draw (juce::Graphics& g, juce::Component& parent, bool drawFrame);

        juce::Rectangle<int> area;
        juce::String name;
        juce::Array<juce::Component::SafePointer<juce::Component>> components;
    };

    /** The components of one page. */
    struct TabComponent  : public juce::Component
    {
        explicit TabComponent (const juce::String& name)    { setName (name); }

        void resized() override;
        void paint (juce::Graphics& g) override;

        std::vector<Group> groups;
        bool showOutlines = false;
    };

    /** Draws the tab buttons: a rounded box, lit while the tab is shown. */
    struct Laf  : public juce::LookAndFeel_V4
    {
        void drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&, bool, bool) override;
        void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
    };

    using LayoutFunction = std::function<void (juce::Rectangle<int>, std::vector<Group>&, bool showTitles)>;
    using HeightFunction = std::function<int (const std::vector<Group>&)>;
    using SliderFactory = std::function<juce::Component* (int parameterIndex)>;

    explicit PageTabComponent (juce::UndoManager* undoManager);
    ~PageTabComponent() override;

    /** Adds a tab for every page, creates the components of its sub-groups through the
        factory, and selects the stored page (or the first one without a tree).
    */
    void createPages (const lattix::ParameterGroupInfo& groups, const SliderFactory& createSlider);

    /** The room a node's parameter pages take at the top-left point: each group adds the height
        of its knob area (less 14, and less 20 more when it has no title), the widest group sets
        the width; shown as tabs with two or more pages the largest page counts, otherwise the
        first. 64 more pixels hold the tab bar and header.
    */
    static juce::Rectangle<int> getParameterPagesArea (const lattix::ParameterGroupInfo& pages, bool showAsTabs,
                                                       juce::Point<int> topLeft);

    /** Appends a tab button and a tab (an empty name shows as "Unassigned"). */
    void addTab (const juce::String& name);

    virtual int getTabHeight (TabComponent& tab);
    virtual void layoutTab (TabComponent& tab, bool showTitles);
    virtual juce::ValueTree getValueTree() const = 0;
    virtual void onExpand() {}

    int getNumTabs() const noexcept                     { return tabs.size(); }
    TabComponent* getTab (int index) const              { return tabs[index]; }
    juce::TextButton* getTabButton (int index) const    { return tabButtons[index]; }
    juce::Button& getExpandButton() noexcept            { return expandButton; }

    void buttonClicked (juce::Button* b) override;
    void resized() override;

    LayoutFunction layoutFunction;
    HeightFunction heightFunction;

protected:
    Laf laf;
    juce::UndoManager* undoManager;
    juce::OwnedArray<juce::TextButton> tabButtons;
    juce::OwnedArray<TabComponent> tabs;
    juce::ShapeButton expandButton { "expand", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
    bool hasSubGroups = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageTabComponent)
};

} // namespace orvo
