/*
 * Returns the same regular Lato font for each label it is asked about.
 */
#include "ui/data_editors/BiPolarSliderLookAndFeel.h"

#include "ui/data_editors/LatoFonts.h"

namespace orvo
{

juce::Font BiPolarSliderLookAndFeel::getLabelFont (juce::Label&)
{
    return LatoFonts::getRegular (13.0f);
}

} // namespace orvo
