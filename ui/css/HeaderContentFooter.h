#pragma once

#include "ui/css/CSSImage.h"
#include "ui/css/FlexboxViewport.h"
#include "ui/css/StyleSheetLookAndFeel.h"

namespace orvo::simple_css
{

/** The ready-made root of a styled interface: a "body" column of the flexboxes "#header",
    "#content" and "#footer", drawn by a style-sheet look-and-feel for the CSS it is given.
    The multipage dialog derives from it and fills the three areas.
*/
class HeaderContentFooter  : public juce::Component,
                             public CSSRootComponent
{
public:
    explicit HeaderContentFooter (bool useViewportForContent);
    ~HeaderContentFooter() override;

    void resized() override;

    /** Called whenever the frame installs a new collection. */
    virtual void onStyleSheetChanged() {}

    /** Parses the text (a failed parse still gives what was read) and updates from it. */
    void setStyleSheet (const juce::String& code);

    /** Takes the collection unless its first sheet is the current one (or the frame's sheets
        are fixed), then restyles the whole tree.
    */
    void update (StyleSheet::Collection& newCollection);

    /** Installs the collection for good: later updates only restyle. */
    void setFixedStyleSheet (StyleSheet::Collection& newCollection);

    /** Variables set on every collection the frame takes. */
    void setDefaultVariables (juce::DynamicObject::Ptr variables);

    FlexboxComponent& getBody() noexcept     { return body; }
    FlexboxComponent& getHeader() noexcept   { return header; }
    FlexboxComponent& getFooter() noexcept   { return footer; }
    juce::Component& getContent() noexcept   { return *content; }

    /** The flexbox that holds the content's children (the viewport's content when it scrolls). */
    FlexboxComponent& getContentFlexbox() noexcept;

    StyleSheetLookAndFeel* getStyleSheetLookAndFeel() const noexcept   { return laf.get(); }

private:
    void runAtRules (StyleSheet::Collection& c);
    void applyDefaultVariables();
    void installLookAndFeel();
    void giveAnimator();

    std::unique_ptr<StyleSheetLookAndFeel> laf;
    FlexboxComponent body { Selector (ElementType::Body) };
    FlexboxComponent header { Selector (juce::String ("#header")) };
    std::unique_ptr<juce::Component> content;
    FlexboxComponent footer { Selector (juce::String ("#footer")) };
    bool useFixedStyleSheet = false;
    juce::DynamicObject::Ptr defaultVariables;
    CSSImage::SharedCache imageCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeaderContentFooter)
};

} // namespace orvo::simple_css
