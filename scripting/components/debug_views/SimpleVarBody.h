#pragma once

#include "ui/controls/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** One script value as a line of text in a debug map. A click on an object or array opens a
    JSON viewer in the enclosing floating tile's popup. An array or object is shared with its
    owner, so later changes show. Message thread.
*/
class SimpleVarBody  : public ComponentWithPreferredSize,
                       public juce::Component
{
public:
    explicit SimpleVarBody (const juce::var& v);

    int getPreferredHeight() const override     { return 32; }
    int getPreferredWidth() const override      { return 128; }

    /** A debuggable object's debug name, anything else as text. */
    static juce::String getDisplayText (const juce::var& v);

    /** The 600 x 400 "JSON Viewer" on a copy of an object or array; none for other values. */
    static std::unique_ptr<juce::Component> createJsonViewer (const juce::var& v);

    const juce::var& getValue() const noexcept  { return value; }
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

protected:
    juce::var value;
    juce::String text;
};

} // namespace orvo
