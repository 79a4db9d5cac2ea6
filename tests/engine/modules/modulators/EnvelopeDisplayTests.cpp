/*
 * Checks what the AHDSR and flexible envelopes write into their display buffers and how those
 * buffers act back on them. A changed setting reaches the display values, an event on the buffer's
 * updater brings them into the read buffer, and the property object draws a path from it or stores
 * the parameters as text. In the other direction a drag or a decoded text sets engine parameters.
 * Buffers are reference counted and can outlive the envelope that writes them, so linking and the
 * loss of the writer are covered too.
 */
#include "tests/engine/modules/modulators/ModulatedSine.h"
#include "tests/support/MessageLoop.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/modulators/AhdsrEnvelope.h"
#include "engine/modules/modulators/FlexAhdsrEnvelope.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

using lattix::envelope::pimpl::ahdsr_base;
using EventType = ComplexDataUIUpdaterBase::EventType;

namespace
{
    /** Delivers a display event at once, as the pooled updater's tick does. */
    void deliverDisplayEvent (SimpleRingBuffer& b)
    {
        // Synchronous, so the event has been handled when this returns and the read buffer can be
        // checked in the next line.
        b.getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationSync, true);
    }

    std::vector<float> readValues (SimpleRingBuffer& b)
    {
        // The values are copied out under the lock, so the result stays valid after it is
        // released. Channel 0 is enough, since the envelope displays have one channel.
        const juce::ScopedLock sl (b.getReadLock());
        const auto& rb = b.getReadBuffer();
        return { rb.getReadPointer (0), rb.getReadPointer (0) + rb.getNumSamples() };
    }

    /** The end points of the segments of a path, in order. */
    std::vector<juce::Point<float>> pathPoints (const juce::Path& p)
    {
        std::vector<juce::Point<float>> points;
        juce::Path::Iterator it (p);

        while (it.next())
        {
            // A curve keeps its end in the last coordinate pair, x2/y2 for a quadratic and x3/y3
            // for a cubic; the control points are dropped. Closing a path adds no point.
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                case juce::Path::Iterator::lineTo:          points.push_back ({ it.x1, it.y1 }); break;
                case juce::Path::Iterator::quadraticTo:     points.push_back ({ it.x2, it.y2 }); break;
                case juce::Path::Iterator::cubicTo:         points.push_back ({ it.x3, it.y3 }); break;
                case juce::Path::Iterator::closePath:
                default:                                    break;
            }
        }

        return points;
    }

    /** A flexible engine of one voice ticking at 1 kHz, with a display buffer attached. */
    struct FlexWithDisplay
    {
        FlexWithDisplay()
        {
            // At 1 kHz one tick is one millisecond, so stage times read directly as tick counts.
            engine.prepare (1000.0);
            engine.setDisplayBuffer (buffer.get());
        }

        // Declared before the engine, so this reference is released only after the engine is gone.
        SimpleRingBuffer::Ptr buffer { new SimpleRingBuffer() };
        FlexAhdsrCore engine { 1 };
    };

    // Notes the last drag and reports it as taken or not; the returned flag decides whether the
    // engine sets its own parameter.
    struct RecordingHandler  : public orvo::flex_ahdsr_base::DragHandlerBase
    {
        bool onDrag (int index, float value) override
        {
            lastIndex = index;
            lastValue = value;
            return handles;
        }

        bool handles = true;
        int lastIndex = -1;
        float lastValue = 0.0f;
    };
}

//==============================================================================
TEST (AhdsrEnvelopeDisplay, TheDisplayBufferShowsTheNineDisplayValuesOfTheCore)
{
    testing::ModulatedSine s;
    AhdsrEnvelope envelope (&s.instrument, "AHDSR", 4, Modulation::GainMode);

    ASSERT_EQ (envelope.getNumDataObjects (kurn::ExternalData::DataType::DisplayBuffer), 1);
    auto* b = envelope.getDisplayBuffer (0);
    ASSERT_NE (b, nullptr);

    EXPECT_EQ (b->getPropertyObject()->getClassIndex(), ahdsr_base::displayPropertyClassIndex);
    EXPECT_EQ (b->getWriteBuffer().getNumChannels(), 1);
    EXPECT_EQ (b->getWriteBuffer().getNumSamples(), (int) ahdsr_base::numDisplayValues);

    envelope.setAttribute (AhdsrEnvelope::Decay, 700.0f, dispatch::DispatchType::ignore);
    envelope.setAttribute (AhdsrEnvelope::Sustain, -12.0f, dispatch::DispatchType::ignore);
    deliverDisplayEvent (*b);

    const auto shown = readValues (*b);
    ASSERT_EQ ((int) shown.size(), (int) ahdsr_base::numDisplayValues);

    for (int i = 0; i < ahdsr_base::numDisplayValues; ++i)
        EXPECT_EQ (shown[(size_t) i], envelope.getCore().displayValues[i]) << "display value " << i;

    // The loop above would also pass if neither side had taken the change, so one value is checked
    // against the number that was set.
    EXPECT_EQ (shown[ahdsr_base::DecayTimeDisplay], 700.0f);
}

