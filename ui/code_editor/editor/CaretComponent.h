#pragma once

#include "ui/code_editor/document/TextDocument.h"

namespace mcl
{

/** Draws one blinking caret per selection and, with a single caret, a faint current-line band.

    A transparent child of the text editor covering its bounds; it ignores the mouse and keeps a
    copy of the editor's view transform.
*/
class CaretComponent  : public juce::Component,
                        public juce::Timer
{
public:
    explicit CaretComponent (const TextDocument& d);
    ~CaretComponent() override;

    void setViewTransform (const juce::AffineTransform& t);
    void restartBlink();

    /** One rectangle per selection whose caret row is not folded away, in component coordinates. */
    juce::Array<juce::Rectangle<float>> getCaretRectangles() const;

    /** 0.6 while the timer is stopped, else the blink curve of the phase. */
    float getBlinkAlpha (float phase) const;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

private:
    float blinkPhase = 0.0f;
    const TextDocument& document;
    juce::AffineTransform viewTransform;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaretComponent)
};

} // namespace mcl
