#pragma once

#include "app/frontend/FrontendProcessor.h"
#include "tests/app/frontend/support/SinePreset.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FileHandlerBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::testing
{

/** A mouse event at a position of a component, as the toolkit would deliver it. */
inline juce::MouseEvent createMouseEvent (juce::Component& c, juce::Point<float> position, bool isDown)
{
    const auto now = juce::Time::getCurrentTime();
    const auto modifiers = isDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, modifiers,
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &c, &c, now, position, now, 1, false);
}

/** A project folder of the instrument's developer: the pools read their files below it. */
class UiProjectFolder  : public FileHandlerBase
{
public:
    UiProjectFolder (MainController* mc, const juce::File& root)  : FileHandlerBase (mc), rootFolder (root) {}

    juce::File getRootFolder() const override    { return rootFolder; }

private:
    juce::File rootFolder;
};

} // namespace orvo::testing
