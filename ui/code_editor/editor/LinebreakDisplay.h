#pragma once

#include "ui/code_editor/document/TextDocument.h"

#include <functional>

namespace mcl
{

/** A code-document listener that calls a function after every change. */
class LambdaCodeDocumentListener  : public CoallescatedCodeDocumentListener
{
public:
    explicit LambdaCodeDocumentListener (juce::CodeDocument& d) : CoallescatedCodeDocumentListener (d) {}
    ~LambdaCodeDocumentListener() override { f = {}; }

    void setCallback (std::function<void()> callback) { f = std::move (callback); }
    void codeChanged (bool, int, int) override        { if (f) f(); }

private:
    std::function<void()> f;
};

/** Marks every display row that continues on the next one (a wrapped line) with a small
    return-key arrow, in a strip at the right edge of the text editor.
*/
class LinebreakDisplay  : public juce::Component,
                          public LambdaCodeDocumentListener
{
public:
    explicit LinebreakDisplay (TextDocument& d);

    void setTransform (const juce::AffineTransform& t) { transform = t; repaint(); }
    void paint (juce::Graphics& g) override;

    /** The number of arrows the last paint drew (for the rows in the painted area). */
    int getNumMarksPainted() const noexcept { return numMarks; }

private:
    juce::AffineTransform transform;
    TextDocument* document;
    int numMarks = 0;
};

} // namespace mcl