TEST (AhdsrEnvelopeDisplay, AnAttributeChangeIsSentToTheDisplayWithItsIndex)
{
    testing::ModulatedSine s;
    AhdsrEnvelope envelope (&s.instrument, "AHDSR", 4, Modulation::GainMode);
    auto* b = envelope.getDisplayBuffer (0);

    PooledUIUpdater updater;
    b->setGlobalUIUpdater (&updater);

    struct Listener  : public ComplexDataUIUpdaterBase::EventListener
    {
        void onComplexDataEvent (EventType t, juce::var v) override
        {
            if (t == EventType::ContentChange)
                changedIndex = (int) v;
        }

        // -1 is no display index and means that no event has come yet.
        int changedIndex = -1;
    } listener;

    b->getUpdater().addEventListener (&listener);
    envelope.setAttribute (AhdsrEnvelope::Hold, 55.0f, dispatch::DispatchType::ignore);

    // The updater delivers the event from the message loop, so the loop has to run; the wait ends
    // with the event or after 1000 ms.
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.changedIndex != -1; }, 1000));
    EXPECT_EQ (listener.changedIndex, (int) ahdsr_base::HoldTimeDisplay);
    EXPECT_EQ (readValues (*b)[ahdsr_base::HoldTimeDisplay], 55.0f);

    // The listener lives on the stack, so it is taken out before the function ends.
    b->getUpdater().removeEventListener (&listener);
}

TEST (AhdsrEnvelopeDisplay, ALinkedDisplayBufferShowsTheAttributesBeforeItIsRead)
{
    testing::ModulatedSine s;
    AhdsrEnvelope shown (&s.instrument, "Shown", 4, Modulation::GainMode);
    AhdsrEnvelope other (&s.instrument, "Other", 4, Modulation::GainMode);

    shown.setAttribute (AhdsrEnvelope::Attack, 123.0f, dispatch::DispatchType::ignore);
    shown.setAttribute (AhdsrEnvelope::AttackCurve, 0.75f, dispatch::DispatchType::ignore);

    // No display event is delivered here: the link itself has to bring the attributes set above
    // into the buffer.
    shown.linkTo (kurn::ExternalData::DataType::DisplayBuffer, other, 0, 0);
    auto* b = shown.getDisplayBuffer (0);
    ASSERT_EQ (b, other.getDisplayBuffer (0));

    // The buffer now has the linking envelope's core as its writer.
    EXPECT_EQ (b->getCurrentWriter(), static_cast<SimpleRingBuffer::WriterBase*> (const_cast<ahdsr_base*> (&shown.getCore())));

    const auto values = readValues (*b);
    EXPECT_EQ (values[0], 123.0f);    // "Attack"
    EXPECT_EQ (values[6], 0.75f);     // "AttackCurve"
}

TEST (AhdsrEnvelopeDisplay, ABufferThatOutlivesItsEnvelopeNoLongerReadsIt)
{
    // This reference is outside the inner block, so the buffer stays alive when the envelope is
    // destroyed at the block's end.
    SimpleRingBuffer::Ptr b;

    {
        testing::ModulatedSine s;
        AhdsrEnvelope envelope (&s.instrument, "AHDSR", 4, Modulation::GainMode);
        envelope.setAttribute (AhdsrEnvelope::Attack, 80.0f, dispatch::DispatchType::ignore);
        b = envelope.getDisplayBuffer (0);
        deliverDisplayEvent (*b);
        EXPECT_EQ (readValues (*b)[ahdsr_base::AttackTimeDisplay], 80.0f);
    }

    EXPECT_EQ (b->getCurrentWriter(), nullptr);

    // The properties find no core any more: the read shows only the (empty) write buffer.
    SimpleRingBuffer::Ptr display (b);
    deliverDisplayEvent (*b);
    EXPECT_EQ (readValues (*b)[ahdsr_base::AttackTimeDisplay], 0.0f);
}

