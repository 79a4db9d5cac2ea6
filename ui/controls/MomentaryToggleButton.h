#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** A toggle button that can work momentarily: on while it is held, off when released. A right
    press does nothing, so a subclass can use it for its own menu. Message thread only.
*/
class MomentaryToggleButton  : public juce::ToggleButton
{
public:
    explicit MomentaryToggleButton (const juce::String& nameToUse = {})  : juce::ToggleButton (nameToUse) {}

    void setIsMomentary (bool shouldBeMomentary) noexcept    { isMomentary = shouldBeMomentary; }
    bool getIsMomentary() const noexcept                      { return isMomentary; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

private:
    bool isMomentary = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MomentaryToggleButton)
};

} // namespace orvo
