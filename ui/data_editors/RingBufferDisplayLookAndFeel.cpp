/*
 * Registers a factory with the display base that returns a new, caller-owned look-and-feel per
 * call.
 */
#include "ui/data_editors/RingBufferDisplayLookAndFeel.h"

namespace orvo
{

void RingBufferDisplayLookAndFeel::install()
{
    RingBufferComponentBase::setDefaultLookAndFeelFactory ([] () -> std::unique_ptr<juce::LookAndFeel>
    {
        return std::make_unique<RingBufferDisplayLookAndFeel>();
    });
}

} // namespace orvo
