/*
 * Drives a sampler and its group manager with hand-made sounds and layers, and checks which sound
 * indexes a note starts and how the layers are laid out. A sound carries one 64-bit mask in which
 * a layer owns a field of bits: groups count from 1, and 0 means the sound has no value there.
 * Most tests go through makeMap and then read the set that noteOn or send returns; others append
 * children to the layer tree of a bare manager. Edits to that tree take effect within the call,
 * and a refusal comes out of it as a thrown juce::Result. Notes, active values and event ids carry
 * over from step to step, so the order inside a test matters.
 */
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"
#include "tests/engine/modules/sampler/support/GroupManagerRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace orvo
{
namespace
{

using namespace orvo::testing;

using ComplexGroupManagerSelection = ComplexGroupManagerFixture;
using ComplexGroupManagerLayout = ComplexGroupManagerFixture;

//==============================================================================
TEST_F (ComplexGroupManagerSelection, RoundRobinAndKeyswitchPickTheSoundsOfANoteSequence)
{
    // Bits 0-1 round robin (3 groups), bits 2-3 keyswitch (2 articulations at keys 24, 25).
    std::vector<MappedSound> sounds;

    // Both loops start at 1 because 0 in a field means no value. The last sound, ks = 2 and rr =
    // 3, gets 3 | (2 << 2) = 11 and lands at index (2 - 1) * 3 + (3 - 1) = 5.
    for (std::uint64_t ks = 1; ks <= 2; ++ks)
        for (std::uint64_t rr = 1; rr <= 3; ++rr)
            sounds.push_back ({ 30, 127, rr | (ks << 2) });

    // The order of the layers sets the bit order: the three round-robin groups take bits 0-1, so
    // the keyswitch starts at bit 2, as the shift above expects. The switch keys lie below key 30,
    // where the sounds begin, so pressing one collects nothing.
    makeMap (sounds, { makeLayer ("RR", "a,b,c"),
                       makeLayer ("Keyswitch", "sustain,staccato", { { "LoKey", 24 }, { "isChromatic", true } }) });

    // Sound index = (ks - 1) * 3 + (rr - 1).
    const struct { int note; std::set<int> expected; } steps[] =
    {
        { 24, {} },     // selects the first articulation; no sound at the key, so the round robin restarts
        { 60, { 0 } },
        { 60, { 1 } },
        { 60, { 2 } },
        { 25, {} },     // the second articulation
        { 60, { 3 } },
        { 60, { 4 } },
    };

    // The steps share one sampler and build on each other. After key 25 the first note at 60 gives
    // sound 3, not a later one of its articulation, because the switch key also restarted the
    // round robin.
    for (const auto& s : steps)
        EXPECT_EQ (noteOn (s.note), s.expected) << "note " << s.note;
}

TEST_F (ComplexGroupManagerSelection, RoundRobinStepsOncePerNoteAndRestartsAfterANoteWithoutItsSounds)
{
    // Two velocity layers of every round-robin group: both sound per note, the counter steps once.
    std::vector<MappedSound> sounds;

    for (std::uint64_t rr = 1; rr <= 3; ++rr)
    {
        // Group rr owns the indexes 2 * (rr - 1) and 2 * (rr - 1) + 1. Velocity 10 lies in both
        // ranges and starts both sounds; velocity 100 lies only in the second and starts the odd
        // index alone.
        sounds.push_back ({ 60, 60, rr, 0, 63 });
        sounds.push_back ({ 60, 60, rr, 0, 127 });
    }

    sounds.push_back ({ 70, 70, 0 });   // no round-robin value
    makeMap (sounds, { makeLayer ("RR", "a,b,c") });

    EXPECT_EQ (noteOn (60, 10), (std::set<int> { 0, 1 }));
    EXPECT_EQ (noteOn (60, 10), (std::set<int> { 2, 3 }));
    EXPECT_EQ (noteOn (70, 10), std::set<int> {});     // value 2 selects nothing at 70 (it has no value)
    // Without the restart this note would go on to the third group and give sounds 4 and 5.
    EXPECT_EQ (noteOn (60, 10), (std::set<int> { 0, 1 }));
    // The round robin is at its second group, sounds 2 and 3, and velocity 100 is above the limit
    // of 63 on sound 2. So the counter moves on the same way whether a note starts one sound of
    // its group or two.
    EXPECT_EQ (noteOn (60, 100), std::set<int> { 3 });
}

TEST_F (ComplexGroupManagerSelection, AKeyswitchKeepsItsArticulationWhenTheCacheIsRefreshed)
{
    // Keyswitch (keys 24, 25, cached and purgable as its kind has it) on bits 0-1.
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 }, { 62, 62, 1 } },
                        { makeLayer ("Keyswitch", "legato,staccato", { { "LoKey", 24 }, { "isChromatic", true },
                                                                       { "cached", true }, { "purgable", true } }) });

    EXPECT_EQ (noteOn (60), std::set<int> { 0 });     // no articulation chosen: the first
    // There is no sound at key 25, so the returned set is of no interest; the call is made for the
    // articulation it selects.
    noteOn (25);
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });

    // A script purges the articulation that is not in use; the chosen one keeps playing.
    gm.setGroupPurged ("Keyswitch", "legato", true);
    // Purging refreshes the cache. If the refresh put the layer back to its first articulation,
    // this note would look for the purged legato sound instead of sound 1.
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });

    // A map edit that refreshes the cache does not switch it either, nor does an all-notes-off.
    gm.setGroupPurged ("Keyswitch", "legato", false);
    gm.rebuildGroupCache();
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });
    send (OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1));
    EXPECT_EQ (noteOn (60), std::set<int> { 1 });

    // After the refreshes above the switch keys must still work, so the articulation is changed
    // back by hand and not only shown to be kept.
    noteOn (24);
    EXPECT_EQ (noteOn (60), std::set<int> { 0 });
}

