#pragma once

#include "ui/css/FlexboxContainer.h"

#include <map>

namespace orvo::simple_css
{

struct CSSRootComponent;

/** A component whose children are laid out by the CSS flexbox properties of its own and its
    children's sheets, and whose box is painted by the CSS renderer. Styled dialogs, matrix
    rows and the header-content-footer frame are trees of these under one CSS root.
*/
class FlexboxComponent  : public juce::Component,
                          public FlexboxContainer
{
public:
    /** Visibility that an owner sets without touching the child's own. */
    struct VisibleState
    {
        bool visible = true;
        bool hidden = false;
        bool alwaysIncluded = false;
    };

    /** The result of buildFlexBox: the content area, the items and the absolute children. */
    struct FlexLayout
    {
        juce::Rectangle<float> area;
        juce::FlexBox flexBox;
        std::vector<std::pair<juce::Component*, juce::Rectangle<int>>> absoluteItems;
    };

    /** The text element a flexbox creates for plain text. */
    class SimpleTextDisplay  : public juce::Component,
                               public ComponentWithAutoTextSize
    {
    public:
        explicit SimpleTextDisplay (int type) : elementType (type) {}

        /** A new text relayouts the root, since automatic sizes follow it. */
        void setText (const juce::String& newText);

        const juce::String& getText() const noexcept   { return text; }
        juce::String getTextForAutoSize() override     { return text; }

        void paint (juce::Graphics& g) override;

        const int elementType;

    private:
        juce::String text;
    };

    explicit FlexboxComponent (const Selector& s);
    ~FlexboxComponent() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    void childrenChanged() override;

    void setInlineStyle (const juce::String& css) override;
    void setCSS (StyleSheet::Collection& collection) override;
    void addFlexItem (juce::Component& c) override;
    void removeFlexItem (juce::Component& c) override;
    void rebuildLayout() override;

    /** Adds the child and hands a flexbox child the root's sheets at once. */
    void addFlexItemWithSheets (juce::Component& c);

    /** Rebuilds this one, then every container up the parent chain. */
    void rebuildLayoutUpwards();

    /** A plain component of the class "spacer" that grows; owned by this flexbox. */
    juce::Component* addSpacer();

    /** A text element with the given selectors; owned by this flexbox. */
    SimpleTextDisplay* addTextElement (const juce::StringArray& selectors, const juce::String& text);

    /** Adds or removes a class (of this one, or of the wrapped child); a selector of type
        All removes every class.
    */
    void changeClass (const Selector& s, bool add);

    /** The component then only wraps its first child, which takes over its identity. */
    void setSingleChildWrapper (bool shouldWrap);
    bool isWrapper() const noexcept   { return isSingleChildWrapper; }

    /** The normal, over and down colours of a shape button child from its sheet. */
    void applyButtonColours (juce::ShapeButton& b);

    //==============================================================================
    float getAutoWidthForHeight (float height);
    float getAutoHeightForWidth (float width);

    FlexLayout buildFlexBox();

    /** First and last child in layout order ("order", then child order); null when none. */
    std::pair<juce::Component*, juce::Component*> getFirstAndLastFlexItems();

    bool isFlexItemVisible (juce::Component* c) const;

    static juce::Rectangle<int> getDefaultSize (juce::Component* c);

    /** The flex item (sizes, limits and flex values) that the first child's sheet gives it
        in the area; the sheet is fetched from the root and kept when missing. A default item
        without a first child or a sheet.
    */
    juce::FlexItem getFirstChildBounds (juce::Rectangle<float> area);

    const Selector& getSelector() const noexcept   { return selector; }
    StyleSheet::Ptr getSheet() const noexcept      { return css; }
    StyleSheet::Ptr getChildSheet (juce::Component* c) const;

    std::map<juce::Component*, VisibleState> childVisibility;
    int textElementType = (int) ElementType::Paragraph;
    /** The root found last; it forgets a root that was deleted, and is looked up again when the
        box moves to another parent.
    */
    juce::WeakReference<CSSRootComponent> root;
    bool applyMargin = true;

private:
    CSSRootComponent* findRoot();
    float evaluateGap (juce::Rectangle<float> area) const;
    float getChildHeight (juce::Component* c);

    bool isSingleChildWrapper = false;
    juce::OwnedArray<juce::Component> spacers;
    juce::OwnedArray<SimpleTextDisplay> textDisplays;
    Selector selector;
    StyleSheet::Ptr css;
    std::map<juce::Component*, StyleSheet::Ptr> childSheets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlexboxComponent)
};

} // namespace orvo::simple_css
