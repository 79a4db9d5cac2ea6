#pragma once

#include "scripting/components/dyncomp/Base.h"
#include "ui/controls/panels/BorderPanel.h"

#include <memory>

namespace orvo::dyncomp
{

/** The dynamic "Panel": a BorderPanel that draws what a script painted for its node (the
    data's drawing handler for the node, or a handler of its own when there is none yet).
*/
class Panel  : public Base
{
public:
    Panel (Data::Ptr d, const juce::ValueTree& node);
    ~Panel() override;

    void updateFromData (const juce::var&) override         {}
    bool isWrapper() const override                         { return true; }
    void resized() override;

    BorderPanel& getPanel() noexcept                        { return *panel; }

private:
    std::unique_ptr<DrawActions::Handler> ownHandler;
    std::unique_ptr<BorderPanel> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo::dyncomp