TEST_F (ComplexGroupManagerSelection, ValuesAScriptChoseSurviveACacheRefresh)
{
    // A custom articulation layer on bits 0-1, a plain ignorable one on bits 2-3 (ignore bit 4).
    auto& gm = makeMap ({ { 60, 60, 1 | (1 << 2) }, { 60, 60, 2 | (1 << 2) }, { 60, 60, 2 | (2 << 2) }, { 60, 60, 2 | (1 << 4) } },
                        { makeLayer ("Custom", "sustain,staccato", { { "id", "art" }, { "purgable", true } }),
                          makeLayer ("Ignore", "p,f", { { "id", "dyn" }, { "ignorable", true } }) });

    // The values become art = 2 and dyn = 1. Sound 0 fails on art and sound 2 on dyn (it holds 2);
    // sound 1 matches both, and sound 3 matches art while its ignore bit, 1 << 4, lets it through
    // the dyn layer.
    gm.setActiveToken ("art", "staccato", 0);
    gm.setActiveToken ("dyn", "p", 0);
    EXPECT_EQ (noteOn (60), (std::set<int> { 1, 3 }));

    // The script purges the articulation it left; the other layers' edits refresh too.
    gm.setGroupPurged ("art", "sustain", true);
    EXPECT_EQ (noteOn (60), (std::set<int> { 1, 3 }));

    gm.setGroupPurged ("art", "sustain", false);
    gm.rebuildGroupCache();
    EXPECT_EQ (noteOn (60), (std::set<int> { 1, 3 }));

    // A tokens edit makes every layer anew: they start without a value.
    gm.getLayerData().getChild (0).setProperty ("tokens", "sustain,staccato,legato", nullptr);
    // A layer without a value does not filter, so sounds of both articulations and both dynamics
    // start together. That differs from setting the value 0, which selects the sounds that have no
    // group in the layer.
    EXPECT_EQ (noteOn (60), (std::set<int> { 0, 1, 2, 3 }));
}

TEST_F (ComplexGroupManagerSelection, KeyswitchKeysFollowLoKeyAndTheWhiteKeys)
{
    auto& gm = makeMap ({ { 0, 127, 1 } }, { makeLayer ("Keyswitch", "a,b,c,d", { { "LoKey", 24 } }) });
    // The cast pointer is used again after the property edits below. That holds for isChromatic
    // and LoKey, which update the key table of the existing layer; an edit of the tokens makes the
    // layers anew, and a pointer taken before it must not be used afterwards.
    auto* ks = dynamic_cast<ComplexGroupManager::KeyswitchLayer*> (gm.getLayer (0));
    ASSERT_NE (ks, nullptr);

    const struct { int loKey; bool chromatic; std::vector<int> keys; } cases[] =
    {
        { 24, false, { 24, 26, 28, 29 } },
        { 24, true, { 24, 25, 26, 27 } },
        { 125, true, { 125, 126, 127 } },      // the fourth token falls above 127 and gets no key
    };

    // A ValueTree reports a property only when its value changes. From the first case to the
    // second LoKey stays 24, so the isChromatic write alone has to refresh the table; from the
    // second to the third it is the LoKey write alone.
    for (const auto& c : cases)
    {
        gm.getLayerData().getChild (0).setProperty ("isChromatic", c.chromatic, nullptr);
        gm.getLayerData().getChild (0).setProperty ("LoKey", c.loKey, nullptr);

        std::vector<int> keys;

        for (int k = 0; k < 128; ++k)
        {
            // An entry of 0 marks a key that switches nothing; other entries hold the token's
            // number counted from 1. As the keys are walked upwards, the number must equal the
            // count of keys found so far: with white keys from 24, key 28 is the third and holds
            // 3.
            if (ks->keyTable[(size_t) k] != 0)
            {
                keys.push_back (k);
                EXPECT_EQ ((int) ks->keyTable[(size_t) k].load(), (int) keys.size());
            }
        }

        EXPECT_EQ (keys, c.keys) << "LoKey " << c.loKey;
    }
}

