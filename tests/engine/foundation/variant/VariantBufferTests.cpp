/*
 * Exercises sample buffers that live inside juce var values: their construction, arithmetic
 * operators, shared views, factory and script-style methods. Methods are invoked by name through a
 * helper that passes a var argument list, and errors arrive as thrown juce::String texts, which
 * another helper turns into comparable strings. Buffers are reference counted, and several tests
 * depend on that: views and slices keep their source memory alive, and factory slots become free
 * when the last var lets go. The pitch detector is static state, so the test that installs one
 * removes it again.
 */
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using juce::var;
using juce::String;
using juce::VariantBuffer;

namespace
{
    // NaN is unequal to itself, so samples holding it are tested with std::isnan and not by
    // comparing vectors.
    const float quietNaN = std::numeric_limits<float>::quiet_NaN();

    // A braced list of numbers picks this overload, while the vector one serves test tables that
    // store their samples in a std::vector.
    VariantBuffer::Ptr makeBuffer (std::initializer_list<float> values)
    {
        VariantBuffer::Ptr b (new VariantBuffer ((int) values.size()));
        int i = 0;

        for (auto v : values)
            (*b)[i++] = v;

        return b;
    }

    VariantBuffer::Ptr makeBuffer (const std::vector<float>& values)
    {
        VariantBuffer::Ptr b (new VariantBuffer ((int) values.size()));

        for (size_t i = 0; i < values.size(); ++i)
            (*b)[(int) i] = values[i];

        return b;
    }

    // Copies the samples out through getSample, so a whole buffer can be compared in one
    // expectation and a later change to the buffer does not alter the copy.
    std::vector<float> samplesOf (const VariantBuffer& b)
    {
        std::vector<float> result;

        for (int i = 0; i < b.size; ++i)
            result.push_back ((float) b.getSample (i));

        return result;
    }

    // Invokes a method by name with the object itself as the "this" value. The temporary var takes
    // a counted reference and drops it afterwards, so the object must already be held by a Ptr or
    // var; otherwise the count would fall to zero here and delete it.
    var call (juce::DynamicObject& object, const char* method, juce::Array<var> args = {})
    {
        return object.invokeMethod (method, var::NativeFunctionArgs (var (&object), args.begin(), args.size()));
    }

    // Returns the text of a thrown juce::String, or a placeholder that makes a missing throw
    // visible in the failure message. Exceptions of other types pass through and fail the test.
    template <typename Function>
    String thrownText (Function&& f)
    {
        try
        {
            f();
        }
        catch (const String& error)
        {
            return error;
        }

        return "<nothing thrown>";
    }
}

//==============================================================================
TEST (VariantBuffer, ConstructionOwnsZeroedSamplesOrRefersToOutsideMemory)
{
    VariantBuffer owned (3);
    EXPECT_EQ (owned.size, 3);
    EXPECT_EQ (samplesOf (owned), (std::vector<float> { 0, 0, 0 }));

    // A size of zero or below gives an empty buffer and does not throw.
    EXPECT_EQ (VariantBuffer (0).size, 0);
    EXPECT_EQ (VariantBuffer (-4).size, 0);

    float outside[] = { 1, 2, 3, 4 };
    VariantBuffer view (outside, 4);
    view.setSample (1, 7.0f);
    EXPECT_EQ (outside[1], 7.0f);

    // The cast selects the constructor for outside memory. A bare nullptr would fit the
    // constructor that takes another buffer equally well. Without memory the stated count of 4 is
    // dropped.
    EXPECT_EQ (VariantBuffer ((float*) nullptr, 4).size, 0);
}

