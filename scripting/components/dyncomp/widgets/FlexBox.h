#pragma once

#include "scripting/components/dyncomp/Base.h"
#include "ui/css/FlexboxViewport.h"

#include <memory>

namespace orvo::dyncomp
{

/** The dynamic "Viewport": a scrolling flex box whose children are laid out by its style
    sheet. A child's x and y are ignored; its width and height become its default flex size.
*/
class FlexBox  : public Base,
                 public juce::AsyncUpdater
{
public:
    FlexBox (Data::Ptr d, const juce::ValueTree& node);
    ~FlexBox() override;

    void updateFromData (const juce::var&) override         {}
    bool isWrapper() const override                         { return true; }

    void addOrRemoveChild (Ptr child, bool shouldAdd) override;
    void setChildBounds (Ptr child, juce::Rectangle<int> bounds) override;
    void setChildVisible (Ptr child, bool shouldBeVisible) override;

    void handleAsyncUpdate() override;
    void resized() override;

    simple_css::FlexboxViewport& getViewport() noexcept     { return *viewport; }

private:
    std::unique_ptr<simple_css::FlexboxViewport> viewport;
    bool cssGiven = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlexBox)
};

} // namespace orvo::dyncomp
