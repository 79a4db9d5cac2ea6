#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** Takes the screenshots a script asks its Content for and redraws the visual guides; the
    interface views and the shader objects implement it and register with the Content, which
    holds them by weak reference.
*/
class ScreenshotListener
{
public:
    virtual ~ScreenshotListener() = default;

    /** Writes the area of the interface into the file. */
    virtual void writeScreenshot (const juce::File& target, juce::Rectangle<float> area)  { juce::ignoreUnused (target, area); }

    /** Prepares the view for a screenshot (an interface view repaints itself at once). */
    virtual void beginScreenshot() {}

    /** A second preparation pass; the answer is not used. */
    virtual int waitForScreenshot()                                 { return 0; }

    /** The Content's visual guides changed. */
    virtual void guidesChanged() {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScreenshotListener)
};

} // namespace orvo