TEST (AhdsrEnvelopeDisplay, EnvelopeDisplayPropertiesForceTheirSizes)
{
    // Built without a core, since the size rules do not depend on one.
    ahdsr_base::AhdsrRingBufferProperties ahdsr (nullptr);
    orvo::flex_ahdsr_base::Properties flex (nullptr);

    // The flag is true only when the requested value had to be replaced: for the first object 512
    // becomes 9 and gives true, while 9 stays and gives false. An id other than the two sizes
    // passes through as it is.
    struct Case { SimpleRingBuffer::PropertyObject* p; const char* id; int value, forced; bool changed; };

    const Case cases[] = {
        { &ahdsr, "BufferLength", 512, 9, true },
        { &ahdsr, "BufferLength", 9, 9, false },
        { &ahdsr, "NumChannels", 2, 1, true },
        { &ahdsr, "Other", 3, 3, false },
        { &flex, "BufferLength", 9, 10, true },
        { &flex, "NumChannels", 1, 1, false },
    };

    for (const auto& c : cases)
    {
        // validateInt writes the forced value back into its argument, so it gets a copy of the
        // constant row's value.
        auto v = c.value;
        EXPECT_EQ (c.p->validateInt (juce::Identifier (c.id), v), c.changed) << c.p->getClassIndex() << " " << c.id << " " << c.value;
        EXPECT_EQ (v, c.forced) << c.p->getClassIndex() << " " << c.id << " " << c.value;
    }
}

TEST (AhdsrEnvelopeDisplay, TheOutlinePlacesStagesByTimeAndLevel)
{
    SimpleRingBuffer::Ptr b (new SimpleRingBuffer());
    b->setPropertyObject (new ahdsr_base::AhdsrRingBufferProperties (nullptr));
    ASSERT_EQ (b->getReadBuffer().getNumSamples(), 9);

    const juce::Rectangle<float> target (0.0f, 0.0f, 106.0f, 106.0f);   // 100 x 100 inside the margins

    struct Case
    {
        float attackMs, attackDb, holdMs, decayMs, sustainDb, releaseMs;
        float attackEndX, peakY, decayEndX, sustainY;
    };

    // The inner area runs from 3 to 103, with 0 dB at y = 3 and -100 dB at y = 103. In the third
    // row the attack of 20000 ms ends at 3 + 20 = 23, the equal hold adds another 20, and the
    // decay of 0 adds nothing, so it ends at 43.
    const Case cases[] = {
        { 20000.0f, 0.0f, 0.0f, 20000.0f, 0.0f, 0.0f,        23.0f, 3.0f, 80.0f, 3.0f },      // full attack width, levels at the top
        { 0.0f, -100.0f, 0.0f, 0.0f, -100.0f, 0.0f,          3.0f, 103.0f, 3.0f, 103.0f },    // a vertical attack, levels at the bottom
        { 20000.0f, 0.0f, 20000.0f, 0.0f, -100.0f, 0.0f,     23.0f, 3.0f, 43.0f, 103.0f },    // a hold as wide as the attack
    };

    for (const auto& c : cases)
    {
        {
            const juce::ScopedLock sl (b->getReadLock());
            auto* d = b->getReadBuffer().getWritePointer (0);
            // Written straight into the read buffer, so the outline is tested without an envelope.
            // The order is that of the display values; slot 6 is the attack curve.
            const float values[] = { c.attackMs, c.attackDb, c.holdMs, c.decayMs, c.sustainDb, c.releaseMs, 0.5f, 0.0f, 0.0f };
            std::copy (std::begin (values), std::end (values), d);
        }

        const auto points = pathPoints (b->getPropertyObject()->createPath ({ 0, 9 }, { 0.0f, 1.0f }, target, 0.0));
        // The seven points are the top left corner, the start at the bottom left, and the ends of
        // attack, hold, decay, sustain and release.
        ASSERT_EQ (points.size(), 7u);

        EXPECT_EQ (points[0], juce::Point<float> (3.0f, 3.0f));
        EXPECT_EQ (points[1], juce::Point<float> (3.0f, 103.0f));
        EXPECT_NEAR (points[2].x, c.attackEndX, 1.0e-3f);
        EXPECT_NEAR (points[2].y, c.peakY, 1.0e-3f);
        EXPECT_NEAR (points[4].x, c.decayEndX, 1.0e-3f);
        EXPECT_NEAR (points[4].y, c.sustainY, 1.0e-3f);
        // The sustain is a level line that ends at x = 80 in each case, whatever the stage times
        // are.
        EXPECT_EQ (points[5], juce::Point<float> (80.0f, points[4].y));
        EXPECT_EQ (points[6].y, 103.0f);
    }

    // A buffer that does not hold the nine values draws nothing.
    SimpleRingBuffer::Ptr plain (new SimpleRingBuffer());
    // 512 samples instead of nine, so the content cannot be taken for stage values.
    plain->setRingBufferSize (1, 512);
    ahdsr_base::AhdsrRingBufferProperties onPlainBuffer (nullptr);
    onPlainBuffer.initialiseRingBuffer (plain.get());
    EXPECT_TRUE (onPlainBuffer.createPath ({ 0, 9 }, { 0.0f, 1.0f }, target, 0.0).isEmpty());
}