TEST_F (ComplexGroupManagerSelection, LayerValuesFilterTheSoundsAndIgnoreBitsPassEveryValue)
{
    // Layer 0: plain, 3 groups (bits 0-1). Layer 1: ignorable, 2 groups (bits 2-3, ignore bit 4).
    auto& gm = makeMap ({ { 60, 60, 1 | (1 << 2) }, { 60, 60, 2 | (1 << 2) }, { 60, 60, 1 << 2 },
                          { 60, 60, 1 | (2 << 2) }, { 60, 60, 1 | (1 << 4) }, { 60, 60, 1 } },
                        { makeLayer ("Ignore", "a,b,c"), makeLayer ("Custom", "x,y", { { "id", "art" }, { "ignorable", true } }) });

    const struct { int value0, value1; std::set<int> expected; } cases[] =
    {
        { 2, 1, { 1 } },
        { 0, 1, { 2 } },
        { 1, 1, { 0, 4 } },         // sound 4 ignores layer 1 and plays for every value
        { 1, 2, { 3, 4 } },
        { 1, 255, { 4 } },
        { 1, 0, { 4, 5 } },
    };

    // Values 0 and 255 are not the same. With layer 0 at 1, the value 0 in layer 1 matches sound
    // 5, whose field is empty, while 255 matches no field and leaves just sound 4, which passes by
    // its ignore bit.
    for (const auto& c : cases)
    {
        gm.setLayerValue (0, (std::uint8_t) c.value0, 0);
        gm.setLayerValue (1, (std::uint8_t) c.value1, 0);
        EXPECT_EQ (noteOn (60), c.expected) << c.value0 << " " << c.value1;
    }
}

TEST_F (ComplexGroupManagerSelection, NotesOutsideTheKeyboardCollectNothing)
{
    makeMap ({ { 0, 127, 0 } }, { makeLayer ("Ignore", "a") });

    // The third argument shifts the key: 10 - 20 = -10 here and 120 + 10 = 130 on the next line.
    // The sound covers keys 0 to 127, so an empty set can only come from the shifted key being off
    // the keyboard; key 127 itself still plays.
    EXPECT_EQ (noteOn (10, 100, -20), std::set<int> {});
    EXPECT_EQ (noteOn (120, 100, 10), std::set<int> {});
    EXPECT_EQ (noteOn (127), std::set<int> { 0 });
}

TEST_F (ComplexGroupManagerSelection, ACachedLayerKeepsOneEntryPerGroupAndPlaysTheActiveOne)
{
    auto& gm = makeMap ({ { 60, 60, 1 }, { 60, 60, 2 }, { 60, 60, 2 } },
                        { makeLayer ("Custom", "a,b", { { "cached", true } }) });

    // Entries are counted per group, not per sound: three sounds in two groups make two entries.
    EXPECT_EQ (gm.getNumCacheEntries(), 2);

    gm.setLayerValue (0, 2, 0);
    EXPECT_EQ (noteOn (60), (std::set<int> { 1, 2 }));

    // The value 0 has no group and thus no entry to play, so the note stays silent and does not
    // fall back to the last active group.
    gm.setLayerValue (0, 0, 0);
    EXPECT_EQ (noteOn (60), std::set<int> {});
}

TEST_F (ComplexGroupManagerSelection, TheSamplerTakesItsLayersFromTheMapsLayersChild)
{
    addSound ({ 60, 60, 1 });

    juce::ValueTree layers ("Layers");
    layers.appendChild (makeLayer ("RR", "a,b"), nullptr);
    // The call creates the manager from the tree: the layers come in through the same kind of
    // "Layers" node that the sampler's state holds.
    SampleMapSamplerCalls::applyGroupManagerLayers (&sampler, layers);

    ASSERT_NE (sampler.getGroupManager(), nullptr);
    EXPECT_EQ (sampler.getGroupManager()->getNumLayers(), 1);
    EXPECT_EQ (sampler.getGroupManager()->getLayerId (0), juce::Identifier ("RR"));

    // An empty ValueTree is invalid and stands for a map without layers; the manager is then
    // removed, not left behind with zero layers.
    SampleMapSamplerCalls::applyGroupManagerLayers (&sampler, {});
    EXPECT_EQ (sampler.getGroupManager(), nullptr);
}

