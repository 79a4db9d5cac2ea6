#pragma once

#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** Holds the rounded outline of all selections and draws it, with boxes around the search
    results, when the text editor paints its text layer.
*/
class HighlightComponent  : public juce::Component,
                            public FoldableLineRange::Listener
{
public:
    explicit HighlightComponent (TextDocument& d);
    ~HighlightComponent() override;

    void setViewTransform (const juce::AffineTransform& t);
    void updateSelections();

    /** The outline of one selection in document coordinates; empty for a caret. */
    static juce::Path getOutlinePath (const TextDocument& doc, const Selection& s);

    /** Called with the graphics already in document coordinates. */
    void paintHighlight (juce::Graphics& g);

    void foldStateChanged (FoldableLineRange::WeakPtr) override { updateSelections(); }

    const juce::Path& getOutline() const noexcept { return outline; }

private:
    TextDocument& document;
    juce::AffineTransform viewTransform;
    juce::Path outline;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HighlightComponent)
};

} // namespace mcl
