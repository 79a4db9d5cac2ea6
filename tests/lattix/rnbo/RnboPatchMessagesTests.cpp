// The tape saturation patch's messages: its number boxes report on the outport, take "valin"
// and "format", its presets write and read the five values, and the host's transport reaches it.
#include "lattix/rnbo/CoreObject.h"
#include "lattix/rnbo/RnboTubeTapeSaturation.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace rnbo_messages_tests
{
using Patch = RNBO::RnboTubeTapeSaturation;

struct Message { RNBO::MessageTag tag, objectTag; double value; };

// Keeps what arrives in order of arrival. The tests read these vectors straight after a call on
// the core, so they rely on delivery happening within that call, and they clear them to look at
// later events alone.
struct RecordingHandler : public RNBO::EventHandler
{
    void eventsAvailable() override {}
    void handleMessageEvent (RNBO::MessageTag t, RNBO::MessageTag o, double v) override { messages.push_back ({ t, o, v }); }
    void handleParameterEvent (RNBO::ParameterIndex i, double v) override                { changes.push_back ({ i, v }); }
    void handlePresetTouched() override                                                  { ++numTouches; }

    // Returns copies in arrival order, so the result stays valid after messages is cleared.
    std::vector<Message> valoutsOf (const char* object) const
    {
        std::vector<Message> r;

        for (const auto& m : messages)
            if (m.tag == RNBO::tag ("valout") && m.objectTag == RNBO::tag (object))
                r.push_back (m);

        return r;
    }

    std::vector<Message> messages;
    std::vector<std::pair<RNBO::ParameterIndex, double>> changes;
    int numTouches = 0;
};

struct Rig
{
    Rig()
    {
        // The handler goes in before the patcher, so that the messages sent while the patch is set
        // up are recorded too.
        core.setEventHandler (&handler);
        core.setPatcher (std::make_unique<Patch>());
        core.prepareToProcess (44100.0, 64, true);
    }

    // The cast is unchecked and holds because the constructor installs a Patch and no test
    // replaces it.
    const Patch& patch() const { return *static_cast<const Patch*> (core.getPatcher()); }
    // The lookup result is dereferenced without a check, so name must be a box the patch has.
    double box (const char* name) const { return patch().findNumberObject (RNBO::tag (name))->value; }

    // Declared before the core and therefore destroyed after it, so the pointer the core holds
    // stays valid for the core's whole life.
    RecordingHandler handler;
    RNBO::CoreObject core;
};

TEST (RnboPatchMessages, InitialisationSetsUpEveryNumberBox)
{
    Rig rig;
    std::vector<RNBO::MessageTag> setups;

    for (const auto& m : rig.handler.messages)
    {
        if (m.tag == RNBO::tag ("setup"))
        {
            setups.push_back (m.objectTag);
            EXPECT_EQ (m.value, 1.0);
        }
    }

    // Comparing whole vectors checks order and count as well as names: a box set up twice, or a
    // subpatcher box ahead of the outer ones, fails.
    const std::vector<RNBO::MessageTag> expected { RNBO::tag ("number_obj-8"), RNBO::tag ("number_obj-9"), RNBO::tag ("number_obj-12"),
                                                   RNBO::tag ("number_obj-15"), RNBO::tag ("number_obj-7"),
                                                   RNBO::tag ("Mix~/number_obj-5"), RNBO::tag ("Mix~/number_obj-8") };
    EXPECT_EQ (setups, expected);
}

TEST (RnboPatchMessages, EachChainReportsItsBoxesOnTheOutport)
{
    Rig rig;
    // Drops the start-up messages, so that the single valout expected of each box comes from the
    // calls below.
    rig.handler.messages.clear();

    rig.core.setParameterValue (Patch::KnbDryWet, 40.0);
    rig.core.setParameterValue (Patch::KnbDrive, 30.0);
    rig.core.setParameterValue (Patch::KnbBlend, 75.0);
    rig.core.setParameterValue (Patch::KnbInput, -6.0);
    rig.core.setParameterValue (Patch::KnbOutput, 3.0);

    struct Case { const char* box; double value; };

    // Drive 30 is divided by 10 to give 3, and blend 75 becomes 75 * 0.2 - 10 = 5. The mix passes
    // two boxes as 40 and reaches the third as 40 / 100 = 0.4.
    for (auto c : { Case { "number_obj-8", 40.0 }, Case { "Mix~/number_obj-8", 40.0 }, Case { "Mix~/number_obj-5", 0.4 },
                    Case { "number_obj-12", 3.0 }, Case { "number_obj-15", 5.0 }, Case { "number_obj-9", -6.0 },
                    Case { "number_obj-7", 3.0 } })
    {
        const auto v = rig.handler.valoutsOf (c.box);
        ASSERT_EQ (v.size(), 1u) << c.box;
        EXPECT_NEAR (v[0].value, c.value, 1e-6) << c.box;
    }

    EXPECT_FLOAT_EQ (rig.patch().getSaturator (1).blendOffset, 5.0f);
    EXPECT_FLOAT_EQ (rig.patch().getSaturator (0).drive, 3.0f);
}

TEST (RnboPatchMessages, ValinEntersAChainAtItsBoxAndLeavesTheParameterAlone)
{
    Rig rig;
    // The message enters after the division by 10, so 7.5 reaches both saturators unscaled, while
    // the parameter keeps its initial 50.
    rig.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("number_obj-12"), 7.5);
    EXPECT_FLOAT_EQ (rig.patch().getSaturator (0).drive, 7.5f);
    EXPECT_FLOAT_EQ (rig.patch().getSaturator (1).drive, 7.5f);
    EXPECT_EQ (rig.core.getParameterValue (Patch::KnbDrive), 50.0);

    // a value into the subpatcher's first box is divided by 100 on its way to the ramp
    rig.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("Mix~/number_obj-8"), 80.0);
    EXPECT_NEAR (rig.box ("Mix~/number_obj-5"), 0.8, 1e-9);

    // other tags and unknown boxes change nothing
    rig.core.scheduleMessage (RNBO::tag ("blocksize"), RNBO::tag ("number_obj-9"), 512.0);
    rig.core.scheduleMessage (RNBO::tag ("valin"), RNBO::tag ("number_obj-99"), 5.0);
    EXPECT_FLOAT_EQ (rig.patch().getSaturator (0).inputDb, 0.0f);
}

