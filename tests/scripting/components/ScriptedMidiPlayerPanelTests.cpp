/*
 * Checks when a MIDI player repaints the script panel connected to it. A fixture puts a player
 * into the sine's MIDI chain and compiles an interface whose paint routine counts its own calls;
 * the tests compare that count before and after an action. Repaints reach the panel through the
 * message loop, so a count means something only after settle() has let the pending ones run.
 */
#include "engine/processors/midi/player/MidiPlayer.h"
#include "scripting/api/ScriptedMidiPlayer.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

/** A script processor instrument with a MIDI player ("Player") in the sine's MIDI chain, and an
    interface script that draws a panel "P" and counts its paints in "paints".
*/
struct PlayerPanelInstrument  : public ScriptProcessorInstrument
{
    PlayerPanelInstrument()
    {
        // The player must be in the chain before an interface compiles, because the script looks
        // it up by the name "Player".
        player = new MidiPlayer (&instrument, "Player");
        player->setOwnerSynth (sine);
        sine->getMidiProcessorChain()->getHandler()->add (player, nullptr);
    }

    void compileInterface (const juce::String& onInit)
    {
        // P, paints and mp are declared ahead of onInit, so the text a test passes in can use
        // them.
        const auto r = compile (makeScript ("const var P = Content.addPanel (\"P\", 0, 0);\n"
                                            "var paints = 0;\n"
                                            "P.setPaintRoutine (function (g) { paints++; g.fillAll (0xFF000000); });\n"
                                            "const var mp = Synth.getMidiPlayer (\"Player\");\n" + onInit));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    int paints()                        { return (int) evaluateLocked ("paints"); }
    void settle (int ms = 100)          { juce::MessageManager::getInstance()->runDispatchLoopUntil (ms); }

    // Gives null when mp holds something other than a player handle.
    ScriptingObjects::ScriptedMidiPlayer* handle()
    {
        return dynamic_cast<ScriptingObjects::ScriptedMidiPlayer*> (evaluateLocked ("mp").getObject());
    }

    MidiPlayer* player = nullptr;
};

} // namespace

TEST (ScriptedMidiPlayerPanel, AConnectedPanelRepaintsWhenTheSequencesAreCleared)
{
    PlayerPanelInstrument s;
    s.compileInterface ("mp.create (4, 4, 1);\nmp.connectToPanel (P);");
    s.settle();

    ASSERT_NE (s.handle(), nullptr);
    EXPECT_EQ (s.handle()->getLastErrorReport(), "");

    // Taken after settling, so a late first paint is not mistaken for the one clearing causes.
    const auto before = s.paints();
    s.evaluateLocked ("mp.clearAllSequences()");
    s.settle();
    EXPECT_GT (s.paints(), before);
}

TEST (ScriptedMidiPlayerPanel, ThePositionRepaintsThePanelOnlyWhileAskedAndOnlyWhenItMoves)
{
    PlayerPanelInstrument s;
    s.compileInterface ("mp.create (4, 4, 1);\nmp.connectToPanel (P);");
    s.prepare();
    s.settle();

    s.evaluateLocked ("mp.play (0)");
    s.instrument.renderInBlocks ({}, 4 * ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize);
    s.settle (200);

    // Not asked: the moving position leaves the panel alone.
    auto before = s.paints();
    s.instrument.renderInBlocks ({}, 4 * ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize);
    s.settle (200);
    EXPECT_EQ (s.paints(), before);

    s.evaluateLocked ("mp.setRepaintOnPositionChange (true)");
    s.settle (200);
    // Switching the option on may itself cause a paint, so the baseline is taken again once that
    // has settled.
    before = s.paints();
    s.instrument.renderInBlocks ({}, 4 * ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize);
    s.settle (200);
    EXPECT_GT (s.paints(), before) << "the position moved";

    // Standing still: no more repaints once the last move was seen.
    s.evaluateLocked ("mp.stop (0)");
    // A move made just before the stop may still be waiting to be painted; it has to land before
    // the count is taken.
    s.settle (200);
    before = s.paints();
    s.settle (300);
    EXPECT_EQ (s.paints(), before);
}

} // namespace orvo::testing