TEST_F (ComplexGroupManagerLayout, ALegatoLayerSpansTheKeysTheSoundsPlayAfterTheirEdgesAreDragged)
{
    // Keys 40-41, 50 and 126-127: one group per key from the lowest to the highest, 127 included.
    auto& gm = makeMap ({ { 40, 41, 0 }, { 50, 50, 0 }, { 126, 127, 0 } }, { makeLayer ("Legato", "") });

    // The layer is fetched again on every call, since a token write replaces the layer objects and
    // an earlier pointer would dangle. The size is asserted before the last token is read by
    // index. A failing ASSERT leaves only this lambda, and the test goes on after it.
    const auto expectSpan = [&gm] (int numKeys, const juce::String& lowest, const juce::String& highest)
    {
        auto* legato = gm.getLayer (0);
        ASSERT_NE (legato, nullptr);
        EXPECT_EQ ((int) legato->numTokens, numKeys);
        ASSERT_EQ (legato->tokens.size(), numKeys);
        EXPECT_EQ (legato->tokens[0], lowest);
        EXPECT_EQ (legato->tokens[numKeys - 1], highest);
    };

    // 127 - 40 + 1 = 88 keys. The gaps between the sounds count too, because the span runs from
    // the lowest key to the highest. Key 60 is named C3, so 40 is E1 and 127 is G8.
    expectSpan (88, "E1", "G8");

    // An editor drags the lowest edge down and the highest one down (these sounds have no map,
    // so the test hands each tree change to its sound as a map does); a token write makes the
    // layers anew from the sounds.
    const auto drag = [this] (int soundIndex, const juce::Identifier& edge, int key)
    {
        auto* sound = sampler.getSamplerSound (soundIndex);
        auto tree = sound->getSampleTree();
        tree.setProperty (edge, key, nullptr);
        sound->applyPropertyValue (edge, key);
    };

    drag (0, SampleIds::LoKey, 36);
    // Sound 2 moves from 126-127 to 118-120 in two writes, and its LoKey lies above its HiKey
    // between them. The span is compared only after both writes.
    drag (2, SampleIds::HiKey, 120);
    drag (2, SampleIds::LoKey, 118);
    // The text itself is of no account to a legato layer, which takes its tokens from the keys of
    // the sounds. It only has to differ from the empty string stored before, as an unchanged
    // property sends no change. The new span is 120 - 36 + 1 = 85 keys.
    gm.getLayerData().getChild (0).setProperty ("tokens", "anything", nullptr);

    expectSpan (85, "C1", "C8");
}

TEST_F (ComplexGroupManagerSelection, ALegatoNotePlaysTheIntervalFromTheHeldKeyOnTheEightSampleRaster)
{
    // The legato layer has one group per key 60..64: bits 0-2 and the ignore bit 3. Sustain
    // sounds ignore it; the interval from 60 sits at 62 with the value of key 60.
    auto& gm = makeMap ({ { 60, 60, 1 << 3 }, { 62, 62, 1 << 3 }, { 62, 62, 1 }, { 64, 64, 1 << 3 } },
                        { makeLayer ("Legato", "", { { "ignorable", true } }) });

    // Five keys need three bits, with values 1 for key 60 up to 5 for key 64, so the ignore bit is
    // 1 << 3. No tokens are edited in this test, so the pointer stays good for the value lambda
    // below.
    auto* legato = gm.getLayer (0);
    ASSERT_EQ ((int) legato->numTokens, 5);
    EXPECT_EQ (legato->tokens[0], "C3");
    auto value = [legato] { return (int) std::get<0> (legato->currentValue.getLastValue()); };

    OrvoEvent first (OrvoEvent::Type::NoteOn, 60, 100, 1);
    EXPECT_EQ (send (first), std::set<int> { 0 });
    // 255 is the value while no earlier key is held. It matches no group, so just the sounds with
    // the ignore bit play, here the sustain at 60.
    EXPECT_EQ (value(), 255);
    EXPECT_EQ (gm.getNumGroupEvents(), 0);      // the first note of a phrase has no transition
    // The id is copied now because the next send overwrites lastEventId, and the release of the
    // first note further down needs it.
    const auto firstId = lastEventId;

    OrvoEvent second (OrvoEvent::Type::NoteOn, 62, 100, 1);
    // Key 60 is still held, so its value 1 selects the interval, sound 2, beside the sustain,
    // sound 1. Each of the two gets its own group event, hence the count of 2 below.
    EXPECT_EQ (send (second), (std::set<int> { 1, 2 }));
    EXPECT_EQ (value(), 1);
    ASSERT_EQ (gm.getNumGroupEvents(), 2);

    for (int i = 0; i < gm.getNumGroupEvents(); ++i)
    {
        const auto& entry = gm.getGroupEvent (i);
        // The remainder of 0 asks for a start delay in whole steps of eight samples; a delay of 0
        // passes as well.
        EXPECT_EQ (std::fmod (entry.values[ComplexGroupManager::EventDelay], 8.0), 0.0);
        EXPECT_EQ (entry.values[ComplexGroupManager::EventFadeTime], 0.05);

        // Interval and sustain fade in from silence.
        EXPECT_TRUE (entry.gainSet);
        EXPECT_EQ (entry.values[ComplexGroupManager::EventFadeGain], 0.0);
    }

    // The older note's release changes nothing; the held note's release ends the phrase.
    OrvoEvent offFirst (OrvoEvent::Type::NoteOff, 60, 0, 1);
    // The release carries the id of the note it ends. The phrase follows the newest note, 62, so
    // releasing 60 must leave the value at 1, whereas the release of 62 sets it back to 255.
    offFirst.setEventId ((std::uint16_t) firstId);
    gm.handleEvent (offFirst);
    EXPECT_EQ (value(), 1);

    OrvoEvent offSecond (OrvoEvent::Type::NoteOff, 62, 0, 1);
    offSecond.setEventId ((std::uint16_t) lastEventId);
    gm.handleEvent (offSecond);
    EXPECT_EQ (value(), 255);
    // With the phrase ended, key 64 counts as a first note again and starts its sustain alone.
    EXPECT_EQ (send (OrvoEvent (OrvoEvent::Type::NoteOn, 64, 100, 1)), std::set<int> { 3 });
}

