/*
 * Checks the table envelope by its effect on sound and by its members. The first test renders the
 * same note with and without the envelope and derives the gain from the two outputs, then reads it
 * at set times in attack, sustain and release. The second builds an envelope outside any chain and
 * queries its defaults and child chains.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/TableEnvelope.h"
#include "engine/foundation/complex_data/Table.h"

namespace orvo
{

using testing::msToSamples;

TEST (TableEnvelope, TableShapesShowOnTheRenderedGain)
{
    using P = Table::GraphPoint;

    // The attack table's last point is the sustain level, and the default release halves it at its
    // midpoint: a table ending at 0.5 gives 0.5 * 0.5 = 0.25 there.
    const struct
    {
        const char* name;
        std::vector<P> attackPoints;
        float atHalfAttack, sustain, atHalfRelease;
    } cases[] = {
        { "default ramps", {}, 0.5f, 1.0f, 0.5f },
        { "peak then fall to half", { { 0.0f, 0.0f, 0.5f }, { 0.5f, 1.0f, 0.5f }, { 1.0f, 0.5f, 0.5f } }, 1.0f, 0.5f, 0.25f },
        { "flat quarter", { { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.25f, 0.5f } }, 0.25f, 0.25f, 0.125f },
    };

    for (const auto& c : cases)
    {
        testing::ModulatedSine modulated, plain;
        auto* gain = modulated.sine->getGainChain();
        // The chain's first processor is taken out so that it does not shape the gain together
        // with the envelope under test.
        gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
        auto* envelope = modulated.add<TableEnvelope> (gain, "TableEnvelope", "Table");

        envelope->setAttribute (TableEnvelope::Attack, 100.0f, dispatch::DispatchType::ignore);
        envelope->setAttribute (TableEnvelope::Release, 100.0f, dispatch::DispatchType::ignore);

        if (! c.attackPoints.empty())
            envelope->getTable (TableEnvelope::AttackTable)->setGraphPoints (c.attackPoints.data(), (int) c.attackPoints.size(), true);

        const auto noteOff = msToSamples (300);
        const auto output = modulated.render (testing::heldNote (noteOff), msToSamples (600));
        // The reference gets no note-off within the render, since the gain during the release can
        // only be read against a tone that still sounds.
        const auto g = testing::gainOf (output, plain.render (testing::heldNote (-1), msToSamples (600)));

        EXPECT_NEAR (testing::gainAt (g, msToSamples (50)), c.atHalfAttack, 0.01f) << c.name;
        EXPECT_NEAR (testing::gainAt (g, msToSamples (200)), c.sustain, 0.01f) << c.name;
        EXPECT_NEAR (testing::gainAt (g, noteOff + msToSamples (50)), c.atHalfRelease, 0.01f) << c.name << ": the release scales the level at the note-off";
        // The 100 ms release is over at 400 ms; the silent window runs from 410 to 510 ms, inside
        // the 600 ms rendered.
        EXPECT_EQ (output.getMagnitude (0, noteOff + msToSamples (110), msToSamples (100)), 0.0f) << c.name << ": the release ends the voice";
    }
}

TEST (TableEnvelopeMembers, AttributesAndChains)
{
    testing::ModulatedSine s;
    TableEnvelope envelope (&s.instrument, "Table", 4, Modulation::GainMode);

    EXPECT_EQ (envelope.getAttribute (TableEnvelope::Attack), 20.0f);
    EXPECT_EQ (envelope.getAttribute (TableEnvelope::Release), 20.0f);
    // An index past the attributes answers -1, while child index 7 below falls back to the release
    // chain.
    EXPECT_EQ (envelope.getAttribute (4), -1.0f);

    EXPECT_EQ (envelope.getChildProcessor (0)->getId(), "AttackTime Modulation");
    EXPECT_EQ (envelope.getChildProcessor (1)->getId(), "ReleaseTime Modulation");
    EXPECT_EQ (envelope.getChildProcessor (7)->getId(), "ReleaseTime Modulation");
    EXPECT_FALSE (envelope.isPlaying (0)) << "a new voice is idle";
}

} // namespace orvo
