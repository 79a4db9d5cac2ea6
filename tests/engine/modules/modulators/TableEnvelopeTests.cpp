#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "engine/modules/modulators/TableEnvelope.h"
#include "engine/foundation/complex_data/Table.h"

namespace orvo
{

using testing::msToSamples;

TEST (TableEnvelope, TableShapesShowOnTheRenderedGain)
{
    using P = Table::GraphPoint;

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
        gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
        auto* envelope = modulated.add<TableEnvelope> (gain, "TableEnvelope", "Table");

        envelope->setAttribute (TableEnvelope::Attack, 100.0f, dispatch::DispatchType::ignore);
        envelope->setAttribute (TableEnvelope::Release, 100.0f, dispatch::DispatchType::ignore);

        if (! c.attackPoints.empty())
            envelope->getTable (TableEnvelope::AttackTable)->setGraphPoints (c.attackPoints.data(), (int) c.attackPoints.size(), true);

        const auto noteOff = msToSamples (300);
        const auto output = modulated.render (testing::heldNote (noteOff), msToSamples (600));
        const auto g = testing::gainOf (output, plain.render (testing::heldNote (-1), msToSamples (600)));

        EXPECT_NEAR (testing::gainAt (g, msToSamples (50)), c.atHalfAttack, 0.01f) << c.name;
        EXPECT_NEAR (testing::gainAt (g, msToSamples (200)), c.sustain, 0.01f) << c.name;
        EXPECT_NEAR (testing::gainAt (g, noteOff + msToSamples (50)), c.atHalfRelease, 0.01f) << c.name << ": the release scales the level at the note-off";
        EXPECT_EQ (output.getMagnitude (0, noteOff + msToSamples (110), msToSamples (100)), 0.0f) << c.name << ": the release ends the voice";
    }
}

TEST (TableEnvelopeMembers, AttributesAndChains)
{
    testing::ModulatedSine s;
    TableEnvelope envelope (&s.instrument, "Table", 4, Modulation::GainMode);

    EXPECT_EQ (envelope.getAttribute (TableEnvelope::Attack), 20.0f);
    EXPECT_EQ (envelope.getAttribute (TableEnvelope::Release), 20.0f);
    EXPECT_EQ (envelope.getAttribute (4), -1.0f);

    EXPECT_EQ (envelope.getChildProcessor (0)->getId(), "AttackTime Modulation");
    EXPECT_EQ (envelope.getChildProcessor (1)->getId(), "ReleaseTime Modulation");
    EXPECT_EQ (envelope.getChildProcessor (7)->getId(), "ReleaseTime Modulation");
    EXPECT_FALSE (envelope.isPlaying (0)) << "a new voice is idle";
}

TEST (TableEnvelopeMembers, AReplacedTableIsReadFromThenOn)
{
    testing::ModulatedSine modulated, plain;
    auto* gain = modulated.sine->getGainChain();
    gain->getHandler()->remove (gain->getHandler()->getProcessor (0));
    auto* envelope = modulated.add<TableEnvelope> (gain, "TableEnvelope", "Table");
    envelope->setAttribute (TableEnvelope::Attack, 10.0f, dispatch::DispatchType::ignore);

    TableEnvelope other (&modulated.instrument, "Other", 4, Modulation::GainMode);
    const Table::GraphPoint quarter[] = { { 0.0f, 0.25f, 0.5f }, { 1.0f, 0.25f, 0.5f } };
    other.getTable (TableEnvelope::AttackTable)->setGraphPoints (quarter, 2, true);

    envelope->linkTo (kurn::ExternalData::DataType::Table, other, TableEnvelope::AttackTable, TableEnvelope::AttackTable);

    const auto g = testing::gainOf (modulated.render (testing::heldNote (-1), msToSamples (200)),
                                    plain.render (testing::heldNote (-1), msToSamples (200)));

    EXPECT_NEAR (testing::gainAt (g, msToSamples (100)), 0.25f, 0.005f);
}

TEST (TableEnvelopeMembers, TimeTextsFollowTheEnvelopeAndGoEmptyWithoutIt)
{
    testing::ModulatedSine s;
    auto envelope = std::make_unique<TableEnvelope> (&s.instrument, "Table", 4, Modulation::GainMode, 300.0f, 50.0f);

    auto chainText = [&envelope] (int index)
    {
        return dynamic_cast<ModulatorChain*> (envelope->getChildProcessor (index))->getModulatorChainHandler().getTableConverterFunction();
    };

    const auto attackText = chainText (TableEnvelope::AttackTimeChain);
    const auto releaseText = chainText (TableEnvelope::ReleaseTimeChain);

    EXPECT_EQ (attackText (0.5f), "150 ms");
    EXPECT_EQ (releaseText (0.5f), "25 ms");
    EXPECT_EQ (envelope->getTable (TableEnvelope::AttackTable)->getXValueText (0.25f), "75 ms");
    EXPECT_EQ (envelope->getTable (TableEnvelope::ReleaseTable)->getXValueText (1.0f), "50 ms");

    envelope->prepareToPlay (44100.0, 512);
    EXPECT_FLOAT_EQ (envelope->getTableIncrement (100.0f), 512.0f / (44100.0f / 8.0f * 0.1f));
    EXPECT_EQ (envelope->getTableIncrement (0.0f), 512.0f);

    envelope = nullptr;
    EXPECT_EQ (attackText (0.5f), "");
    EXPECT_EQ (releaseText (0.5f), "");
}

} // namespace orvo