TEST (RnboPatchMessages, FormatIsClampedAndAnIntegerFormatTruncates)
{
    // The format is truncated and held to 0 to 6: 9 is stored as 6 and lets 12.75 through whole,
    // while 2.7 is stored as 2 and -3 as 0, and both cut the value to 12.
    const struct { double format; int stored; double passed; } cases[] = {
        { 9.0, 6, 12.75 },
        { 2.7, 2, 12.0 },
        { -3.0, 0, 12.0 },
    };

    for (auto c : cases)
    {
        // A new rig for each case keeps one case's format and input from carrying over into the
        // next.
        Rig rig;
        rig.core.scheduleMessage (RNBO::tag ("format"), RNBO::tag ("number_obj-9"), c.format);
        EXPECT_EQ (rig.patch().findNumberObject (RNBO::tag ("number_obj-9"))->format, c.stored) << c.format;

        rig.core.setParameterValue (Patch::KnbInput, 12.75);
        EXPECT_EQ (rig.box ("number_obj-9"), c.passed) << c.format;
        EXPECT_FLOAT_EQ (rig.patch().getSaturator (0).inputDb, (float) c.passed) << c.format;
    }
}

TEST (RnboPatchMessages, APresetHoldsTheFiveValuesAndReadsBackWhatItHas)
{
    Rig rig;
    rig.core.setParameterValue (Patch::KnbDrive, 20.0);
    rig.core.setParameterValue (Patch::KnbOutput, -3.0);

    RNBO::Preset written;
    rig.core.getPreset (written);
    EXPECT_EQ (written.getProperty ("__presetid").toString(), "rnbo");

    // Drive and output carry the values set above; the other three are still at their initial
    // values.
    const char* names[] = { "KnbDryWet", "KnbInput", "KnbDrive", "KnbBlend", "KnbOutput" };
    const double values[] = { 50.0, 0.0, 20.0, 50.0, -3.0 };

    for (int i = 0; i < 5; ++i)
    {
        // Each parameter is stored as an object of its own with a "value" property, so the pointer
        // is checked before it is used.
        auto* entry = written.getProperty (names[i]).getDynamicObject();
        ASSERT_NE (entry, nullptr) << names[i];
        EXPECT_EQ ((double) entry->getProperty ("value"), values[i]) << names[i];
    }

    ASSERT_NE (written.getProperty ("__sps").getDynamicObject(), nullptr);
    EXPECT_TRUE (written.getProperty ("__sps").getDynamicObject()->hasProperty ("Mix~"));

    // a preset without "KnbBlend" leaves it as it is; the rest is read, clamped like any value
    Rig other;
    // 10 differs from the 50 that is both the initial value and the one written, so a preset load
    // that reset or read the blend would show.
    other.core.setParameterValue (Patch::KnbBlend, 10.0);
    written.removeProperty ("KnbBlend");
    // The property holds a reference to a shared object, so this edit changes the preset itself.
    // Loading it then clamps 99 to the input's upper limit of 48.
    written.getProperty ("KnbInput").getDynamicObject()->setProperty ("value", 99.0);
    other.core.setPreset (written);

    EXPECT_EQ (other.core.getParameterValue (Patch::KnbBlend), 10.0);
    EXPECT_EQ (other.core.getParameterValue (Patch::KnbDrive), 20.0);
    EXPECT_EQ (other.core.getParameterValue (Patch::KnbOutput), -3.0);
    EXPECT_EQ (other.core.getParameterValue (Patch::KnbInput), 48.0);
}

