#pragma once

#include "engine/foundation/ui/RingBufferComponentBase.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"

namespace orvo
{

/** The look-and-feel every ring-buffer display owns by default: the interface's global look
    with the displays' default drawing.

    The displays' base sits below the interface and cannot create it; install() hands it a
    factory, so that oscilloscopes, analysers, envelope graphs and plotters built anywhere draw
    their controls and text with the interface's look.
*/
class RingBufferDisplayLookAndFeel  : public GlobalOrvoLookAndFeel,
                                      public RingBufferComponentBase::LookAndFeelMethods
{
public:
    /** Makes every ring-buffer display created from now on own one. Message thread. */
    static void install();
};

} // namespace orvo
