#pragma once

#include "engine/processors/effects/MasterEffectProcessor.h"

namespace orvo
{

//==============================================================================
/** The routing matrix as an effect: it adds channels of a generator's multichannel buffer
    into other channels (the matrix's send destinations), for auxiliary signal paths, and
    feeds the matrix's meters before and after the sends.

    It has no attributes and no chains; everything it does is set in its routing matrix.
*/
class RouteEffect  : public MasterEffectProcessor
{
public:
    static juce::Identifier getClassType()                  { return "RouteFX"; }

    RouteEffect (MainController* mc, const juce::String& id);
    ~RouteEffect() override;

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }
    juce::Identifier getType() const override               { return getClassType(); }
    juce::String getName() const override                   { return "Routing Matrix"; }
    juce::String getDescription() const override;

    bool hasTail() const override                           { return false; }

    float getAttribute (int) const override                 { return 0.0f; }
    void applyAttribute (int, float) override               {}

    /** Nothing: the sends work on the whole buffer. */
    void applyEffect (juce::AudioSampleBuffer&, int, int) override {}

    /** Adds every source channel with a send into its destination, in ascending channel
        order, so a channel passes on what lower channels sent to it. Audio thread.
    */
    void processWholeBuffer (juce::AudioSampleBuffer& buffer) override;

private:
    /** Gives the matrix the peak of every watched channel (0 for the others). */
    void reportPeaks (const juce::AudioSampleBuffer& buffer, bool isSource) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RouteEffect)
};

} // namespace orvo
