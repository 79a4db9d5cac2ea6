#pragma once

#include "scripting/processors/hardcoded/HardcodedScriptProcessor.h"

namespace orvo
{

/** Plays the held key with a velocity taken from a controller, and alternates the sampler's
    round-robin groups in pairs: the odd group of a randomly drawn pair first, its even group
    next.
*/
class CCToNoteProcessor  : public HardcodedScriptProcessor
{
public:
    CCToNoteProcessor (MainController* mc, const juce::String& id, ModulatorSynth* synthToUse);

    static juce::Identifier getClassType()              { return "CC2Note"; }
    juce::Identifier getType() const override           { return getClassType(); }
    juce::String getName() const override               { return "MIDI CC to Note Generator"; }
    juce::String getDescription() const override        { return "deprecated"; }

    void onInit() override;
    void onNoteOn() override;
    void onNoteOff() override;
    void onController() override;
    void onControl (Control* c, const juce::var& value) override;

    /** The group that the latest controller selected (1-based); 0 before any. */
    int getLastSelectedGroup() const noexcept           { return lastSelectedGroup; }

private:
    /** A pair other than the last one; with fewer than two pairs there is none to draw, and
        the single pair 0 is kept.
    */
    int drawPair() noexcept;

    Control* bypassButton = nullptr;
    Control* ccSelector = nullptr;

    juce::Random random;
    std::atomic<int> selectedController { 0 };
    int heldNote = -1;
    std::atomic<int> groupCount { 1 };
    int lastPair = 0;
    int currentPair = 0;
    bool toggle = false;
    int lastSelectedGroup = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CCToNoteProcessor)
};

} // namespace orvo
