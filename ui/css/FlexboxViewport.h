#pragma once

#include "ui/css/FlexboxComponent.h"

#include "engine/foundation/ui/ScrollbarFader.h"

namespace orvo::simple_css
{

/** A flexbox in a vertical-only viewport whose content height follows the content's
    automatic height. The header-content-footer frame scrolls its content with it.
*/
class FlexboxViewport  : public juce::Component,
                         public FlexboxContainer
{
public:
    explicit FlexboxViewport (const Selector& s);

    void setInlineStyle (const juce::String& css) override;
    void setCSS (StyleSheet::Collection& collection) override;
    void addFlexItem (juce::Component& c) override;
    void removeFlexItem (juce::Component& c) override;
    void rebuildLayout() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The flexbox that holds the children; selector lookups of the viewport use it. */
    FlexboxComponent& getContent() noexcept   { return content; }
    juce::Viewport& getViewport() noexcept    { return viewport; }

    static constexpr int scrollBarThickness = 13;

private:
    juce::Viewport viewport;
    ScrollbarFader fader;
    FlexboxComponent content;
    Selector selector;
    StyleSheet::Ptr css;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlexboxViewport)
};

} // namespace orvo::simple_css
