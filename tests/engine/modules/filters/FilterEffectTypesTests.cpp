/*
 * Builds each listed effect by its type id from a sine synth's effect factory, compares type, name
 * and description with fixed strings and then sends its state on a round trip. A set-up function
 * first changes some settings, and the exported state is restored into a second, fresh instance.
 * Both instances must then give the same bytes on export and the same attribute values, so a
 * changed setting that is dropped on load shows up.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/effects/RouteEffect.h"
#include "engine/modules/filters/CurveEq.h"
#include "engine/modules/filters/HarmonicFilter.h"
#include "engine/modules/filters/HarmonicMonophonicFilter.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace filter_effect_types_tests
{

void setUpHarmonics (Processor& p)
{
    const auto ignore = dispatch::DispatchType::ignore;
    p.setAttribute (BaseHarmonicFilter::NumFilterBands, 3.0f, ignore);
    p.setAttribute (BaseHarmonicFilter::QFactor, 8.0f, ignore);
    p.setAttribute (BaseHarmonicFilter::SemiToneTranspose, -5.0f, ignore);

    // The cast is to a reference, so a processor of another type throws std::bad_cast here instead
    // of going on with a null pointer.
    auto& h = dynamic_cast<BaseHarmonicFilter&> (p);

    // Gives the two sides different values per index, so swapped or shifted packs can't compare
    // equal: index 2 gets 5.0 on the left and -3.0 on the right.
    for (int i = 0; i < 4; ++i)
    {
        h.getPack (BaseHarmonicFilter::LeftGains)->setValue (i, (float) i * 2.5f, juce::dontSendNotification);
        h.getPack (BaseHarmonicFilter::RightGains)->setValue (i, -(float) i * 1.5f, juce::dontSendNotification);
    }

    p.setAttribute (BaseHarmonicFilter::Crossfade, 0.3f, ignore);
}

TEST (FilterEffectTypes, EachIsCreatedByItsTypeIdAndRestoresItsStateByteEqual)
{
    struct Row
    {
        const char* typeId;
        const char* name;
        // Compared with the whole description, not just with its start.
        const char* descriptionStart;
        std::function<void (Processor&)> setUp;
    };

    const Row rows[] = {
        { "HarmonicFilter", "Harmonic Filter", "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of each note", setUpHarmonics },
        { "HarmonicFilterMono", "Harmonic Filter Monophonic", "A set of tuned hi-resonant peak filters that are set to the root frequency and harmonics of the last played note", setUpHarmonics },
        { "CurveEq", "Parametric EQ", "A parametric EQ with a variable amount of filter bands.", [] (Processor& p)
        {
            auto& eq = dynamic_cast<CurveEq&> (p);
            eq.addFilterBand (300.0, 0.5);
            eq.addFilterBand (6000.0, 2.0);
            eq.setAttribute (5 + CurveEq::Type, (float) CurveEq::HighShelf, dispatch::DispatchType::ignore);
            eq.setAttribute (CurveEq::Q, 2.5f, dispatch::DispatchType::ignore);
            eq.getFFTBuffer()->setActive (true);
        } },
        { "RouteFX", "Routing Matrix", "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.", [] (Processor& p)
        {
            dynamic_cast<RouteEffect&> (p).getMatrix().addSendConnection (0, 1);
        } },
    };

    registerModuleTypes();
    testing::TestInstrumentProcessor instrument;
    // This pointer owns the synth. The synth and factory pointers below point into it, so it has
    // to stay alive until the loop has ended.
    auto sine = instrument.getMainSynthChain()->getFactoryType()->createFromType ("SineSynth", "Sine");
    auto* synth = dynamic_cast<ModulatorSynth*> (sine.get());
    auto* factory = synth->getEffectChain()->getFactoryType();

    // Comparing two ValueTrees with == only tells whether they share one node, which separate
    // exports don't. The binary form compares the content, including the order of properties and
    // children.
    const auto toBytes = [] (const juce::ValueTree& v)
    {
        juce::MemoryOutputStream out;
        v.writeToStream (out);
        return out.getMemoryBlock();
    };

    for (const auto& row : rows)
    {
        auto original = factory->createFromType (row.typeId, "Effect");
        ASSERT_NE (original, nullptr) << row.typeId;
        EXPECT_EQ (original->getType().toString(), row.typeId);
        EXPECT_EQ (original->getName(), row.name);
        EXPECT_EQ (original->getDescription(), row.descriptionStart);

        row.setUp (*original);
        const auto saved = original->exportState();

        auto copy = factory->createFromType (row.typeId, "Effect");
        copy->restoreState (saved);

        EXPECT_EQ (toBytes (copy->exportState()), toBytes (saved)) << row.typeId;

        // A parameter missing from the export would be missing from both byte blocks and pass the
        // comparison above. Reading the attributes back catches it.
        for (int i = 0; i < original->getNumParameters(); ++i)
            EXPECT_EQ (copy->getAttribute (i), original->getAttribute (i)) << row.typeId << " attribute " << i;
    }
}

} // namespace filter_effect_types_tests
} // namespace orvo