//==============================================================================
TEST (FlexAhdsrEnvelopeDisplay, DraggingAParameterSetsTheModuleAttribute)
{
    testing::ModulatedSine s;
    FlexAhdsrEnvelope envelope (&s.instrument, "Flex", 4, Modulation::GainMode);

    const struct { int parameter; float value; int attribute; } cases[] = {
        { FlexAhdsrCore::Attack, 123.0f, FlexAhdsrEnvelope::Attack },
        { FlexAhdsrCore::Sustain, 0.25f, FlexAhdsrEnvelope::Sustain },
        { FlexAhdsrCore::ReleaseCurve, 0.8f, FlexAhdsrEnvelope::ReleaseCurve },
    };

    for (const auto& c : cases)
    {
        // The drag enters at the engine but has to arrive at the module too, so that both report
        // the same value afterwards.
        envelope.getEngine().handleDrag (c.parameter, c.value);
        EXPECT_EQ (envelope.getAttribute (c.attribute), c.value) << "parameter " << c.parameter;
        EXPECT_EQ (envelope.getEngine().getParameter (c.parameter), (double) c.value) << "parameter " << c.parameter;
    }
}

TEST (FlexAhdsrEnvelopeDisplay, ADragNoHandlerTakesSetsTheEnginesOwnParameter)
{
    FlexAhdsrCore engine (1);
    RecordingHandler handler;
    engine.setDragHandler (&handler);

    engine.handleDrag (FlexAhdsrCore::Decay, 50.0f);
    EXPECT_EQ (handler.lastIndex, (int) FlexAhdsrCore::Decay);
    // 300 is the value the engine started with, so a drag the handler takes leaves the engine
    // untouched.
    EXPECT_EQ (engine.getParameter (FlexAhdsrCore::Decay), 300.0);   // the handler took it

    handler.handles = false;
    engine.handleDrag (FlexAhdsrCore::Decay, 50.0f);
    EXPECT_EQ (engine.getParameter (FlexAhdsrCore::Decay), 50.0);
}

TEST (FlexAhdsrEnvelopeDisplay, TheSnapshotGivesTheParametersBack)
{
    FlexWithDisplay f;
    auto& e = f.engine;

    const struct { int index; double value; } cases[] = {
        { FlexAhdsrCore::Attack, 40.0 }, { FlexAhdsrCore::Hold, 10.0 }, { FlexAhdsrCore::Decay, 200.0 },
        { FlexAhdsrCore::Sustain, 0.3 }, { FlexAhdsrCore::Release, 500.0 }, { FlexAhdsrCore::Mode, 2.0 },
        { FlexAhdsrCore::AttackLevel, 0.9 }, { FlexAhdsrCore::AttackCurve, 0.3 }, { FlexAhdsrCore::DecayCurve, 0.5 },
        { FlexAhdsrCore::ReleaseCurve, 0.9 },
    };

    for (const auto& c : cases)
        e.setParameter (c.index, c.value);

    float values[orvo::flex_ahdsr_base::numDisplayValues] = {};
    e.getDisplayValues (values);

    for (const auto& c : cases)
    {
        // The mode has a slot but shows 0 there, although 2 was set.
        const auto expected = c.index == FlexAhdsrCore::Mode ? 0.0 : c.value;
        // The parameters are doubles and the snapshot floats, so values such as 0.3 come back
        // slightly rounded.
        EXPECT_NEAR (values[c.index], expected, 1.0e-5) << "parameter " << c.index;
    }

    // The buffer shows the snapshot after a read.
    SimpleRingBuffer::Ptr display (f.buffer);
    deliverDisplayEvent (*f.buffer);
    EXPECT_NEAR (readValues (*f.buffer)[FlexAhdsrCore::Release], 500.0f, 1.0e-5f);
    EXPECT_EQ (f.buffer->getWriteBuffer().getNumSamples(), orvo::flex_ahdsr_base::numDisplayValues);
}

