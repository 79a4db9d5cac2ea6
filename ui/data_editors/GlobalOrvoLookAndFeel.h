#pragma once

#include "ui/data_editors/AlertWindowLookAndFeel.h"

namespace orvo
{

/** The interface's default look of sliders, knobs, toggle buttons and slider text boxes; the
    main controller holds one as the global look-and-feel of the interface.

    It carries the colours and fonts of the default look; its own drawing of the widgets is not
    built yet, so they are drawn as the dark dialog look draws them.
*/
class GlobalOrvoLookAndFeel  : public AlertWindowLookAndFeel
{
public:
    /** The colour ids that controls, editors and scripted look-and-feels share. */
    enum FrameworkColourIds
    {
        componentBackgroundColour = 0xff123532,
        itemColour1 = 0xff123533,
        itemColour2 = 0xff123534,
        bgColour = 0xff123535,
        textColour = 0xff123536
    };

    GlobalOrvoLookAndFeel();
    ~GlobalOrvoLookAndFeel() override = default;

    /** Gives the component the default of each framework colour. */
    static void setDefaultColours (juce::Component& c);
};

} // namespace orvo
