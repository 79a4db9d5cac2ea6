#pragma once

#include "engine/markdown/MarkdownRenderer.h"
#include "ui/controls/draw_actions/DrawActions.h"

namespace orvo::DrawActions
{

/** Draws a markdown text into its bounds. A script's markdown object owns one and records this
    very action each time it is drawn, so every recorded use shows the object's current text.
    The script thread changes the renderer and the bounds, the message thread performs the
    action: both sides hold the lock while they touch either.
*/
class MarkdownAction  : public ActionBase
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<MarkdownAction>;

    explicit MarkdownAction (MarkdownParser::StringWidthFunction widthFunction)
        : renderer ("", std::move (widthFunction))
    {
    }

    static constexpr const char* typeName = "renderMarkdown";

    void perform (juce::Graphics& g) override
    {
        const juce::ScopedLock sl (lock);
        renderer.draw (g, textBounds);
    }

    dispatch::HashedCharPtr getDispatchId() const override        { return typeName; }

    juce::CriticalSection lock;
    MarkdownRenderer renderer;

    /** Where the text is drawn; written and read under the lock. */
    juce::Rectangle<float> textBounds;
};

} // namespace orvo::DrawActions