TEST (VariantBuffer, IndexOutsideTheBufferThrowsItsDescriptionAndTheIndex)
{
    // One sample of 1 among four gives a maximum of 1 and an RMS of sqrt (1 / 4) = 0.5, the
    // figures in the expected texts. Index 4 is the first one past the end.
    auto b = makeBuffer ({ 1, 0, 0, 0 });

    struct Case { int index; const char* expected; };

    const Case cases[] = {
        { 4, "Buffer (size: 4), Max: 1.000, RMS: 0.500 Error: Invalid sample index: 4" },
        { -1, "Buffer (size: 4), Max: 1.000, RMS: 0.500 Error: Invalid sample index: -1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (thrownText ([&] { (*b)[c.index] = 1.0f; }), c.expected);

    // Indexing, getSample and setSample each word the error differently, so the text tells which
    // access failed. An empty buffer leaves out the maximum and RMS.
    EXPECT_EQ (thrownText ([&] { b->getSample (7); }), "Buffer (size: 4), Max: 1.000, RMS: 0.500 Error: Invalid get sample index: 7");
    EXPECT_EQ (thrownText ([&] { b->setSample (4, 1.0f); }), "Buffer (size: 4), Max: 1.000, RMS: 0.500 Error: Invalid set sample index: 4");
    EXPECT_EQ (VariantBuffer (0).getDescription(), "Buffer (size: 0)");
}

TEST (VariantBuffer, NumbersAreSanitisedExceptWhenShiftedIntoTheBuffer)
{
    auto b = makeBuffer ({ 1, 2 });

    b->setSample (0, quietNaN);
    EXPECT_EQ ((float) b->getSample (0), 0.0f);

    *b << quietNaN;
    EXPECT_EQ (samplesOf (*b), (std::vector<float> { 0, 0 }));

    // With the number on the left, the value is stored as it is, so NaN reaches the samples. The
    // form with the buffer on the left turns it into 0 first.
    quietNaN >> *b;
    EXPECT_TRUE (std::isnan ((float) b->getSample (0)));
    EXPECT_TRUE (std::isnan ((float) b->getSample (1)));
}

TEST (VariantBuffer, OperatorsChangeTheLeftBufferInPlace)
{
    struct Case
    {
        const char* name;
        // Returns a reference so the test can compare addresses and prove that the operator hands
        // back its left operand.
        std::function<VariantBuffer& (VariantBuffer&, VariantBuffer&)> apply;
        std::vector<float> expected;
    };

    // The lambdas name their return type because plain deduction would drop the reference and
    // return a copy of the buffer.
    const Case cases[] = {
        { "b + c", [] (auto& b, auto& c) -> VariantBuffer& { return b + c; }, { 11, 22, 33 } },
        { "b + x", [] (auto& b, auto&) -> VariantBuffer& { return b + 0.5f; }, { 1.5f, 2.5f, 3.5f } },
        { "b - c", [] (auto& b, auto& c) -> VariantBuffer& { return b - c; }, { -9, -18, -27 } },
        { "b - x", [] (auto& b, auto&) -> VariantBuffer& { return b - 1.0f; }, { 0, 1, 2 } },
        { "b * c", [] (auto& b, auto& c) -> VariantBuffer& { return b * c; }, { 10, 40, 90 } },
        { "b * x", [] (auto& b, auto&) -> VariantBuffer& { return b * 2.0f; }, { 2, 4, 6 } },
        { "b * 0", [] (auto& b, auto&) -> VariantBuffer& { return b * 0.0f; }, { 0, 0, 0 } },
        { "b << c", [] (auto& b, auto& c) -> VariantBuffer& { return b << c; }, { 10, 20, 30 } },
        { "b << x", [] (auto& b, auto&) -> VariantBuffer& { return b << 4.0f; }, { 4, 4, 4 } },
        { "b >> c", [] (auto& b, auto& c) -> VariantBuffer& { return b >> c; }, { 1, 2, 3 } },
    };

    for (const auto& c : cases)
    {
        // Each case gets fresh buffers because the operators change them. The right one has a
        // fourth sample, which shows that a longer operand is accepted: only the left one's three
        // samples take part.
        auto left = makeBuffer ({ 1, 2, 3 });
        auto right = makeBuffer ({ 10, 20, 30, 40 });

        auto& result = c.apply (*left, *right);
        EXPECT_EQ (&result, left.get()) << c.name;
        EXPECT_EQ (samplesOf (*left), c.expected) << c.name;
    }

    // The >> operator writes into its right operand. The 9 beyond the source's length has to
    // survive.
    auto source = makeBuffer ({ 1, 2, 3 });
    auto destination = makeBuffer ({ 0, 0, 0, 9 });
    *source >> *destination;
    EXPECT_EQ (samplesOf (*destination), (std::vector<float> { 1, 2, 3, 9 }));
}

TEST (VariantBuffer, ABufferOperandShorterThanTheLeftOneThrows)
{
    auto b = makeBuffer ({ 1, 2, 3, 4 });
    auto shorter = makeBuffer ({ 1, 2 });

    // The number in the message is the length of the left buffer, which is the size needed. The
    // sizes are checked before anything is written, so b still holds its old samples afterwards.
    EXPECT_EQ (thrownText ([&] { *b + *shorter; }), "second buffer too small: 4");
    EXPECT_EQ (thrownText ([&] { *b << *shorter; }), "second buffer too small: 4");
    EXPECT_EQ (thrownText ([&] { *b >> *shorter; }), "destination buffer too small: 4");
    EXPECT_EQ (samplesOf (*b), (std::vector<float> { 1, 2, 3, 4 }));
}

TEST (VariantBuffer, MultiplyingAClearBufferKeepsItClearWhileOtherOperatorsWrite)
{
    // A cleared juce::AudioBuffer carries a flag that lets its operations skip work on silence.
    // Scaling silence leaves it silent, so the flag may stay. Adding 1 writes real samples, and a
    // flag left set would make later operations treat them as silence.
    VariantBuffer b (4);
    EXPECT_TRUE (b.buffer.hasBeenCleared());

    b * 3.0f;
    EXPECT_TRUE (b.buffer.hasBeenCleared());

    b + 1.0f;
    EXPECT_FALSE (b.buffer.hasBeenCleared());
    EXPECT_EQ (samplesOf (b), (std::vector<float> { 1, 1, 1, 1 }));
}

TEST (VariantBuffer, AddSumAndAddMultipliedNeedMatchingSizes)
{
    auto a = makeBuffer ({ 1, 2 });
    auto b = makeBuffer ({ 3, 4 });
    auto target = makeBuffer ({ 5, 5, 5 });

    // Despite its name, addSum overwrites the target: 1 + 3 = 4 and 2 + 4 = 6, with the old 5s
    // gone. The third sample lies beyond the inputs and is kept.
    target->addSum (*a, *b);
    EXPECT_EQ (samplesOf (*target), (std::vector<float> { 4, 6, 5 }));

    // This one does accumulate: 4 + 1 * 3 = 7 and 6 + 2 * 4 = 14.
    target->addMultiplied (*a, *b);
    EXPECT_EQ (samplesOf (*target), (std::vector<float> { 7, 14, 5 }));

    auto longer = makeBuffer ({ 1, 2, 3 });
    auto small = makeBuffer ({ 0 });
    // The two inputs must have equal lengths, and the target may be longer than them but not
    // shorter. Both methods throw the same text.
    EXPECT_EQ (thrownText ([&] { target->addSum (*a, *longer); }), "Wrong buffer sizes for addSum");
    EXPECT_EQ (thrownText ([&] { small->addMultiplied (*a, *b); }), "Wrong buffer sizes for addSum");
}

//==============================================================================
TEST (VariantBuffer, ReferralSharesMemoryAndKeepsTheSourceAlive)
{
    // Declared outside the block so that it outlives the source pointer. After the block, the
    // view's counted reference is what keeps the ten samples allocated.
    VariantBuffer::Ptr view;
    float* sourceSamples = nullptr;

    {
        VariantBuffer::Ptr source (new VariantBuffer (10));
        sourceSamples = source->buffer.getWritePointer (0);
        view = new VariantBuffer (source.get(), 2);
    }

    EXPECT_EQ (view->size, 8);
    EXPECT_EQ (view->buffer.getReadPointer (0), sourceSamples + 2);

    view->setSample (0, 5.0f);
    // Sample 0 of the view is sample 2 of the source, so the write is visible through both.
    EXPECT_EQ (view->referencedBuffer->getSample (2), var (5.0));
}

TEST (VariantBuffer, ReferralClampsOffsetAndCount)
{
    VariantBuffer::Ptr source (new VariantBuffer (10));

    struct Case { int offset; int numSamples; int expectedSize; };

    // A count of -1 means the rest of the source: 10 - 2 = 8. Other negative counts, such as -7,
    // give nothing. A count that is too large is cut to what remains (10 - 8 = 2), and an offset
    // past the end leaves an empty view.
    const Case cases[] = {
        { 2, -1, 8 }, { 2, 3, 3 }, { 8, 5, 2 }, { 12, -1, 0 }, { -3, 4, 4 }, { 0, -7, 0 },
    };

    for (const auto& c : cases)
    {
        VariantBuffer view (source.get(), c.offset, c.numSamples);
        EXPECT_EQ (view.size, c.expectedSize) << c.offset << ", " << c.numSamples;
    }
}

TEST (VariantBuffer, AReferralBackIntoItselfIsIgnored)
{
    VariantBuffer::Ptr owner (new VariantBuffer (4));
    VariantBuffer::Ptr view (new VariantBuffer (owner.get(), 1));
    (*owner)[0] = 3.0f;

    // The view already holds a reference to the owner. If the owner referred back, the two counts
    // would keep each other above zero and neither buffer would be freed. The indirect and the
    // direct loop are both ignored, and the owner keeps its own samples.
    owner->referTo (view.get(), 0);
    owner->referTo (owner.get(), 1);

    EXPECT_EQ (owner->size, 4);
    EXPECT_EQ (owner->referencedBuffer, nullptr);
    EXPECT_EQ ((float) owner->getSample (0), 3.0f);
}

TEST (VariantBuffer, ReferToNullDataEmptiesTheBuffer)
{
    VariantBuffer b (8);
    b.referToData (nullptr, 8);

    // The size field and the sample count inside the audio buffer are separate values, so both
    // have to drop to zero together.
    EXPECT_EQ (b.size, 0);
    EXPECT_EQ (b.buffer.getNumSamples(), 0);
}

TEST (VariantBuffer, CloneCopiesTheSamples)
{
    auto b = makeBuffer ({ 1, 2, 3 });
    auto copy = b->clone();
    // The clone comes back as the base type. This pointer owns nothing, so copy has to stay in
    // scope while it is used.
    auto* copiedBuffer = dynamic_cast<VariantBuffer*> (copy.get());

    ASSERT_NE (copiedBuffer, nullptr);
    (*b)[0] = 9.0f;
    EXPECT_EQ (samplesOf (*copiedBuffer), (std::vector<float> { 1, 2, 3 }));
}

TEST (VariantBuffer, AVarHoldingABufferIsRecognisedAndSharesIt)
{
    // Copying a var copies the reference and not the samples, so both vars give the same buffer
    // pointer.
    var value (new VariantBuffer (2));
    var copy = value;

    EXPECT_TRUE (VariantBuffer::isBuffer (value));
    EXPECT_EQ (VariantBuffer::getBuffer (copy), VariantBuffer::getBuffer (value));
    EXPECT_TRUE (value.toString().startsWith ("Object 0x"));

    EXPECT_FALSE (VariantBuffer::isBuffer (var (new juce::DynamicObject())));
    EXPECT_EQ (VariantBuffer::getBuffer (var (3)), nullptr);
}

//==============================================================================
TEST (VariantBufferFactory, CreateMakesZeroedOrEmptyBuffers)
{
    juce::DynamicObject::Ptr factory (new VariantBuffer::Factory (4));

    // The var is kept in a local because the buffer pointer taken from it holds no reference.
    const auto madeValue = call (*factory, "create", { 5 });
    auto* made = VariantBuffer::getBuffer (madeValue);
    ASSERT_NE (made, nullptr);
    EXPECT_EQ (samplesOf (*made), (std::vector<float> (5, 0.0f)));

    EXPECT_EQ (VariantBuffer::getBuffer (call (*factory, "create"))->size, 0);
    // Of the calls made here, only the one with a single argument sets a size; no argument or two
    // arguments give an empty buffer.
    EXPECT_EQ (VariantBuffer::getBuffer (call (*factory, "create", { 5, 2 }))->size, 0);
}

TEST (VariantBufferFactory, ReferToReusesFreeSlotsUntilTheStackIsFull)
{
    juce::DynamicObject::Ptr factory (new VariantBuffer::Factory (64));
    var source (new VariantBuffer (10));
    VariantBuffer::getBuffer (source)->setSample (3, 1.5f);

    auto view = call (*factory, "referTo", { source, 2 });
    auto* viewBuffer = VariantBuffer::getBuffer (view);
    ASSERT_NE (viewBuffer, nullptr);
    EXPECT_EQ (viewBuffer->size, 8);
    EXPECT_EQ ((float) viewBuffer->getSample (1), 1.5f);

    // The returned var dies at the end of this statement, which frees its slot again, so the count
    // below starts with one slot in use.
    EXPECT_EQ (VariantBuffer::getBuffer (call (*factory, "referTo", { source, 2, 3 }))->size, 3);

    // The first view plus 63 more occupy all 64 slots, and the next request throws.
    std::vector<var> held { view };

    for (int i = 1; i < 64; ++i)
        held.push_back (call (*factory, "referTo", { source }));

    EXPECT_EQ (thrownText ([&] { call (*factory, "referTo", { source }); }), "Buffer stack size reached!");

    // The last entry is dropped because it is the only holder of its slot. The first slot would
    // stay busy, as the local view refers to it too.
    held.pop_back();
    EXPECT_NO_THROW (call (*factory, "referTo", { source }));
}

TEST (VariantBufferFactory, ReferToRejectsAWrongObjectOrArgument)
{
    juce::DynamicObject::Ptr factory (new VariantBuffer::Factory (2));
    // The function is taken out of the object so it can be run with a foreign "this" value, which
    // the call helper cannot do.
    const auto referTo = factory->getProperty ("referTo");
    var args[] = { var (new VariantBuffer (4)) };

    juce::DynamicObject::Ptr other (new juce::DynamicObject());
    EXPECT_EQ (thrownText ([&] { referTo.getNativeFunction() (var::NativeFunctionArgs (var (other.get()), args, 1)); }),
               "Factory Object is wrong");

    EXPECT_EQ (thrownText ([&] { call (*factory, "referTo", { 4 }); }), "Referenced object is not a buffer");
}

//==============================================================================
TEST (VariantBufferMethods, ToCharStringEncodesEachPieceAsTwoCharacters)
{
    struct Case { std::vector<float> samples; juce::Array<var> args; const char* expected; };

    // The first character is 40 plus the level times 84, moved up by one once it would reach the
    // backslash. A level of 0.5 gives 40 + 42 = 82, an R. With the range -1 to 1, -0.5 lies a
    // quarter of the way up: 40 + 21 = 61, an equals sign.
    const Case cases[] = {
        { { 1.0f }, {}, "}(" },                         // 40 + 84 = 124 skips the backslash range
        { { 0.0f }, {}, "((" },
        { { 0.5f, 2.0f }, { 5 }, "R(}(" },              // more pieces than samples: two per sample
        { { -0.8f, 0.3f }, { 1 }, "((" },               // -0.8 wins by magnitude, clamped to 0
        { { -0.5f }, { 1, juce::Array<var> { -1, 1 } }, "=(" },
        { { 0.5f }, { 1, juce::Array<var> { 1, 1 } }, "((" }, // an empty range stays printable
    };

    for (const auto& c : cases)
    {
        VariantBuffer::Ptr b (new VariantBuffer ((int) c.samples.size()));

        for (size_t i = 0; i < c.samples.size(); ++i)
            b->setSample ((int) i, c.samples[i]);

        EXPECT_EQ (call (*b, "toCharString", c.args).toString(), c.expected) << c.expected;
    }
}

TEST (VariantBufferMethods, Base64RoundTripsTheSamples)
{
    auto b = makeBuffer ({ 0.25f, -1.0f, 3.5f });
    const auto text = call (*b, "toBase64").toString();
    EXPECT_TRUE (text.startsWith ("Buffer"));

    // One buffer already has the right length and the other does not, so loading the same text
    // covers both reusing the storage and replacing it.
    VariantBuffer::Ptr same (new VariantBuffer (3)), other (new VariantBuffer (1));
    const auto* storage = same->buffer.getReadPointer (0);

    EXPECT_TRUE ((bool) call (*same, "fromBase64", { text }));
    EXPECT_EQ (same->buffer.getReadPointer (0), storage) << "a buffer of the right length keeps its storage";
    EXPECT_EQ (samplesOf (*same), samplesOf (*b));

    EXPECT_TRUE ((bool) call (*other, "fromBase64", { text }));
    EXPECT_EQ (samplesOf (*other), samplesOf (*b));
}

TEST (VariantBufferMethods, FromBase64RejectsForeignTextAndOversizedData)
{
    auto b = makeBuffer ({ 1, 2 });

    // The first six characters are the prefix "Buffer"; only they are swapped, so the refusal
    // comes from the prefix and not from bad data.
    EXPECT_FALSE ((bool) call (*b, "fromBase64", { "Other" + call (*b, "toBase64").toString().substring (6) }));
    EXPECT_EQ (samplesOf (*b), (std::vector<float> { 1, 2 }));

    EXPECT_EQ (thrownText ([&] { call (*b, "fromBase64"); }), "expected string");

    // Any argument is read as text: one that is not a buffer's text is refused, not thrown at.
    for (auto other : { var (12), var (true), var (juce::Array<var> { 1 }) })
    {
        // Starts as true so that a call that assigned nothing would fail the check below.
        var result = true;
        EXPECT_NO_THROW (result = call (*b, "fromBase64", { other })) << other.toString();
        EXPECT_FALSE ((bool) result) << other.toString();
    }

    EXPECT_EQ (samplesOf (*b), (std::vector<float> { 1, 2 }));

    // The limit works on whole samples: 176403 / 4 gives 44100 with three bytes left over, which
    // are ignored. One byte more makes sample 44101, and that throws.
    for (auto [numBytes, accepted] : { std::pair { 176403, true }, std::pair { 176404, false } })
    {
        juce::MemoryBlock data ((size_t) numBytes, true);
        const auto text = "Buffer" + data.toBase64Encoding();

        if (accepted)
        {
            EXPECT_TRUE ((bool) call (*b, "fromBase64", { text }));
            EXPECT_EQ (b->size, 176403 / 4);
        }
        else
        {
            EXPECT_EQ (thrownText ([&] { call (*b, "fromBase64", { text }); }), "Too big");
        }
    }
}

TEST (VariantBufferMethods, FromBase64RefusesCountsTheDataCannotFill)
{
    auto b = makeBuffer ({ 1, 2 });

    // After the prefix come a byte count, a dot and the data at six bits per character, so AAAA
    // holds 3 bytes. The counts are negative, too large for an int, larger than 3 or absent. Even
    // the huge ones return false and do not throw "Too big", and the old samples stay.
    for (const auto* text : { "Buffer-1.AAAA", "Buffer99999999999.AAAA", "Buffer4000000000.AAAA", "Buffer12.AAAA", "Buffer.AAAA" })
    {
        var result;
        EXPECT_NO_THROW (result = call (*b, "fromBase64", { text })) << text;
        EXPECT_FALSE ((bool) result) << text;
        EXPECT_EQ (samplesOf (*b), (std::vector<float> { 1, 2 })) << text;
    }
}

TEST (VariantBufferMethods, SlicesKeepTheirSamplesWhenTheBufferIsReloadedWithAnotherLength)
{
    // The buffer starts with four samples, so a reload with 8 and one with 0 both have to replace
    // its storage.
    for (const int newLength : { 8, 0 })
    {
        std::vector<float> newSamples ((size_t) newLength, 9.0f);
        VariantBuffer::Ptr source (new VariantBuffer (newSamples.data(), newLength));
        const auto text = call (*source, "toBase64");

        auto b = makeBuffer ({ 1, 2, 3, 4 });
        // Refers to samples 1 and 2 of b without copying them. Once b gets new storage, the slice
        // has to keep the old memory alive, or it would read freed samples.
        const auto slice = call (*b, "getSlice", { 1, 2 });

        EXPECT_TRUE ((bool) call (*b, "fromBase64", { text }));
        EXPECT_EQ (b->size, newLength);

        // Whatever takes freed memory next must not show through the slice.
        std::vector<VariantBuffer::Ptr> others;

        for (int i = 0; i < 16; ++i)
            others.push_back (makeBuffer ({ 7, 7, 7, 7 }));

        EXPECT_EQ (samplesOf (*VariantBuffer::getBuffer (slice)), (std::vector<float> { 2, 3 })) << "reloaded with " << newLength;
    }
}

TEST (VariantBufferMethods, ToCharStringGivesALengthThatDoesNotDivideEvenlyAShorterLastBlock)
{
    // 10 samples in 3 blocks: blocks of 3, 3, 3 and 1 sample, two characters each
    VariantBuffer::Ptr b (new VariantBuffer (10));
    // Only the last sample is not silent, so the fourth character pair alone differs. If the
    // remainder of 10 / 3 were dropped, the text would have six characters and miss this peak.
    b->setSample (9, 1.0f);

    const auto text = call (*b, "toCharString", { 3 }).toString();
    EXPECT_EQ (text, "((((((}(");
}

TEST (VariantBufferMethods, ResampleRoundsTheLengthHalfToEvenAndMatchesNamesExactly)
{
    // 1001 / 2 is 500.5, which rounds to the even 500; rounding halves up would give 501.
    VariantBuffer::Ptr b (new VariantBuffer (1001));
    EXPECT_EQ (VariantBuffer::getBuffer (call (*b, "resample", { 2.0 }))->size, 500);

    VariantBuffer::Ptr ten (new VariantBuffer (10));
    // The ratio 0.001 is raised to 0.01, so the length is 10 / 0.01 = 1000 and not 10000.
    EXPECT_EQ (VariantBuffer::getBuffer (call (*ten, "resample", { 0.001 }))->size, 1000) << "the ratio is at least 0.01";
    EXPECT_TRUE (thrownText ([&] { call (*ten, "resample", { 1.0, "linear" }); }).startsWith ("unsupported interpolation type: linear"));
}

TEST (VariantBufferMethods, ResampleScalesTheLengthByTheLimitedRatio)
{
    struct Case { double ratio; int expectedSize; };

    // The length is the old one divided by the ratio, so 100 / 3 gives 33. A ratio of 0 is raised
    // to 0.01, which avoids a division by zero and gives 10000. 100 / 5000 rounds to 0, so an
    // empty buffer is a valid result.
    const Case cases[] = { { 2.0, 50 }, { 0.5, 200 }, { 3.0, 33 }, { 0.0, 10000 }, { 5000.0, 0 } };

    VariantBuffer::Ptr b (new VariantBuffer (100));
    *b << 1.0f;

    for (const auto& c : cases)
    {
        const auto resultValue = call (*b, "resample", { c.ratio });
        auto* result = VariantBuffer::getBuffer (resultValue);
        ASSERT_NE (result, nullptr);
        EXPECT_EQ (result->size, c.expectedSize) << c.ratio;
    }

    // Every interpolator reproduces a constant signal once its latency has passed.
    VariantBuffer::Ptr longer (new VariantBuffer (1000));
    *longer << 1.0f;

    for (auto* name : { "WindowedSinc", "Lagrange", "CatmullRom", "Linear", "ZeroOrderHold" })
    {
        const auto resultValue = call (*longer, "resample", { 0.5, name, true });
        auto* result = VariantBuffer::getBuffer (resultValue);
        ASSERT_EQ (result->size, 2000);
        // Checks the very last sample, the one furthest from the start-up delay. The tolerance of
        // 0.02 leaves room for the ripple of the interpolators.
        EXPECT_NEAR ((float) result->getSample (1999), 1.0f, 2.0e-2f) << name;
    }

    // The separator after the last name belongs to the text, so the list ends in a comma and a
    // space.
    EXPECT_EQ (thrownText ([&] { call (*b, "resample", { 2.0, "Cubic" }); }),
               "unsupported interpolation type: Cubic, available: WindowedSinc, Lagrange, CatmullRom, Linear, ZeroOrderHold, ");
}

TEST (VariantBufferMethods, RangeQueriesLimitTheirArguments)
{
    auto b = makeBuffer ({ 0.5f, -2.0f, 1.0f, 2.0f, -0.25f });

    struct Case { const char* method; juce::Array<var> args; var expected; };

    // The arguments are a start and a count. Peak indexes count from the start of the buffer: { 2,
    // 3 } covers 1, 2 and -0.25 and gives 3, not 1. A zero crossing is the sample before a rise
    // from below to above zero, so -2 to 1 gives index 1, while the fall from 2 to -0.25 does not
    // count.
    const Case cases[] = {
        { "indexOfPeak", {}, 1 },                   // the first of two equal peaks
        { "indexOfPeak", { 2 }, 1 },                // the offset leaves room for all 5
        { "indexOfPeak", { 2, 3 }, 3 },
        { "indexOfPeak", { 4, 1 }, 4 },
        { "getMagnitude", {}, 2.0f },
        { "getMagnitude", { 4, 1 }, 0.25f },
        { "getMagnitude", { -3, 1 }, 0.5f },        // negative counts as 0
        { "getRMSLevel", { 0, 2 }, std::sqrt ((0.25f + 4.0f) / 2.0f) },
        { "getPeakRange", { 2, 3 }, juce::Array<var> { -0.25f, 2.0f } },
        { "getNextZeroCrossing", { 0 }, 1 },
        { "getNextZeroCrossing", { 2 }, -1 },
        { "getNextZeroCrossing", {}, -1 },
        { "getNextZeroCrossing", { 1 }, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (call (*b, c.method, c.args), c.expected) << c.method << " " << c.args.size();

    struct Other { std::vector<float> samples; const char* method; juce::Array<var> args; var expected; };

    // In the first row neither step is a crossing: -0.5 to 0 does not end above zero, and 0 to 1
    // does not start below it.
    const Other others[] = {
        { { -1.0f, -0.5f, 0.0f, 1.0f }, "getNextZeroCrossing", { 0 }, -1 },   // 0 is not above 0
        { { -1.0f, 1.0f },              "getNextZeroCrossing", { 0 }, 0 },
        { { -1.0f, 1.0f },              "getNextZeroCrossing", { 1 }, -1 },   // start at the last sample
        { { -1.0f, 1.0f },              "getNextZeroCrossing", { -4 }, 0 },   // a negative start stays inside
        { { 0.2f, -0.9f, 0.9f },        "indexOfPeak",         {}, 1 },       // first of equal absolute peaks
        { { 0.0f, 0.0f, 0.0f },         "indexOfPeak",         { 1, 2 }, 1 }, // a silent range yields its start
    };

    for (const auto& o : others)
        EXPECT_EQ (call (*makeBuffer (o.samples), o.method, o.args), o.expected) << o.method << " " << o.samples.size();

    VariantBuffer::Ptr silent (new VariantBuffer (4)), empty (new VariantBuffer (0));
    EXPECT_EQ (call (*silent, "getPeakRange"), var (juce::Array<var> { 0.0f, 0.0f }));
    EXPECT_EQ (call (*empty, "getMagnitude"), var (0.0f));
}

TEST (VariantBufferMethods, NormaliseScalesThePeakToTheTargetGain)
{
    // The largest magnitude is 0.5, so without an argument both samples are scaled by 2 and the
    // sign of the peak is kept.
    auto b = makeBuffer ({ 0.25f, -0.5f });
    EXPECT_EQ (call (*b, "normalise"), var (0));
    EXPECT_EQ (samplesOf (*b), (std::vector<float> { 0.5f, -1.0f }));

    // The argument is a gain in decibels: 10 to the power of -6 / 20 is about 0.501187. The peak
    // is measured anew on each call, so the earlier normalising does not add up.
    call (*b, "normalise", { -6.0 });
    EXPECT_NEAR ((float) b->getSample (1), -0.501187f, 1.0e-5f);

    call (*b, "normalise", { 12.0 });
    EXPECT_FLOAT_EQ ((float) b->getSample (1), -1.0f) << "the target is limited to 0 dB";
}

TEST (VariantBufferMethods, TrimAndSliceCutTheBuffer)
{
    auto b = makeBuffer ({ 1, 2, 3, 4, 5 });

    struct Case { juce::Array<var> args; std::vector<float> expected; };

    // The arguments are the numbers of samples cut from the start and from the end. A negative cut
    // counts as 0. A start cut of 9 is limited to 4, which leaves one sample, while the end cut
    // may take all that remains. The same b serves every row, so trim must not change it.
    const Case trims[] = {
        { {}, { 1, 2, 3, 4, 5 } },
        { { 1, 2 }, { 2, 3 } },
        { { -2, 1 }, { 1, 2, 3, 4 } },
        { { 9 }, { 5 } },
        { { 2, 9 }, {} },
    };

    for (const auto& c : trims)
        EXPECT_EQ (samplesOf (*VariantBuffer::getBuffer (call (*b, "trim", c.args))), c.expected);

    auto slice = call (*b, "getSlice", { 1, 2 });
    auto* sliceBuffer = VariantBuffer::getBuffer (slice);
    EXPECT_EQ (samplesOf (*sliceBuffer), (std::vector<float> { 2, 3 }));
    // Unlike trim, a slice shares the memory of its source, so the write below shows up in b at
    // index 0 + 1.
    EXPECT_EQ (sliceBuffer->referencedBuffer.get(), b.get());

    sliceBuffer->setSample (0, 9.0f);
    EXPECT_EQ ((float) b->getSample (1), 9.0f);

    // The count 10 is cut to the two samples left after index 3, and a start past the end gives an
    // empty slice.
    EXPECT_EQ (VariantBuffer::getBuffer (call (*b, "getSlice", { 3, 10 }))->size, 2);
    EXPECT_EQ (VariantBuffer::getBuffer (call (*b, "getSlice", { 8 }))->size, 0);

    // 5 and 5 from 8 samples: the end cut is limited to what the start cut left
    VariantBuffer::Ptr eight (new VariantBuffer (8));
    EXPECT_EQ (VariantBuffer::getBuffer (call (*eight, "trim", { 5, 5 }))->size, 0);

    VariantBuffer::Ptr ten (new VariantBuffer (10));
    auto middle = call (*ten, "getSlice", { 2, 3 });
    auto* middleBuffer = VariantBuffer::getBuffer (middle);
    ASSERT_EQ (middleBuffer->size, 3);

    for (int i = 0; i < 3; ++i)
        middleBuffer->setSample (i, (float) (i + 1));

    EXPECT_EQ (samplesOf (*ten), (std::vector<float> { 0, 0, 1, 2, 3, 0, 0, 0, 0, 0 }));

    // empty buffers: no cut or slice reaches outside
    VariantBuffer::Ptr none (new VariantBuffer (0));
    EXPECT_EQ (VariantBuffer::getBuffer (call (*none, "trim", { 1, 1 }))->size, 0);
    EXPECT_EQ (VariantBuffer::getBuffer (call (*none, "getSlice", { -3, 2 }))->size, 0);
}

TEST (VariantBufferMethods, MedianFilterReturnsANewFilteredBuffer)
{
    auto b = makeBuffer ({ 1, 5, 2, 8, 3 });

    const auto filteredValue = call (*b, "applyMedianFilter", { 3 });
    auto* filtered = VariantBuffer::getBuffer (filteredValue);
    ASSERT_NE (filtered, nullptr);
    // Each sample becomes the median of itself and its neighbours: 1, 5, 2 gives 2, then 5, 2, 8
    // gives 5, and 2, 8, 3 gives 3. At the ends the missing neighbour counts as 0, so 0, 1, 5
    // gives 1.
    EXPECT_EQ (samplesOf (*filtered), (std::vector<float> { 1, 2, 5, 3, 3 }));
    EXPECT_EQ (samplesOf (*b), (std::vector<float> { 1, 5, 2, 8, 3 }));

    // In a window this wide the zeros beyond the ends far outnumber the five samples, so each
    // median is 0.
    EXPECT_EQ (samplesOf (*VariantBuffer::getBuffer (call (*b, "applyMedianFilter", { 1000000000 }))),
               (std::vector<float> (5, 0.0f)));

    EXPECT_TRUE (call (*b, "applyMedianFilter").isUndefined());
}

TEST (VariantBufferMethods, DetectPitchPassesTheLimitedRangeToThePitchDetector)
{
    struct Seen { int start = -1, num = -1; double rate = 0; };
    // Static so that the detector lambda can write to it without a capture.
    static Seen seen;

    VariantBuffer::Ptr b (new VariantBuffer (100));
    EXPECT_EQ (call (*b, "detectPitch", { 44100.0 }), var (0.0)) << "no detector installed";

    VariantBuffer::setPitchDetector ([] (juce::AudioSampleBuffer&, int start, int num, double rate)
    {
        seen = { start, num, rate };
        return 440.0;
    });

    // The count of 50 is kept and the start moves back from 80 to 50 so that the range ends at
    // sample 100.
    EXPECT_EQ (call (*b, "detectPitch", { 48000.0, 80, 50 }), var (440.0));
    EXPECT_EQ (seen.start, 50);
    EXPECT_EQ (seen.num, 50);
    EXPECT_EQ (seen.rate, 48000.0);

    call (*b, "detectPitch", { 48000.0 });
    EXPECT_EQ (seen.start, 0);
    EXPECT_EQ (seen.num, 100);

    EXPECT_EQ (thrownText ([&] { call (*b, "detectPitch"); }), "samplerate expected as first argument");
    // Puts back the state without a detector that the first check of this test relies on. A failed
    // EXPECT does not leave the test, so this line is still reached.
    VariantBuffer::setPitchDetector (nullptr);
}

TEST (VariantBufferMethods, DecomposeReturnsPartsThatSumToTheInput)
{
    constexpr int numSamples = 4096;
    VariantBuffer::Ptr b (new VariantBuffer (numSamples));
    juce::Random random (42);

    // Mixes a steady sine, low noise and a single click at sample 2000, so tone, noise and
    // transient all have something to hold. The fixed random seed keeps the input the same on
    // every run.
    for (int i = 0; i < numSamples; ++i)
        b->setSample (i, 0.5f * std::sin ((float) i * 0.05f) + 0.1f * (random.nextFloat() - 0.5f) + (i == 2000 ? 0.8f : 0.0f));

    auto settings = new juce::DynamicObject();
    settings->setProperty ("SlowFFTOrder", 10);
    settings->setProperty ("FastFFTOrder", 7);

    const auto parts = call (*b, "decompose", { 44100.0, var (settings) });
    // The first three entries are buffers as long as the input, and the fourth is the list of
    // grains. A grain here has 128 samples, which is 2 to the power of the FastFFTOrder 7.
    ASSERT_EQ (parts.size(), 4);

    const auto numGrains = parts[3].size();
    EXPECT_GT (numGrains, 0);
    EXPECT_EQ (VariantBuffer::getBuffer (parts[3][0])->size, 128);

    // Looks at every 97th sample instead of all 4096, which still spreads the checks over the
    // whole length.
    for (int i = 0; i < numSamples; i += 97)
    {
        float sum = 0.0f;

        for (int p = 0; p < 3; ++p)
        {
            auto* part = VariantBuffer::getBuffer (parts[p]);
            ASSERT_EQ (part->size, numSamples);
            sum += (float) part->getSample (i);
        }

        EXPECT_NEAR (sum, (float) b->getSample (i), 1.0e-5f) << i;
    }

    // The temporary var in the first call held the only reference to the old settings, so that
    // object is gone by now and a new one is needed.
    settings = new juce::DynamicObject();
    settings->setProperty ("SlowFFTOrder", 10);
    settings->setProperty ("CalculateTransients", false);

    const auto withoutTransients = call (*b, "decompose", { 44100.0, var (settings) });
    ASSERT_EQ (withoutTransients.size(), 3);
    // Without the transient buffer the grain list moves up from index 3 to index 2, and it is
    // present but empty.
    EXPECT_EQ (withoutTransients[2].size(), 0) << "no grains without transients";
}

TEST (VariantBuffer, NaNGuardClearsOnlyTheChannelHoldingNaN)
{
    float left[] = { 1, quietNaN, 1 };
    float right[] = { 2, 2, 2 };

    // One NaN clears its whole channel, including the valid samples around it, while the other
    // channel keeps its values.
    VariantBuffer::clearChannelsHoldingNaN (left, right, 3);

    EXPECT_EQ (std::vector<float> (left, left + 3), (std::vector<float> { 0, 0, 0 }));
    EXPECT_EQ (std::vector<float> (right, right + 3), (std::vector<float> { 2, 2, 2 }));
}
