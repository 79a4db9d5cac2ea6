#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace orvo
{

/** Receives the screenshot requests and guide changes of a script Content.

    The script content component and the shader objects implement it; the Content holds them by
    weak reference. Every operation has an empty default.
*/
class ScreenshotListener
{
public:
    virtual ~ScreenshotListener()                                                { masterReference.clear(); }

    /** Writes the area of the interface into the file. */
    virtual void writeScreenshot (const juce::File& target, juce::Rectangle<float> area)    { juce::ignoreUnused (target, area); }

    virtual void beginScreenshot()                                               {}

    /** Waits until the listener is ready to write; the answer is not used. */
    virtual int waitForScreenshot()                                              { return 0; }

    /** The visual guides of the Content changed. */
    virtual void guidesChanged()                                                 {}

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (ScreenshotListener)
};

} // namespace orvo