TEST (FlexAhdsrEnvelopeDisplay, AnActiveVoiceShowsItsStageAndPosition)
{
    FlexWithDisplay f;
    f.engine.setParameter (FlexAhdsrCore::Attack, 10.0);
    // -1 serves as a marker; a write for the idle voice would replace it.
    f.buffer->setDisplayedValue (-1.0f);

    f.engine.updateDisplay (0);   // idle: nothing is shown
    EXPECT_EQ (f.buffer->getUpdater().getLastDisplayValue(), -1.0f);

    f.engine.noteOn (0);

    for (int i = 0; i < 5; ++i)
        f.engine.tick (0);

    f.engine.updateDisplay (0);
    // Five of the ten attack ticks are half the stage: the whole part 1 stands for the attack, the
    // fraction 0.5 for the position in it.
    EXPECT_NEAR (f.buffer->getUpdater().getLastDisplayValue(), 1.5f, 1.0e-4f);
}

TEST (FlexAhdsrEnvelopeDisplay, TheTextFormHoldsNineValuesWithoutTheMode)
{
    FlexWithDisplay f;
    f.engine.setParameter (FlexAhdsrCore::Attack, 40.0);
    f.engine.setParameter (FlexAhdsrCore::Mode, 2.0);
    f.engine.setParameter (FlexAhdsrCore::ReleaseCurve, 0.25);

    auto props = f.buffer->getPropertyObject();
    ASSERT_EQ (props->getClassIndex(), orvo::flex_ahdsr_base::displayPropertyClassIndex);

    const auto text = props->toBase64();
    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (text));
    // Nine floats of 4 bytes: the ten display values less the mode.
    EXPECT_EQ (block.getSize(), 36u);

    FlexWithDisplay restored;
    restored.buffer->getPropertyObject()->fromBase64 (text);
    EXPECT_EQ (restored.engine.getParameter (FlexAhdsrCore::Attack), 40.0);
    EXPECT_NEAR (restored.engine.getParameter (FlexAhdsrCore::ReleaseCurve), 0.25, 1.0e-6);
    // The restored engine keeps the 1 it started with and does not take the 2 of the first engine.
    EXPECT_EQ (restored.engine.getParameter (FlexAhdsrCore::Mode), 1.0);   // never read from the text

    // A text that runs out sets the rest to 0.
    juce::MemoryOutputStream shortText;
    // One float fills the attack, which comes first; the release is cleared to 0 instead of
    // keeping the value read from the previous text.
    shortText.writeFloat (7.0f);
    restored.buffer->getPropertyObject()->fromBase64 (shortText.getMemoryBlock().toBase64Encoding());
    EXPECT_EQ (restored.engine.getParameter (FlexAhdsrCore::Attack), 7.0);
    EXPECT_EQ (restored.engine.getParameter (FlexAhdsrCore::Release), 0.0);

    // Without an envelope there is no text.
    EXPECT_TRUE (orvo::flex_ahdsr_base::Properties (nullptr).toBase64().isEmpty());
}

TEST (FlexAhdsrEnvelopeDisplay, TheModulesDisplayBufferIsWrittenByItsEngine)
{
    testing::ModulatedSine s;
    FlexAhdsrEnvelope envelope (&s.instrument, "Flex", 4, Modulation::GainMode);

    auto* b = envelope.getDisplayBuffer (0);
    ASSERT_NE (b, nullptr);
    // The engine itself is the writer, so comparing the pointers shows that this module's own
    // engine fills the buffer.
    EXPECT_EQ (b->getCurrentWriter(), static_cast<SimpleRingBuffer::WriterBase*> (&envelope.getEngine()));
    EXPECT_EQ (b->getPropertyObject()->getClassIndex(), orvo::flex_ahdsr_base::displayPropertyClassIndex);
}

} // namespace orvo