TEST_F (ComplexGroupManagerSelection, LayersTheMapDidNotBringAreKeptInTheSamplersState)
{
    makeMap ({ { 60, 60, 1 } }, { makeLayer ("RR", "a,b"), makeLayer ("Custom", "x", { { "id", "art" } }) });

    const auto state = sampler.exportState();
    const auto layers = state.getChildWithName ("Layers");
    ASSERT_TRUE (layers.isValid());
    EXPECT_EQ (layers.getNumChildren(), 2);

    // Dropping the manager before the restore makes sure that the layers found afterwards were
    // read from the state and are not those of makeMap.
    sampler.enableGroupManager (false);
    sampler.restoreState (state);

    ASSERT_NE (sampler.getGroupManager(), nullptr);
    EXPECT_EQ (sampler.getGroupManager()->getNumLayers(), 2);
    EXPECT_EQ (sampler.getGroupManager()->getLayerIndex ("art"), 1);
}

TEST_F (ComplexGroupManagerSelection, SavingARestoredStateGivesTheSameLayers)
{
    makeMap ({ { 60, 60, 1 } }, { makeLayer ("RR", "a,b"), makeLayer ("XFade", "p,f", { { "fader", "RMS" } }),
                                  makeLayer ("Custom", "x", { { "id", "art" }, { "gainMod", true } }) });

    // The three layers are of different kinds and carry properties of their own, such as fader and
    // gainMod. The comparison covers the whole tree, so a property lost or added on the way
    // through a restore shows up as a difference.
    const auto state = sampler.exportState();
    const auto first = state.getChildWithName ("Layers");
    ASSERT_TRUE (first.isValid());

    sampler.enableGroupManager (false);
    sampler.restoreState (state);

    const auto second = sampler.exportState().getChildWithName ("Layers");
    EXPECT_TRUE (second.isEquivalentTo (first)) << second.toXmlString() << first.toXmlString();
}

TEST_F (ComplexGroupManagerSelection, AStateWithLayersThatCannotBeMadeRestoresTheRest)
{
    makeMap ({ { 60, 60, 1 } }, { makeLayer ("RR", "a,b") });
    // A changed point makes the exported table differ from a fresh one. Together with the reset
    // before the restore, this lets the last check show that the tables are restored even though
    // some layers are refused.
    sampler.getCrossfadeTable (2)->setTablePoint (1, 1.0f, 0.25f, 0.5f);

    auto state = sampler.exportState();
    // A ValueTree is a handle to shared data, so the children appended to layers below also become
    // part of state.
    auto layers = state.getChildWithName ("Layers");
    ASSERT_TRUE (layers.isValid());

    // A second layer of the same id and one that is both cached and ignorable.
    layers.appendChild (makeLayer ("RR", "c"), nullptr);
    layers.appendChild (makeLayer ("Custom", "x", { { "id", "bad" }, { "cached", true }, { "ignorable", true } }), nullptr);
    layers.appendChild (makeLayer ("Custom", "y", { { "id", "art" } }), nullptr);

    sampler.enableGroupManager (false);
    sampler.getCrossfadeTable (2)->reset();

    // A refused layer throws a juce::Result when it is appended to a manager's own tree;
    // restoreState has to keep that from its caller.
    EXPECT_NO_THROW (sampler.restoreState (state));

    ASSERT_NE (sampler.getGroupManager(), nullptr);
    EXPECT_EQ (sampler.getGroupManager()->getLayerIndex ("RR"), 0);
    // Refused layers take no index: art is the fourth child in the state but the second layer
    // made.
    EXPECT_EQ (sampler.getGroupManager()->getLayerIndex ("art"), 1);
    EXPECT_EQ (sampler.getCrossfadeTable (2)->exportData(), state.getProperty ("Group2Table").toString());
}

