/*
 * Drives a group manager with seven layers through 200 rounds of note-on, sound collection,
 * controller and note-off, and expects the last 199 to leave the allocation and lock counts clean.
 * In each round the manager handles the note-on before the sampler gathers matching sounds, and
 * each gathered sound is then asked for its start data and group gain. The start callback, the
 * listeners and one full round come before counting begins, so their one-time costs stay out of
 * the result.
 */
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"
#include "tests/realtime/support/RealtimeWatch.h"

namespace orvo
{
namespace
{

using namespace orvo::testing;
using RealtimeGuardGroupManager = ComplexGroupManagerFixture;

struct StartCounter  : public ComplexGroupManager::VoiceStartCallback
{
    void onVoiceStart (std::uint8_t) override    { ++numStarts; }
    int numStarts = 0;
};

/** Note-ons and note-offs through layers of every kind that acts on events and collected
    sounds, with the start records and group gains the sampler asks for each voice.
*/
TEST_F (RealtimeGuardGroupManager, NoteOnsThroughEveryLayerKindNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // RR bits 0-1, keyswitch 2-3, choke 4-5 (ignore 6), custom 7-8, legato 9-11 (ignore 12),
    // release 13-14, crossfade 15-16.
    std::vector<MappedSound> sounds;

    // Two RR values times two release values give four sounds that agree in everything else. For
    // rr = 2 and release = 1 the mask is 2 + 4 + 16 + 128 + 4096 + 8192 + 32768 = 45206.
    for (std::uint64_t rr = 1; rr <= 2; ++rr)
        for (std::uint64_t release = 1; release <= 2; ++release)
            sounds.push_back ({ 60, 64, rr | (1 << 2) | (1 << 4) | (1 << 7) | (1 << 12) | (release << 13) | (1 << 15) });

    auto& gm = makeMap (sounds, { makeLayer ("RR", "a,b"),
                                  makeLayer ("Keyswitch", "x,y", { { "LoKey", 24 } }),
                                  makeLayer ("Choke", "open,closed", { { "ignorable", true }, { "matrixString", "0 0" } }),
                                  makeLayer ("Custom", "c,d", { { "gainMod", true }, { "groupStart", true } }),
                                  makeLayer ("Legato", "", { { "ignorable", true } }),
                                  makeLayer ("Release", "attack,release"),
                                  makeLayer ("XFade", "soft,hard", { { "slotIndex", 1 } }) });

    juce::dsp::ProcessSpec spec { 44100.0, 512, 2 };
    gm.prepare (spec);

    juce::ReferenceCountedObjectPtr<StartCounter> callback (new StartCounter());
    // Index 3 is the Custom layer, the one built with groupStart set.
    gm.registerGroupStartCallback (3, callback.get());
    gm.fadeInGroupEvent (3, 1, 0.01, 0.0);

    // A first pass outside the watch, so that nothing the first note touches is made lazily.
    auto play = [&] (int round)
    {
        const auto key = 60 + round % 5;
        OrvoEvent on (OrvoEvent::Type::NoteOn, round % 16 == 0 ? 24 : key, 100, 1);
        // The note-off below carries the same id, which ties the two events together. The last
        // round, 199, gives 399, well within 16 bits.
        on.setEventId ((std::uint16_t) (round * 2 + 1));
        gm.handleEvent (on);
        sampler.gatherMatchingSounds (on);

        auto& list = sampler.getSoundsToStart();

        for (int i = 0; i < list.size(); ++i)
        {
            const auto d = gm.getVoiceStartData (on, list[i]);
            gm.computeGroupGain (on, i, 0, 512, static_cast<SynthSoundWithBitmask*> (list[i])->getBitmask(), true);
            juce::ignoreUnused (d);
        }

        OrvoEvent cc (OrvoEvent::Type::Controller, 1, round % 128, 1);
        gm.handleEvent (cc);

        OrvoEvent off (OrvoEvent::Type::NoteOff, key, 0, 1);
        off.setEventId ((std::uint16_t) (round * 2 + 1));
        gm.handleEvent (off);
    };

    // An editor shows each layer's value and bypass state.
    struct Editor
    {
        JUCE_DECLARE_WEAK_REFERENCEABLE (Editor)
    } editor;

    for (int i = 0; i < gm.getNumLayers(); ++i)
        gm.getLayer (i)->currentValue.addListener (editor, [] (Editor&, std::uint8_t) {}, false);

    gm.getBypassBroadcaster().addListener (editor, [] (Editor&, std::uint8_t, bool) {}, false);

    play (0);

    RealtimeCounts counts;

    {
        RealtimeWatch watch;

        for (int round = 1; round < 200; ++round)
            play (round);

        // Read while the watch still exists and before the expectations, whose message strings
        // could allocate.
        counts = watch.getCounts();
    }

    EXPECT_TRUE (counts.isClean()) << counts.toString();
    // A clean count would prove little if no voice had started, so the callback must have fired at
    // least once.
    EXPECT_GT (callback->numStarts, 0);
}

} // namespace
} // namespace orvo
