#include "engine/foundation/complex_data/FilterDataObject.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/OpaqueNode.h"
#include "lattix/nodes/project/ProjectFactory.h"
#include "lattix/nodes/project/networks/AutoPanner.h"
#include "lattix/nodes/project/networks/MultiTapDelay.h"
#include "lattix/nodes/project/networks/PitchReflections.h"
#include "lattix/nodes/project/networks/Tremolo.h"
#include "lattix/nodes/project/networks/Vibrato.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace network_body_tests
{
constexpr double sampleRate = 44100.0;

lattix::PrepareSpecs makeSpecs (int blockSize, double rate = sampleRate)
{
    lattix::PrepareSpecs specs;
    specs.sampleRate = rate;
    specs.blockSize = blockSize;
    specs.numChannels = 2;
    return specs;
}

/** Runs one block of silence through a network. */
template <typename N>
void processSilence (N& n, int numSamples)
{
    std::vector<float> l ((size_t) numSamples), r ((size_t) numSamples);
    float* channels[] = { l.data(), r.data() };
    lattix::BlockData d { channels, nullptr, numSamples, 0, 2 };
    n.process (d);
}

int findIndex (const lattix::dll::FactoryBase& f, const char* id)
{
    for (int i = 0; i < f.getNumNodes(); ++i)
        if (f.getId (i) == id)
            return i;

    return -1;
}

// The networks that take the voice's note events are the seven whose members react to them;
// the hosting node only hands events to a node whose flag is set.
TEST (NetworkBody, EveryNetworkCreatedByItsIdCarriesItsOwnEventFlag)
{
    struct Case { const char* id; bool events; };

    const Case cases[] = {
        { "AutoPanner", true }, { "Chorus", true }, { "ColorDiode", false }, { "ColorTube", false }, { "Comp", false },
        { "ConvolutionSpace", false }, { "GlistenReverb", false }, { "Grains", false }, { "HazeDistortion", false },
        { "InfiniteReverb", false }, { "LushReverb", false }, { "MultiTapDelay", true }, { "PingPongDelay", true },
        { "PitchReflections", true }, { "ReverbHall", false }, { "ReverbPlate", false }, { "ShredDistortion", false },
        { "SimpleReverb", false }, { "ToneCore", false }, { "Tremolo", true }, { "VFSlotRadio", false },
        { "VFSlotTelephone", false }, { "Vibrato", true }, { "Widener", false }, { "WowFilter", false },
    };

    const auto f = project::createProjectFactory();

    for (const auto& c : cases)
    {
        lattix::OpaqueNode node;
        ASSERT_TRUE (f->initOpaqueNode (&node, findIndex (*f, c.id), false)) << c.id;
        EXPECT_EQ (node.isProcessingOrvoEvent(), c.events) << c.id;
    }
}

// The pitch shifter's window follows a new time at the next chunk; an event call before that
// chunk hands it on at once, as the tempo sync's modulation forwards what the event moved.
TEST (NetworkBody, AnEventCallForwardsATimeThatChangedSinceTheLastBlock)
{
    using Pitch = PitchReflections_impl::instance<1>;
    auto n = std::make_unique<Pitch>();
    n->prepare (makeSpecs (64));
    n->reset();

    const auto window = [&] { return *n->getShifter().ui.parameters[1]->zones[0]; };
    const auto before = window();

    n->setParameter (Pitch::KnbTime, 2000.0);
    EXPECT_EQ (window(), before) << "a knob alone waits for the next chunk";

    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
    n->handleOrvoEvent (on);
    EXPECT_FLOAT_EQ (window(), (float) (2000.0 * 0.001 * sampleRate));
    EXPECT_EQ (on.getNoteNumber(), 60) << "the host's event is left alone";
}

// Inside a network the rate is unknown until the network is prepared: a note-on before then
// keeps its frequency for the prepare instead of stepping at a guessed 44.1 kHz.
template <typename N, typename GetOscillators>
void checkANoteOnBeforePrepareOnlyStoresItsFrequency (GetOscillators oscillatorsOf, double oscillatorRate)
{
    N n;
    orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    n.handleOrvoEvent (on);

    for (auto* o : oscillatorsOf (n))
    {
        EXPECT_NEAR (o->getFrequency(), 440.0, 1.0e-9) << N::getStaticId().toString();
        EXPECT_EQ (o->getVoices().getFirst().data.uptimeDelta, 0.0) << N::getStaticId().toString();
    }

    n.prepare (makeSpecs (512, 48000.0));

    for (auto* o : oscillatorsOf (n))
        EXPECT_DOUBLE_EQ (o->getVoices().getFirst().data.uptimeDelta, 440.0 / oscillatorRate * 2048.0) << N::getStaticId().toString();
}

TEST (NetworkBody, ANoteOnBeforePrepareSetsTheOscillatorsFrequencyButNotTheirStep)
{
    using Oscillators = std::vector<lattix::networks::network_oscillator*>;
    const auto both = [] (auto& n) { return Oscillators { &n.getOscillator (0), &n.getOscillator (1) }; };

    checkANoteOnBeforePrepareOnlyStoresItsFrequency<Vibrato_impl::instance<1>> (both, 48000.0);
    checkANoteOnBeforePrepareOnlyStoresItsFrequency<Tremolo_impl::instance<1>> (both, 48000.0 / 8.0);    // its LFOs run at an eighth
    checkANoteOnBeforePrepareOnlyStoresItsFrequency<AutoPanner_impl::instance<1>> ([] (auto& n) { return Oscillators { &n.getOscillator() }; }, 48000.0);
}

// Once prepared, a note-on steps at the network's rate at once, and a prepare at another rate
// keeps the last note's pitch.
template <typename N, typename GetOscillators>
void checkANoteOnAfterPrepareAndAPrepareAgainKeepThePitch (GetOscillators oscillatorsOf, double rateDivisor)
{
    N n;
    orvo::OrvoEvent first (orvo::OrvoEvent::Type::NoteOn, 69, 100, 1);
    n.handleOrvoEvent (first);
    n.prepare (makeSpecs (512, 48000.0));

    orvo::OrvoEvent second (orvo::OrvoEvent::Type::NoteOn, 81, 100, 1);
    n.handleOrvoEvent (second);

    for (auto* o : oscillatorsOf (n))
        EXPECT_NEAR (o->getVoices().getFirst().data.uptimeDelta, 880.0 / (48000.0 / rateDivisor) * 2048.0, 1.0e-9) << N::getStaticId().toString();

    n.prepare (makeSpecs (256, 96000.0));

    for (auto* o : oscillatorsOf (n))
        EXPECT_NEAR (o->getVoices().getFirst().data.uptimeDelta, 880.0 / (96000.0 / rateDivisor) * 2048.0, 1.0e-9) << N::getStaticId().toString();
}

TEST (NetworkBody, ANoteOnAfterPrepareStepsAtOnceAndAnotherPrepareKeepsItsPitch)
{
    using Oscillators = std::vector<lattix::networks::network_oscillator*>;
    const auto both = [] (auto& n) { return Oscillators { &n.getOscillator (0), &n.getOscillator (1) }; };

    checkANoteOnAfterPrepareAndAPrepareAgainKeepThePitch<Vibrato_impl::instance<1>> (both, 1.0);
    checkANoteOnAfterPrepareAndAPrepareAgainKeepThePitch<Tremolo_impl::instance<1>> (both, 8.0);
    checkANoteOnAfterPrepareAndAPrepareAgainKeepThePitch<AutoPanner_impl::instance<1>> ([] (auto& n) { return Oscillators { &n.getOscillator() }; }, 1.0);
}

//==============================================================================
/** A display object's notifier starts at display value 1; the nodes post 0 when they changed. */
bool wasNotified (orvo::ComplexDataUIBase& d)      { return d.getUpdater().getLastDisplayValue() == 0.0f; }
void forgetNotification (orvo::ComplexDataUIBase& d) { d.getUpdater().sendDisplayIndexMessage (1.0f, juce::sendNotificationAsync, true); }

// A knob set between calls tells the tap filters' displays at once. While the slots are held
// (as every call of the network holds them), a curve change waits for the end of the next call,
// and a slot that was held before the call stays held after it.
TEST (NetworkBody, TheTapFiltersDisplaysHearOfACurveChangeAtOnceOrWhenTheCallEnds)
{
    using Delay = MultiTapDelay_impl::instance<1>;
    auto n = std::make_unique<Delay>();
    n->prepare (makeSpecs (64));
    n->reset();
    processSilence (*n, 64);

    orvo::FilterDataObject::Ptr left (new orvo::FilterDataObject()), right (new orvo::FilterDataObject());
    auto& l = n->getTapFilter<0, 2>();
    auto& r = n->getTapFilter<1, 3>();
    l.setExternalData (kurn::ExternalData::DataType::FilterCoefficients, left.get(), 0);
    r.setExternalData (kurn::ExternalData::DataType::FilterCoefficients, right.get(), 0);

    forgetNotification (*left);
    n->setParameter (Delay::KnbFilter, 400.0);
    EXPECT_TRUE (wasNotified (*left));

    for (auto* f : { &l, &r })
        f->setDisplayDeferred (true);

    forgetNotification (*left);
    forgetNotification (*right);
    const auto frequency = l.getFilters().getFirst().getFrequency();
    n->setParameter (Delay::KnbFilter, 700.0);
    EXPECT_NE (l.getFilters().getFirst().getFrequency(), frequency);
    EXPECT_FALSE (wasNotified (*left));
    EXPECT_TRUE (l.hasPendingDisplay());

    r.setDisplayDeferred (false);
    processSilence (*n, 64);

    EXPECT_TRUE (wasNotified (*left));
    EXPECT_FALSE (l.hasPendingDisplay());
    EXPECT_TRUE (l.isDisplayDeferred());
    EXPECT_FALSE (r.isDisplayDeferred());
    l.setDisplayDeferred (false);
}

// The same for the modulation networks' oscillators: a new waveform tells their displays at
// once, or, while held, when the next block, frame or event call of the network ends.
TEST (NetworkBody, AnOscillatorsDisplayHearsOfANewModeAtOnceOrWhenTheCallEnds)
{
    using Tremolo = Tremolo_impl::instance<1>;
    auto t = std::make_unique<Tremolo>();
    t->prepare (makeSpecs (64));
    t->reset();
    processSilence (*t, 64);

    std::vector<orvo::SimpleRingBuffer::Ptr> buffers;

    for (int i = 0; i < 2; ++i)
    {
        buffers.push_back (new orvo::SimpleRingBuffer());
        t->getOscillator (i).setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffers.back().get(), 0);
        forgetNotification (*buffers.back());
    }

    t->setParameter (Tremolo::KnbWaveform, 3.0);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ (t->getOscillator (i).getMode(), 2) << i;
        EXPECT_TRUE (wasNotified (*buffers[(size_t) i])) << i;
        forgetNotification (*buffers[(size_t) i]);
        t->getOscillator (i).setDisplayDeferred (true);
    }

    t->setParameter (Tremolo::KnbWaveform, 4.0);
    EXPECT_FALSE (wasNotified (*buffers[1]));
    float l = 0.0f, r = 0.0f;
    t->processStereoFrame (l, r);

    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE (wasNotified (*buffers[(size_t) i])) << i;
        EXPECT_FALSE (t->getOscillator (i).hasPendingDisplay()) << i;
        EXPECT_TRUE (t->getOscillator (i).isDisplayDeferred()) << i;
    }

    using Panner = AutoPanner_impl::instance<1>;
    auto p = std::make_unique<Panner>();
    p->prepare (makeSpecs (64));
    orvo::SimpleRingBuffer::Ptr buffer (new orvo::SimpleRingBuffer());
    auto& osc = p->getOscillator();
    osc.setExternalData (kurn::ExternalData::DataType::DisplayBuffer, buffer.get(), 0);

    forgetNotification (*buffer);
    osc.setDisplayDeferred (true);
    p->setParameter (Panner::KnbWaveform, 2.0);
    EXPECT_FALSE (wasNotified (*buffer));

    orvo::OrvoEvent off (orvo::OrvoEvent::Type::NoteOff, 60, 0, 1);
    p->handleOrvoEvent (off);
    EXPECT_TRUE (wasNotified (*buffer));
    EXPECT_FALSE (osc.hasPendingDisplay());
}

} // namespace network_body_tests