//==============================================================================
TEST_F (ComplexGroupManagerLayout, FieldsFollowTheTokenCountsAndIgnoreBitsSitAboveThem)
{
    // A field must hold the values 0 to numTokens, so 3 tokens fit in two bits, 4 need three and 8
    // need four; no tokens take no bits. In the third layout 8 tokens fill bits 0-3 (0xf), 7 fill
    // bits 4-6 (0x70) with the ignore bit at 7 (0x80), and the next layer starts at bit 8.
    struct LayerSpec { int numTokens; bool ignorable; int offset; std::uint64_t mask, ignore; };

    const std::vector<std::vector<LayerSpec>> layouts =
    {
        { { 1, false, 0, 0x1, 0 }, { 2, false, 1, 0x6, 0 }, { 3, false, 3, 0x18, 0 } },
        { { 3, true, 0, 0x3, 0x4 }, { 4, false, 3, 0x38, 0 } },
        { { 8, false, 0, 0xf, 0 }, { 7, true, 4, 0x70, 0x80 }, { 15, false, 8, 0xf00, 0 } },
        { { 0, false, 0, 0, 0 }, { 254, false, 0, 0xff, 0 } },
    };

    for (const auto& layout : layouts)
    {
        ComplexGroupManager gm;

        {
            // The extra braces end the delayer before the layers are read, so the checks see the
            // layout after its destructor has run.
            ComplexGroupManager::ScopedUpdateDelayer sud (gm);

            for (size_t i = 0; i < layout.size(); ++i)
                gm.getLayerData().appendChild (makeLayer ("Custom", makeTokens (layout[i].numTokens),
                                                          { { "id", "l" + juce::String ((int) i) }, { "ignorable", layout[i].ignorable } }),
                                               nullptr);
        }

        for (size_t i = 0; i < layout.size(); ++i)
        {
            auto* l = gm.getLayer ((int) i);
            EXPECT_EQ ((int) l->numTokens, layout[i].numTokens);
            EXPECT_EQ ((int) l->bitOffset, layout[i].offset) << "layer " << i;
            EXPECT_EQ (l->valueMask, layout[i].mask) << "layer " << i;
            EXPECT_EQ (l->ignoreMask, layout[i].ignore) << "layer " << i;
        }
    }
}

TEST_F (ComplexGroupManagerLayout, TokensLoseDuplicatesAndEmptyEntriesBeforeTheyAreTrimmed)
{
    EXPECT_EQ (ComplexGroupManager::parseTokens ("a,a,b"), (juce::StringArray { "a", "b" }));
    // Duplicates are compared with their spaces: "a" and " a" differ, both stay, and trimming then
    // makes them equal. Code that uses the list cannot count on its tokens being unique.
    EXPECT_EQ (ComplexGroupManager::parseTokens ("a, a"), (juce::StringArray { "a", "a" }));
    EXPECT_EQ (ComplexGroupManager::parseTokens ("a,,  ,b"), (juce::StringArray { "a", "b" }));
}

TEST_F (ComplexGroupManagerLayout, ALayerWithoutIdTakesItsTypeNameAndNewIdsCount)
{
    ComplexGroupManager gm;
    gm.getLayerData().appendChild (makeLayer ("RR", "a,b"), nullptr);
    EXPECT_EQ (gm.getLayerId (0), juce::Identifier ("RR"));
    // The plain type name is taken by the first layer, so a number is added; Choke is still free
    // and comes back without one.
    EXPECT_EQ (gm.createUniqueLayerId (ComplexGroupManager::LayerType::RR), juce::Identifier ("RR1"));
    EXPECT_EQ (gm.createUniqueLayerId (ComplexGroupManager::LayerType::Choke), juce::Identifier ("Choke"));

    // The id is read from the tree as it is now, so a rename is found at once under the new name.
    gm.getLayerData().getChild (0).setProperty ("id", "Steps", nullptr);
    EXPECT_EQ (gm.getLayerIndex ("Steps"), 0);
}