TEST (RnboPatchMessages, TheHostsTransportIsKeptAndChangesNoSound)
{
    // Both rigs get the same audio but only the first gets transport events, so a difference in
    // output could only come from those.
    Rig rig, quiet;
    EXPECT_EQ (rig.patch().getTransport().tempo, 120.0);

    rig.core.scheduleTempoEvent (97.5);
    rig.core.scheduleTransportEvent (true);
    rig.core.scheduleBeatTimeEvent (8.25);
    rig.core.scheduleTimeSignatureEvent (7, 8);

    const auto& t = rig.patch().getTransport();
    EXPECT_EQ (t.tempo, 97.5);
    EXPECT_TRUE (t.playing);
    EXPECT_EQ (t.beatTime, 8.25);
    EXPECT_EQ (t.numerator, 7);
    EXPECT_EQ (t.denominator, 8);

    std::vector<float> a (64), b (64);

    for (int i = 0; i < 64; ++i)
        a[(size_t) i] = b[(size_t) i] = 0.5f * (float) std::sin (0.1 * i);

    float* ca[2] = { a.data(), a.data() };
    float* cb[2] = { b.data(), b.data() };
    // Processing is in place, so each second channel needs a buffer of its own; with both pointers
    // on one buffer the channels would overwrite each other. The copies are taken before either
    // core runs.
    std::vector<float> a2 (a), b2 (b);
    ca[1] = a2.data();
    cb[1] = b2.data();
    rig.core.process (ca, 2, ca, 2, 64);
    quiet.core.process (cb, 2, cb, 2, 64);
    EXPECT_EQ (a, b);
}

