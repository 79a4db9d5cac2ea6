#pragma once

#include <juce_core/juce_core.h>

namespace kurn::Types
{

/** What a polyphonic node network reports to when the envelope of one of its voices has ended.

    The network's host keeps one registered resetter as a weak reference and hands it to its
    polyphonic network; the script envelope, the polyphonic script effect, the script
    synthesiser and the network voice killer implement it to end their voices.
*/
class VoiceResetter
{
public:
    virtual ~VoiceResetter() = default;

    /** Ends one voice, or every voice when allVoices is true (voiceIndex is then ignored).
        Audio thread, from inside the network's processing.
    */
    virtual void onVoiceReset (bool allVoices, int voiceIndex) = 0;

    /** The number of voices the resetter still counts as playing. */
    virtual int getNumActiveVoices() const = 0;

    /** True when the network's envelopes should report their ends at all. */
    virtual bool shouldResetVoices() const = 0;

    /** The voice a host is starting, -1 while none. A network is reset for a voice as it
        starts, and its envelopes then close their gates: a voice node must not take that for
        the end of the voice it is starting. Audio thread.
    */
    int getStartingVoiceIndex() const noexcept                 { return startingVoiceIndex; }

    /** Marks the voice as starting while it lives (around the reset that starts it) and puts
        the earlier mark back after. A null resetter marks nothing. Audio thread.
    */
    class ScopedStartingVoice
    {
    public:
        ScopedStartingVoice (VoiceResetter* r, int voiceIndex) noexcept
            : resetter (r), previous (r != nullptr ? r->startingVoiceIndex : -1)
        {
            if (resetter != nullptr)
                resetter->startingVoiceIndex = voiceIndex;
        }

        ~ScopedStartingVoice() noexcept
        {
            if (resetter != nullptr)
                resetter->startingVoiceIndex = previous;
        }

    private:
        VoiceResetter* resetter;
        int previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedStartingVoice)
    };

private:
    int startingVoiceIndex = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VoiceResetter)
};

} // namespace kurn::Types