TEST_F (ComplexGroupManagerLayout, LayoutsTheSelectionCannotServeAreRefused)
{
    const juce::String bigTokens = makeTokens (200);   // 8 bits each

    // In each case the last layer is the one to be refused, and an empty message means that all
    // are accepted. Eight layers of 200 tokens use exactly 8 * 8 = 64 bits, so even a single token
    // in a ninth is too much. The last case shows that three ignorable layers still leave room for
    // a plain one.
    const struct { std::vector<juce::ValueTree> layers; juce::String message; } cases[] =
    {
        { { makeLayer ("Custom", "a", { { "cached", true }, { "ignorable", true } }) }, "Can't bypass & cache groups" },
        { { makeLayer ("RR", "a"), makeLayer ("Custom", "a", { { "id", "RR" } }) }, "Group ID already exists" },
        { { makeLayer ("Custom", "a", { { "id", "a" }, { "ignorable", true } }), makeLayer ("Custom", "a", { { "id", "b" }, { "ignorable", true } }),
            makeLayer ("Custom", "a", { { "id", "c" }, { "ignorable", true } }), makeLayer ("Custom", "a", { { "id", "d" }, { "ignorable", true } }) },
          "A layout can hold at most 3 ignorable layers" },
        { { makeLayer ("Custom", "a,b", { { "id", "a" }, { "cached", true } }), makeLayer ("Custom", "a,b", { { "id", "b" }, { "cached", true } }) },
          "Only one layer can be cached" },
        { { makeLayer ("Custom", bigTokens, { { "id", "a" } }), makeLayer ("Custom", bigTokens, { { "id", "b" } }),
            makeLayer ("Custom", bigTokens, { { "id", "c" } }), makeLayer ("Custom", bigTokens, { { "id", "d" } }),
            makeLayer ("Custom", bigTokens, { { "id", "e" } }), makeLayer ("Custom", bigTokens, { { "id", "f" } }),
            makeLayer ("Custom", bigTokens, { { "id", "g" } }), makeLayer ("Custom", bigTokens, { { "id", "h" } }),
            makeLayer ("Custom", "a", { { "id", "i" } }) },
          "The layers need more than 64 bits" },
        { { makeLayer ("Legato", "") }, "You need to add samples before creating a legato layer" },
        // A value is one byte: the 255th token stands for the ignore value, a 256th has none.
        { { makeLayer ("Custom", makeTokens (256)) }, "A layer can hold at most 255 groups" },
        { { makeLayer ("Custom", makeTokens (300)) }, "A layer can hold at most 255 groups" },
        { { makeLayer ("Custom", makeTokens (255)) }, {} },
        { { makeLayer ("Custom", "a", { { "id", "a" }, { "ignorable", true } }), makeLayer ("Custom", "a", { { "id", "b" }, { "ignorable", true } }),
            makeLayer ("Custom", "a", { { "id", "c" }, { "ignorable", true } }), makeLayer ("Custom", "a", { { "id", "d" } }) }, {} },
    };

    for (const auto& c : cases)
    {
        ComplexGroupManager gm;
        // The sampler of the fixture has no sounds in this test, which is what the legato case
        // needs to be refused.
        gm.initialise (&sampler);
        juce::String message;

        for (size_t i = 0; i < c.layers.size(); ++i)
        {
            try
            {
                // The exception passes through appendChild, from the manager's reaction to the new
                // child. The layers made before it stay, so the count equals the index of the
                // refused one.
                gm.getLayerData().appendChild (c.layers[i], nullptr);
            }
            catch (const juce::Result& r)
            {
                message = r.getErrorMessage();
                EXPECT_EQ (i, c.layers.size() - 1) << "refused too early: " << message;
                EXPECT_EQ (gm.getNumLayers(), (int) i);
            }
        }

        EXPECT_EQ (message, c.message);
    }
}

TEST_F (ComplexGroupManagerLayout, ARefusedLayerLeavesTheLaterLayersInPlaceWhenTheLayersAreRebuilt)
{
    ComplexGroupManager gm;
    auto data = gm.getLayerData();
    data.appendChild (makeLayer ("Custom", "a", { { "id", "first" } }), nullptr);
    EXPECT_THROW (data.appendChild (makeLayer ("Custom", "a", { { "id", "first" } }), nullptr), juce::Result);
    data.appendChild (makeLayer ("Custom", "a,b,c", { { "id", "last" } }), nullptr);
    // The refused child stays in the tree: there are three children but two layers, so child and
    // layer indexes differ from here on. "last" is child 2 and layer 1.
    ASSERT_EQ (gm.getNumLayers(), 2);

    // Editing the first layer's tokens makes every layer again: the duplicate is still refused,
    // and reported, but the layer after it is made as it was when its child was added.
    try
    {
        // The rebuild has to carry on past the duplicate and throw only after the later layers are
        // made. If it threw at once, "last" would be missing below.
        data.getChild (0).setProperty ("tokens", "a,b", nullptr);
        ADD_FAILURE() << "the refusal is not reported";
    }
    catch (const juce::Result& r)
    {
        EXPECT_EQ (r.getErrorMessage(), "Group ID already exists");
    }

    ASSERT_EQ (gm.getNumLayers(), 2);
    EXPECT_EQ (gm.getLayerIndex ("first"), 0);
    EXPECT_EQ (gm.getLayerIndex ("last"), 1);
    // With two tokens "first" now needs two bits where one was enough, so "last" moves from bit 1
    // to bit 2 and its mask from 0x6 to 0xc.
    EXPECT_EQ (gm.getLayer (1)->bitOffset, 2);
    EXPECT_EQ (gm.getLayer (1)->valueMask, (std::uint64_t) 0xc);
}

TEST_F (ComplexGroupManagerLayout, NormalisedGroupValuesSpanTheGroupsAndAOneGroupLayerAnswersOne)
{
    auto& gm = makeMap ({ { 60, 60, 1 | (3 << 1) }, { 60, 60, 0 } },
                        { makeLayer ("Custom", "a", { { "id", "one" } }), makeLayer ("Custom", "a,b,c", { { "id", "three" } }) });

    auto* withValues = sampler.getSamplerSound (0);
    auto* withoutValues = sampler.getSamplerSound (1);

    // The results fit (value - 1) / (groups - 1), so the third of three groups gives 2 / 2 = 1.0.
    // With a single group that would be 0 / 0, and the answer is 1.0 instead. A sound without a
    // value and a layer index that does not exist also give 1.0, which leaves a gain multiplied by
    // it unchanged.
    EXPECT_EQ (gm.getNormalisedGroupValue (0, withValues), 1.0);
    EXPECT_FALSE (std::isnan (gm.getNormalisedGroupValue (0, withValues)));
    EXPECT_EQ (gm.getNormalisedGroupValue (1, withValues), 1.0);
    EXPECT_EQ (gm.getNormalisedGroupValue (1, withoutValues), 1.0);
    EXPECT_EQ (gm.getNormalisedGroupValue (7, withValues), 1.0);

    // The values are given by layer id. Group 2 of 3 gives (2 - 1) / (3 - 1) = 0.5, and its token
    // is the second, "b".
    gm.setSoundLayerValues (withValues, { { "three", 2 } }, false);
    EXPECT_EQ (gm.getNormalisedGroupValue (1, withValues), 0.5);
    EXPECT_EQ (gm.getTokenForSound (withValues, 1), "b");
}

