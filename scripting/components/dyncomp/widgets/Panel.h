#pragma once

#include "scripting/components/dyncomp/Base.h"
#include "ui/controls/panels/BorderPanel.h"

#include <memory>

namespace orvo::dyncomp
{

/** The dynamic "Panel": a BorderPanel that draws what a script painted for its node (the
    data's drawing handler for the node, or a handler of its own when there is none yet), with
    the node's "text" drawn over it by a style sheet look-and-feel.

    A panel built before the script set its paint routine takes the routine's drawing at the
    next repaint message.
*/
class Panel  : public Base
{
public:
    Panel (Data::Ptr d, const juce::ValueTree& node);
    ~Panel() override;

    void updateFromData (const juce::var&) override         {}
    bool isWrapper() const override                         { return true; }
    void onRefresh (Data::RefreshType type, bool recursive) override;
    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    BorderPanel& getPanel() noexcept                        { return *panel; }

    /** True while the panel draws from a script's drawing handler. */
    bool isShowingScriptDrawing() const noexcept            { return ownHandler == nullptr; }

private:
    /** Builds the inner panel on the handler, in place of the previous one (whose children,
        properties and colours it takes over).
    */
    void createPanel (DrawActions::Handler* handler);

    std::unique_ptr<DrawActions::Handler> ownHandler;
    std::unique_ptr<BorderPanel> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

} // namespace orvo::dyncomp