// Every value a parameter takes is reported with its clamp applied, whoever set it; the
// preset counts as touched only when a value moves away from the one last reported so. The
// start-up re-send reports the five initial values without touching it.
TEST (RnboPatchMessages, EveryParameterChangeIsReportedAndAMovedValueTouchesThePreset)
{
    Rig rig;
    std::vector<float> l (64), r (64);
    float* channels[2] = { l.data(), r.data() };
    rig.core.process (channels, 2, channels, 2, 64);

    using P = std::pair<RNBO::ParameterIndex, double>;
    // The order is part of the check: the mix is reported last, after the four saturator
    // parameters.
    EXPECT_EQ (rig.handler.changes, (std::vector<P> { { Patch::KnbInput, 0.0 }, { Patch::KnbDrive, 50.0 }, { Patch::KnbBlend, 50.0 },
                                                      { Patch::KnbOutput, 0.0 }, { Patch::KnbDryWet, 50.0 } }));
    EXPECT_EQ (rig.handler.numTouches, 0);

    struct Case { RNBO::ParameterIndex index; double value, reported; int touches; };

    // The cases share one rig and depend on their order, as each touch count is relative to the
    // value the previous case left. Drive goes from 50 to 100 by way of the clamp, so setting 100
    // next is no move, and 0 then moves it to the lower limit of 0.1.
    const Case cases[] = {
        { Patch::KnbDrive, 250.0, 100.0, 1 },    // clamped
        { Patch::KnbDrive, 100.0, 100.0, 0 },    // the same value again
        { Patch::KnbDrive, 0.0, 0.1, 1 },
        { Patch::KnbDryWet, 75.0, 75.0, 1 },
        { Patch::KnbDryWet, 75.0, 75.0, 0 },
    };

    for (const auto& c : cases)
    {
        rig.handler.changes.clear();
        rig.handler.numTouches = 0;
        rig.core.setParameterValue (c.index, c.value);
        ASSERT_EQ (rig.handler.changes.size(), 1u) << c.index << " " << c.value;
        EXPECT_EQ (rig.handler.changes[0].first, c.index);
        EXPECT_NEAR (rig.handler.changes[0].second, c.reported, 1.0e-6);
        EXPECT_EQ (rig.handler.numTouches, c.touches) << c.index << " " << c.value;
    }

    // controller 10 moves the mix: a change like any other
    rig.handler.changes.clear();
    // A control change on the first MIDI channel: controller 10 with value 0, the bottom of the
    // mix range.
    const std::uint8_t cc[] = { 0xB0, 10, 0 };
    rig.core.scheduleMidiEvent (cc, 3);
    ASSERT_EQ (rig.handler.changes.size(), 1u);
    EXPECT_EQ (rig.handler.changes[0], (P { Patch::KnbDryWet, 0.0 }));
}

// The value last reported as touched is the patch's own state: a move made while no handler
// listened still counts, so the same value set again once one listens does not touch the preset.
TEST (RnboPatchMessages, AMoveMadeWithoutAHandlerIsStillTheLastTouchedValue)
{
    RNBO::CoreObject core;
    core.setPatcher (std::make_unique<Patch>());
    core.prepareToProcess (44100.0, 64, true);
    // Moves drive from 50 to 80 with nobody listening; the patch has to remember this for the
    // count below to stay at 0.
    core.setParameterValue (Patch::KnbDrive, 80.0);

    RecordingHandler handler;
    core.setEventHandler (&handler);
    core.setParameterValue (Patch::KnbDrive, 80.0);
    EXPECT_EQ (handler.numTouches, 0);

    // A real move must still count, which shows that the 0 above was not due to a handler that
    // hears nothing.
    core.setParameterValue (Patch::KnbDrive, 50.0);
    EXPECT_EQ (handler.numTouches, 1);
    // Here the handler is declared after the core and is destroyed first, so it is detached before
    // the core could be left with a dangling pointer.
    core.setEventHandler (nullptr);
}

} // namespace rnbo_messages_tests