TEST_F (ComplexGroupManagerLayout, TokensSetTheActiveValueAndUnknownOnesFail)
{
    auto& gm = makeMap ({ { 60, 60, 1 } }, { makeLayer ("Custom", "a,b", { { "id", "art" }, { "ignorable", true } }) });

    // "all" is not in the token list, yet this ignorable layer accepts it. The next call replaces
    // it with the token's number, 2 for "b".
    gm.setActiveToken ("art", "all", 0);
    gm.setActiveToken ("art", "b", 0);
    EXPECT_EQ (std::get<0> (gm.getLayer (0)->currentValue.getLastValue()), 2);

    try
    {
        gm.setActiveToken ("art", "c", 0);
        FAIL() << "no failure";
    }
    catch (const juce::Result& r)
    {
        EXPECT_EQ (r.getErrorMessage(), "Cannot find token c at layer art");
    }
}

TEST_F (ComplexGroupManagerLayout, BitmasksFromTokenTextSetValuesAndIgnoreBits)
{
    auto& gm = makeMap ({ { 60, 60, 0 } }, { makeLayer ("Custom", "a,b", { { "id", "x" } }),
                                             makeLayer ("Custom", "c,d", { { "id", "y" }, { "ignorable", true } }),
                                             makeLayer ("Custom", "e,f,g", { { "id", "z" } }) });

    // x: bits 0-1, y: bits 2-3 and ignore bit 4, z: bits 5-6.
    EXPECT_EQ (gm.createBitmaskFromTokens ("b_all_g", 0), (std::uint64_t) (2 | (1 << 4) | (3 << 5)));
    // The second argument skips that many leading parts, here "sample". The unknown "q" raises no
    // error and leaves z without a value, so the mask is 1 + 8 = 9, the number passed on the next
    // line.
    EXPECT_EQ (gm.createBitmaskFromTokens ("sample_a_d_q", 1), (std::uint64_t) (1 | (2 << 2)));
    EXPECT_EQ (gm.getUnassignedCount (9), (std::pair<int, int> { 1, 0 }));
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

using namespace orvo::testing;
using ComplexGroupManagerLargeMaps = ComplexGroupManagerFixture;

TEST_F (ComplexGroupManagerLargeMaps, ThousandsOfSoundsOnOneKeyStartTheFirst255InMapOrder)
{
    std::vector<MappedSound> sounds;

    // Values alternate between 1 and 2, so the sounds with value 1 have the even indexes and 2000
    // of them match at key 60, far more than the 255 a note can start.
    for (int i = 0; i < 4000; ++i)
        sounds.push_back ({ 60, 60, (std::uint64_t) (1 + i % 2) });

    // Key 61 holds as many matching sounds as a note can start; key 60 sixteen times more.
    for (int i = 0; i < 255; ++i)
        sounds.push_back ({ 61, 61, 1 });

    makeMap (sounds, { makeLayer ("Custom", "a,b", { { "ignorable", true } }) });
    sampler.getGroupManager()->setLayerValue (0, 1, 0);

    const auto picked = noteOn (60);
    // The size is asserted first because begin and rbegin must not be dereferenced on an empty
    // set. The 255 lowest even indexes run from 0 to 508.
    ASSERT_EQ (picked.size(), 255u);
    EXPECT_EQ (*picked.begin(), 0);
    EXPECT_EQ (*picked.rbegin(), 2 * 254);

    // A full collection ends the walk: the note costs about what a key of 255 sounds costs.
    auto fastestNoteOn = [this] (int key)
    {
        const OrvoEvent e (OrvoEvent::Type::NoteOn, key, 100, 1);
        auto fastest = 1.0e9;

        for (int i = 0; i < 30; ++i)
        {
            const auto start = juce::Time::getHighResolutionTicks();
            sampler.gatherMatchingSounds (e);
            fastest = juce::jmin (fastest, (double) (juce::Time::getHighResolutionTicks() - start));
        }

        return fastest;
    };

    // At key 60 every second sound is filtered out, so 255 matches are reached after 509 sounds,
    // about twice the work of key 61. The factor 4 leaves room for noise but stays well below the
    // roughly 16 that a walk over all 4000 would cost.
    EXPECT_LT (fastestNoteOn (60), 4.0 * fastestNoteOn (61));
}

} // namespace
} // namespace orvo
