#pragma once

#include "ui/controls/ComponentWithPreferredSize.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace ScriptingObjects
{

/** A placeholder body: a faint diagonal gradient with a light outline. */
class DummyComponent  : public juce::Component,
                        public ComponentWithPreferredSize
{
public:
    DummyComponent (int width = 128, int height = 32) : preferredWidth (width), preferredHeight (height) {}

    int getPreferredHeight() const override     { return preferredHeight; }
    int getPreferredWidth() const override      { return preferredWidth; }

    void paint (juce::Graphics& g) override;

private:
    int preferredWidth, preferredHeight;
};

} // namespace ScriptingObjects
} // namespace orvo
