#pragma once

#include "scripting/components/dyncomp/widgets/WrapperBase.h"
#include "engine/markdown/SimpleMarkdownDisplay.h"

namespace orvo::dyncomp
{

/** The markdown display of a text box, named by its node's id like the other wrapped widgets. */
struct NamedMarkdownDisplay  : public SimpleMarkdownDisplay
{
    explicit NamedMarkdownDisplay (const juce::String& name)      { setName (name); }
};

/** The dynamic "TextBox": shows the node's "text" as markdown in a paragraph of the style sheet
    (its font, colours, margin and padding) and writes its node's "height" so that the box fits
    the text. A text that arrives before the box has a size waits for the first layout.
*/
class TextBox  : public WrapperBase<NamedMarkdownDisplay>
{
public:
    TextBox (Data::Ptr d, const juce::ValueTree& node);
    ~TextBox() override;

    void updateFromData (const juce::var&) override         {}
    void updateWrapperProperty (const juce::Identifier& id, const juce::var& newValue) override;
    void resized() override;

    bool isWaitingForLayout() const noexcept                { return pending; }

private:
    void fetchStyle();

    /** Gives the display the area inside the style's margin and padding and makes the box as
        high as those plus the text.
    */
    void layoutDisplay (juce::Rectangle<int> area);
    void writeHeight (double newHeight);

    simple_css::StyleSheet::Ptr textCss;
    bool pending = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextBox)
};

} // namespace orvo::dyncomp
