#pragma once

#include "ui/data_editors/PopupLookAndFeel.h"

namespace orvo
{

/** The dark look of dialog windows, text buttons and progress bars. */
class AlertWindowLookAndFeel  : public PopupLookAndFeel
{
public:
    AlertWindowLookAndFeel();
    ~AlertWindowLookAndFeel() override = default;

protected:
    juce::Colour dark { 0xff252525 };
    juce::Colour bright { 0xffaaaaaa };
};

} // namespace orvo
