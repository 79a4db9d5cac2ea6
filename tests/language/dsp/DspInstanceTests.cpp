/*
 * Drives module instances mostly as a script does: code runs in an engine that holds a library
 * loader, and the tests compare samples, returned values or error texts. The first part uses the
 * built-in core library for script errors, parameters, bypass crossfades and invalid numbers. The
 * second copies a test library into a temporary folder and takes it through load, unload and
 * reload, also with other threads at work. Script and C++ share the sample buffers, so a test
 * writes its input directly, runs processBlock and reads the output in the same place.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "language/dsp/DspInstance.h"
#include "language/dsp/DynamicDspFactory.h"
#include "language/dsp/OrvoCoreDspFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace orvo
{
namespace
{

/** An engine with "Libraries" (a loader), two stereo buffers "left" and "right" of 64
    samples and a third buffer "odd" of 32.
*/
struct DspScript
{
    // The scripts get the very buffer objects held here, so a sample written through l() or r() is
    // what processBlock sees, and its output can be read back the same way.
    DspScript()
    {
        loader = new DspFactory::LibraryLoader (&owner);
        engine.registerNativeObject ("Libraries", loader.get());

        for (auto* b : { left.get(), right.get(), odd.get() })
            b->buffer.clear();

        engine.registerNativeObject ("left", left.get());
        engine.registerNativeObject ("right", right.get());
        engine.registerNativeObject ("odd", odd.get());
    }

    // Hands back the error message instead of failing the test, so a caller can compare with "ok"
    // or search for an expected error. Variables declared in one run stay available to later calls
    // on the same engine.
    juce::String run (const juce::String& code)
    {
        const auto r = engine.execute (code);
        return r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
    }

    // For code that has to succeed: an error is recorded as a test failure together with the code
    // and its message, and the value is returned all the same.
    juce::var eval (const juce::String& code)
    {
        juce::Result r = juce::Result::ok();
        const auto v = engine.evaluate (code, &r);
        EXPECT_TRUE (r.wasOk()) << code << ": " << r.getErrorMessage();
        return v;
    }

    // Both pointers are good for indices 0 to 63, the length of the two buffers.
    float* l()  { return left->buffer.getWritePointer (0); }
    float* r()  { return right->buffer.getWritePointer (0); }

    // The order matters: the engine takes the owner's address, and members are destroyed from the
    // last to the first, so the owner outlives the engine.
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine { &owner };
    juce::ReferenceCountedObjectPtr<DspFactory::LibraryLoader> loader;
    juce::ReferenceCountedObjectPtr<juce::VariantBuffer> left { new juce::VariantBuffer (64) },
                                                          right { new juce::VariantBuffer (64) },
                                                          odd { new juce::VariantBuffer (32) };
};

} // namespace

TEST (DspInstance, LoadingCoreGivesTheCoreFactoryAndItsModuleList)
{
    DspScript s;
    EXPECT_EQ (s.eval ("Libraries.load(\"core\", \"\").getModuleList().length"), juce::var (12));
    // Twelve modules have the indices 0 to 11, so this is the last of the list.
    EXPECT_EQ (s.eval ("Libraries.load(\"core\", \"\").getModuleList()[11]"), juce::var ("biquad"));
    EXPECT_EQ (s.eval ("Libraries.load(\"core\", \"\").getErrorCode()"), juce::var (0));
    // An unknown name is no script error, which eval would report as a failure, but gives
    // undefined.
    EXPECT_TRUE (s.eval ("Libraries.load(\"core\", \"\").createModule(\"nothing\")").isUndefined());

    const auto listed = s.eval ("Libraries.list()").toString();
    EXPECT_TRUE (listed.startsWith ("Available static libraries: \ncore"));
    // Nothing follows the second heading, so no dynamic library is listed before one has been
    // loaded.
    EXPECT_TRUE (listed.endsWith ("\nAvailable dynamic libraries: \n")) << listed;
}

TEST (DspInstance, TwoCoreFactoriesShareTheirModuleIdentifiers)
{
    OrvoCoreDspFactory a, b;
    const juce::Identifier fromA (a.getModuleList()[3].toString());
    EXPECT_NE (std::unique_ptr<DspBaseObject> (b.createDspBaseObject (fromA.toString())), nullptr);
    // Equal identifiers share one pooled text, so the addresses are compared and not just the
    // characters. It also shows that entry 3 of the list is "stereo".
    EXPECT_EQ (juce::Identifier ("stereo").getCharPointer().getAddress(), fromA.getCharPointer().getAddress());
}

TEST (DspInstance, WrongCallsRaiseTheirScriptErrors)
{
    struct Case { const char* code; const char* error; };

    // A block size of 0 counts as not prepared. The last case needs the bypass toggle: its
    // crossfade insists on two buffers, whereas an array of one is accepted for ordinary
    // processing.
    const Case cases[] = {
        { "m.processBlock([left, right]);", "ms_encoder: prepareToPlay must be called before processing buffers." },
        { "m.prepareToPlay(44100, 0); m.processBlock([left, right]);", "prepareToPlay must be called before processing buffers." },
        { "m.prepareToPlay(44100, 64); m.processBlock([left, odd]);", "Buffer size mismatch" },
        { "m.prepareToPlay(44100, 64); m.processBlock([left, 5]);", "processBlock must be called on array of buffers" },
        { "m.prepareToPlay(44100, 64); m.processBlock(5);", "Data Buffer is not valid" },
        { "m.prepareToPlay(44100, 64); m.processBlock([left, right, left]);", "processBlock takes at most 2 buffers" },
        { "m.prepareToPlay(44100, 64); m.setBypassed(true); m.processBlock([left]);", "Array wasn't initialized correctly" },
    };

    for (const auto& c : cases)
    {
        // A new engine for each case, as every case declares m again and must not inherit the
        // preparation or bypass of the one before.
        DspScript s;
        const auto result = s.run (juce::String ("const var m = Libraries.load(\"core\", \"\").createModule(\"ms_encoder\");\n") + c.code);
        // The message is searched and not compared whole, so most cases can leave out the module
        // name in front of the text.
        EXPECT_TRUE (result.contains (c.error)) << c.code << " gave " << result;
    }
}

TEST (DspInstance, ParametersConstantsAndInfoAnswerFromTheModule)
{
    DspScript s;
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"core\", \"\").createModule(\"peak_meter\");"), "ok");

    EXPECT_EQ (s.eval ("m.getNumParameters()"), juce::var (9));
    EXPECT_EQ (s.eval ("m.getNumConstants()"), juce::var (9));
    // A constant's value is the index of the parameter it names. Index 4 therefore gives the same
    // number through getConstant and through the property of that name.
    EXPECT_EQ (s.eval ("m.getConstantId(4)"), juce::var ("RMSDecayFactor"));
    EXPECT_EQ (s.eval ("m.getConstant(4)"), juce::var (4));
    EXPECT_EQ (s.eval ("m.RMSDecayFactor"), juce::var (4));
    EXPECT_EQ (s.eval ("m.getStringParameter(0)"), juce::var (""));

    s.run ("m.setParameter(m.PeakDecayFactor, 0.7);");
    // The value passes through a float, which cannot hold 0.7 exactly, hence the tolerance.
    EXPECT_NEAR ((double) s.eval ("m.getParameter(3)"), 0.7, 1.0e-6);

    // One past the last index changes nothing.
    s.run ("m.setParameter(9, 1.0);");
    // The script's variable m keeps the object alive, so the raw pointer stays usable after the
    // temporary value is gone.
    auto* instance = dynamic_cast<DspInstance*> (s.eval ("m").getObject());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getDebugName(), "DSP object");
    EXPECT_EQ (instance->getDebugValue(), "peak_meter");
    EXPECT_EQ (instance->getObjectName().toString(), "DspModule");

    EXPECT_EQ (s.eval ("m.getInfo()").toString().upToFirstOccurrenceOf ("\n", false, false), "Name: peak_meter");
    EXPECT_TRUE (s.eval ("m.getInfo()").toString().contains ("Constant #3: PeakDecayFactor = 3\n"));
}

TEST (DspInstance, SubscriptsReadAndSetParametersByIndexOrName)
{
    DspScript s;
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"core\", \"\").createModule(\"biquad\");"
                      "m[m.Q] = 2.5; m[0] = 800;"), "ok");
    // The constant Q is 1 and Frequency is 0, so writing by name and reading by index meet at the
    // same parameter. Both 2.5 and 800 are exact as floats, so no tolerance is needed.
    EXPECT_EQ (s.eval ("m.getParameter(1)"), juce::var (2.5));
    EXPECT_EQ (s.eval ("m[m.Frequency]"), juce::var (800.0));
    EXPECT_EQ (s.eval ("m[3]"), juce::var (0.0));

    ASSERT_EQ (s.run ("const var d = Libraries.load(\"core\", \"\").createModule(\"delay\"); d[0] = 12;"), "ok");
    EXPECT_EQ (s.eval ("d[0]"), juce::var (12.0));
}

TEST (DspInstance, ABypassToggleIsOneLinearCrossfadeBlock)
{
    DspScript s;
    // With these settings an input of 1.0 comes out as 0.25 without a gain ramp in the checked
    // samples, so any slope seen later comes from the bypass crossfade.
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"core\", \"\").createModule(\"smoothed_gainer\");"
                      "m.setParameter(m.FastMode, 0); m.setParameter(m.SmoothingTime, 0); m.setParameter(m.Gain, 0.25);"
                      "m.prepareToPlay(44100, 64);"), "ok");

    auto fill = [&s]
    {
        for (int i = 0; i < 64; ++i)
            s.l()[i] = s.r()[i] = 1.0f;
    };

    fill();
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    EXPECT_FLOAT_EQ (s.l()[10], 0.25f);

    fill();
    // Setting the bypass changes no samples by itself; the fade takes place in the next processed
    // block, and isBypassed already answers true.
    ASSERT_EQ (s.run ("m.setBypassed(true); m.processBlock([left, right]);"), "ok");
    EXPECT_TRUE ((bool) s.eval ("m.isBypassed()"));

    for (int i = 0; i < 64; ++i)
    {
        // The share of the unprocessed input. Sample 0 is fully processed at 0.25, sample 32 gives
        // 0.125 + 0.5 = 0.625, and sample 63 gives about 0.988. Dividing by 64 leaves the step to
        // 1.0 for the first sample of the next block.
        const auto t = (float) i / 64.0f;
        EXPECT_NEAR (s.l()[i], 0.25f * (1.0f - t) + t, 1.0e-6f) << i;
        EXPECT_NEAR (s.r()[i], s.l()[i], 1.0e-6f);
    }

    // Bypassed: untouched.
    fill();
    // One value that differs from the rest: with the gain still applied 7.0 would come out as
    // 1.75.
    s.l()[3] = 7.0f;
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    EXPECT_EQ (s.l()[3], 7.0f);
    EXPECT_EQ (s.l()[40], 1.0f);

    fill();
    ASSERT_EQ (s.run ("m.setBypassed(false); m.processBlock([left, right]);"), "ok");

    for (int i = 0; i < 64; ++i)
    {
        // The weights are swapped on the way back, so t is now the share of the processed signal:
        // sample 0 is 1.0 and sample 16 gives 0.75 + 0.0625 = 0.8125.
        const auto t = (float) i / 64.0f;
        EXPECT_NEAR (s.l()[i], (1.0f - t) + 0.25f * t, 1.0e-6f) << i;
    }

    // The block after the fade is processed in full from its first sample, so the fade lasted one
    // block and no longer.
    fill();
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    EXPECT_FLOAT_EQ (s.l()[0], 0.25f);
}

TEST (DspInstance, ABypassToggleOnABlockLongerThanThePreparedSizeIsStillOneCrossfade)
{
    // Prepared for 16 samples, given 64: the fade spans the whole block, and the toggle is done
    // after it (it used to throw on every such block and never finish).
    DspScript s;
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"core\", \"\").createModule(\"smoothed_gainer\");"
                      "m.setParameter(m.FastMode, 0); m.setParameter(m.SmoothingTime, 0); m.setParameter(m.Gain, 0.25);"
                      "m.prepareToPlay(44100, 16);"), "ok");

    auto fill = [&s]
    {
        for (int i = 0; i < 64; ++i)
            s.l()[i] = s.r()[i] = 1.0f;
    };

    fill();
    ASSERT_EQ (s.run ("m.setBypassed(true); m.processBlock([left, right]);"), "ok");

    for (int i = 0; i < 64; ++i)
    {
        // The fade is measured over the 64 samples given, not the 16 prepared. Sample 8 must be
        // 0.21875 + 0.125 = 0.34375; a fade that ran its course within each piece of 16 would
        // already be at 0.625 there.
        const auto t = (float) i / 64.0f;
        EXPECT_NEAR (s.l()[i], 0.25f * (1.0f - t) + t, 1.0e-6f) << i;
        EXPECT_NEAR (s.r()[i], s.l()[i], 1.0e-6f) << i;
    }

    fill();
    s.l()[3] = 7.0f;
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    EXPECT_EQ (s.l()[3], 7.0f);
    EXPECT_EQ (s.l()[40], 1.0f);
}

TEST (DspInstance, AModuleWithStateFadesInPiecesAsItWouldInOneBlock)
{
    // A filter carries its state from piece to piece: the pieces give the samples one block of
    // the prepared length would give.
    DspScript s;
    // Two filters of the same kind with the same settings, which differ in the prepared size
    // alone: blocks of 64 samples are longer than what the first was prepared for and fit the
    // second.
    ASSERT_EQ (s.run ("const var core = Libraries.load(\"core\", \"\");"
                      "const var small = core.createModule(\"biquad\"); small.prepareToPlay(44100, 16);"
                      "const var whole = core.createModule(\"biquad\"); whole.prepareToPlay(44100, 64);"), "ok");

    // Processing overwrites its input, so the second filter needs buffers of its own with a copy
    // of the same samples.
    juce::ReferenceCountedObjectPtr<juce::VariantBuffer> l2 (new juce::VariantBuffer (64)), r2 (new juce::VariantBuffer (64));
    s.engine.registerNativeObject ("l2", l2.get());
    s.engine.registerNativeObject ("r2", r2.get());

    juce::Random random (7);

    // The three blocks cover ordinary processing, which builds up the filter's state, then the
    // fade into the bypass, then the bypassed state after it.
    for (int block = 0; block < 3; ++block)
    {
        for (int i = 0; i < 64; ++i)
        {
            s.l()[i] = random.nextFloat() * 2.0f - 1.0f;
            s.r()[i] = random.nextFloat() * 2.0f - 1.0f;
        }

        // The copies have to be taken before the script runs, while left and right still hold the
        // input.
        l2->buffer.copyFrom (0, 0, s.l(), 64);
        r2->buffer.copyFrom (0, 0, s.r(), 64);

        const juce::String toggle = block == 1 ? "small.setBypassed(true); whole.setBypassed(true);" : "";
        ASSERT_EQ (s.run (toggle + "small.processBlock([left, right]); whole.processBlock([l2, r2]);"), "ok");

        for (int i = 0; i < 64; ++i)
        {
            EXPECT_NEAR (s.l()[i], l2->buffer.getSample (0, i), 1.0e-5f) << block << " " << i;
            EXPECT_NEAR (s.r()[i], r2->buffer.getSample (0, i), 1.0e-5f) << block << " " << i;
        }
    }
}

TEST (DspInstance, ProcessingSanitisesInvalidSamples)
{
    DspScript s;
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"core\", \"\").createModule(\"ms_encoder\"); m.prepareToPlay(44100, 64);"), "ok");
    s.l()[0] = std::numeric_limits<float>::quiet_NaN();
    s.l()[1] = std::numeric_limits<float>::infinity();
    // Below the smallest normal float of about 1.18e-38, so this is a denormal number; it is
    // expected to become 0 like the NaN and the infinity.
    s.l()[2] = 1.0e-40f;
    s.l()[3] = 0.5f;
    // A single buffer is accepted in place of an array. With one channel the encoder has no pair
    // to combine, so the valid 0.5 comes out unchanged.
    ASSERT_EQ (s.run ("m.processBlock(left);"), "ok");
    EXPECT_EQ (s.l()[0], 0.0f);
    EXPECT_EQ (s.l()[1], 0.0f);
    EXPECT_EQ (s.l()[2], 0.0f);
    EXPECT_EQ (s.l()[3], 0.5f);
}

TEST (DspInstance, EveryCoreModuleTakesEveryBlockSizeAndChannelCountAndGivesFiniteSamples)
{
    // One value for each of the four blocks below, which use their block number as the index; a
    // change to one count has to be made to the other.
    const float invalid[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1.0e-40f };

    DspFactory::Ptr core (new OrvoCoreDspFactory());
    const auto names = core->getModuleList();

    for (const auto& name : *names.getArray())
    {
        // From a single sample through an odd size and one just past a power of two up to a large
        // block, so code that works in groups of samples also meets leftovers.
        for (const auto blockSize : { 1, 7, 64, 513, 4096 })
        {
            for (const auto numChannels : { 1, 2 })
            {
                // A new instance for each combination, as the bypass set in the last block and any
                // state in the module would otherwise reach the next one.
                auto value = core->createModule (name.toString());
                auto* instance = dynamic_cast<DspInstance*> (value.getObject());
                ASSERT_NE (instance, nullptr) << name.toString();
                instance->prepareToPlay (44100.0, blockSize);

                juce::Array<juce::var> channels;

                for (int c = 0; c < numChannels; ++c)
                    channels.add (juce::var (new juce::VariantBuffer (blockSize)));

                // The copied array refers to the same buffer objects, so samples filled in through
                // channels are the ones processed through data.
                const juce::var data (channels);

                for (int block = 0; block < 4; ++block)
                {
                    // Seeded by the block number, so a failure can be repeated with the same
                    // samples and the same position of the invalid one.
                    juce::Random r (block);

                    for (auto& c : channels)
                    {
                        auto* b = juce::VariantBuffer::getBuffer (c);

                        for (int i = 0; i < blockSize; ++i)
                            b->buffer.setSample (0, i, r.nextFloat() * 2.0f - 1.0f);

                        // Written after the random fill, which would otherwise overwrite it.
                        b->buffer.setSample (0, r.nextInt (blockSize), invalid[block]);
                    }

                    // The last block toggles the bypass: the crossfade, in stereo only.
                    if (block == 3 && numChannels == 2)
                        instance->setBypassed (true);

                    instance->processBlock (data);

                    for (auto& c : channels)
                        for (int i = 0; i < blockSize; ++i)
                            ASSERT_TRUE (std::isfinite (juce::VariantBuffer::getBuffer (c)->buffer.getSample (0, i)))
                                << name.toString() << ", " << blockSize << " samples, " << numChannels << " channels, block " << block;
                }
            }
        }
    }
}

TEST (DspInstance, ParameterValuesThatAreNotFiniteLeaveTheModuleAsItWas)
{
    // A NaN or infinite value that reached these modules stayed in their phase or gain state:
    // they fell silent for good, whatever value came next.
    struct Case { const char* module; const char* setUp; int index; };

    // The last field is the parameter that receives the invalid value. The gainer comes twice,
    // with fast mode off and a smoothing time set, and with its defaults, so that more than one
    // way of applying the gain is tried.
    const Case cases[] = {
        { "sine", "", 1 },
        { "sine", "", 3 },
        { "additive_synth", "m.setParameter(0, 0.5);", 0 },
        { "smoothed_gainer", "m.setParameter(m.FastMode, 0); m.setParameter(m.SmoothingTime, 5);", 0 },
        { "smoothed_gainer", "", 0 },
        { "noise", "", 0 },
    };

    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    for (const auto& c : cases)
    {
        for (const auto bad : badValues)
        {
            DspScript s;
            ASSERT_EQ (s.run (juce::String ("const var m = Libraries.load(\"core\", \"\").createModule(\"") + c.module + "\");"
                              + c.setUp + "m.prepareToPlay(44100, 64);"), "ok");

            auto* instance = dynamic_cast<DspInstance*> (s.eval ("m").getObject());
            ASSERT_NE (instance, nullptr);
            // Taken from the module, so the test needs to know no defaults. The comparison after
            // the call would also catch a stored NaN, since a NaN is not even equal to itself.
            const auto before = instance->getParameter (c.index);
            instance->setParameter (c.index, bad);
            EXPECT_EQ (instance->getParameter (c.index), before) << c.module << " " << bad;

            // 100 blocks are 6,400 samples, about 145 ms at this rate, so the module has time to
            // settle. Only the last block is measured, which also finds a module that falls silent
            // after a while.
            for (int block = 0; block < 100; ++block)
            {
                for (int i = 0; i < 64; ++i)
                    s.l()[i] = s.r()[i] = 0.5f;

                ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
            }

            float peak = 0.0f;

            for (int i = 0; i < 64; ++i)
                peak = juce::jmax (peak, std::abs (s.l()[i]));

            EXPECT_GT (peak, 0.01f) << c.module << " parameter " << c.index << " set to " << bad;
        }
    }
}

TEST (DspInstance, APrepareWithARateThatIsNotFiniteLeavesTheInstanceUnprepared)
{
    for (const auto rate : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        DspFactory::Ptr core (new OrvoCoreDspFactory());
        auto value = core->createModule ("sine");
        auto* instance = dynamic_cast<DspInstance*> (value.getObject());
        ASSERT_NE (instance, nullptr);

        juce::Array<juce::var> pair;
        pair.add (juce::var (new juce::VariantBuffer (64)));
        pair.add (juce::var (new juce::VariantBuffer (64)));

        // The invalid rate does not make this call throw; the refusal comes with the next block,
        // as a thrown string.
        instance->prepareToPlay (rate, 64);
        EXPECT_THROW (instance->processBlock (pair), juce::String) << rate;

        // A valid rate afterwards gives the tone (a NaN rate used to leave NaN in its phase).
        instance->prepareToPlay (44100.0, 64);
        instance->processBlock (pair);
        EXPECT_GT (juce::VariantBuffer::getBuffer (pair[0])->buffer.getMagnitude (0, 0, 64), 0.1f) << rate;
    }
}

TEST (DspInstance, ABlockSizeBeyondTheMemoryIsAScriptErrorAndLeavesTheInstanceUnprepared)
{
   #if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit below allows";
   #elif defined (__has_feature)
    #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer)
     GTEST_SKIP() << "the sanitizers reserve more address space than the limit below allows";
    #endif
   #endif

    // The crossfade buffer of the largest block a script can ask for is 16 GB. A failed
    // allocation threw std::bad_alloc, which no script call catches: the program ended.
    DspScript s;
    ASSERT_EQ (s.run ("const var m = Libraries.load(\"core\", \"\").createModule(\"ms_encoder\");"
                      "m.prepareToPlay(44100, 64);"), "ok");

    rlimit previous {};
    ASSERT_EQ (getrlimit (RLIMIT_AS, &previous), 0);

    // The first number in statm is the size of the process's address space in pages, which is what
    // RLIMIT_AS limits.
    long pages = 0;
    std::ifstream ("/proc/self/statm") >> pages;
    ASSERT_GT (pages, 0);

    // Declared outside the block, so that the text is examined after the limit has been lifted
    // again.
    juce::String result;

    {
        // The destructor puts the old limit back at the end of the block, also when the ASSERT
        // below returns early, so the rest of the tests do not run short of address space.
        struct RestoredLimit { ~RestoredLimit() { setrlimit (RLIMIT_AS, &limit); } rlimit limit; } restore { previous };

        rlimit limited = previous;
        // The present size plus 1 GiB: room for the script call itself, but far less than the
        // request, so the allocation fails whatever memory the machine has. Only the soft limit is
        // lowered, since a process may raise that again up to the hard one.
        limited.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + (rlim_t) (1 << 30);
        ASSERT_EQ (setrlimit (RLIMIT_AS, &limited), 0);

        // The largest int: 2^31 samples of 4 bytes for two channels come to about 16 GiB.
        result = s.run ("m.prepareToPlay(44100, 2147483647);");
    }

    EXPECT_TRUE (result.contains ("ms_encoder: ")) << result;
    // The failed call also ends the earlier preparation for 64 samples, so processing is refused
    // instead of going on with the old size.
    EXPECT_TRUE (s.run ("m.processBlock([left, right]);").contains ("prepareToPlay must be called before processing buffers."));

    // An ordinary preparation recovers the instance. The bypass toggle is there to make the block
    // use the crossfade buffer, the one whose allocation had failed.
    ASSERT_EQ (s.run ("m.prepareToPlay(44100, 64); m.setBypassed(true); m.processBlock([left, right]);"), "ok");
}

//==============================================================================
namespace
{

/** A "dll" folder in a temporary place holding the test library as "testlib.so", and one
    copy outside it.
*/
struct LibraryFolder
{
    LibraryFolder()
    {
        // createTempFile picks an unused name without creating anything, so the folder has to be
        // made before files are copied into it.
        root.createDirectory();
        dll.createDirectory();
        const juce::File built (ORVO_TEST_DSP_LIBRARY);
        EXPECT_TRUE (built.copyFileTo (dll.getChildFile ("testlib.so")));
        // A real library just outside the permitted folder, so that a name leading there would
        // find something to open.
        EXPECT_TRUE (built.copyFileTo (root.getChildFile ("outside.so")));
    }

    ~LibraryFolder()    { root.deleteRecursively(); }

    // The declaration order matters, as dll is initialised from root.
    juce::File root { juce::File::createTempFile ("dsp_libraries") };
    juce::File dll { root.getChildFile ("dll") };
};

// Counts the module objects alive inside the library, or gives -1 if it has no such function. The
// answer means something only while a factory has the file loaded; otherwise this call would load
// a new copy with a counter of its own.
int liveObjectsOf (const juce::File& file)
{
    // dlopen of the same file gives the loaded copy, so its counter is the one in use.
    juce::DynamicLibrary lib (file.getFullPathName());
    using Count = int (*)();
    auto* f = reinterpret_cast<Count> (lib.getFunction ("getNumLiveObjects"));
    // The function is called before lib goes out of scope. Closing that handle gives up just this
    // reference, so a library held by a factory stays loaded.
    return f != nullptr ? f() : -1;
}

} // namespace

TEST (DynamicDspLibrary, LoadsProcessesUnloadsAndReloads)
{
    LibraryFolder folder;
    DspScript s;
    // Set before the first load, since testlib.so is looked for in this folder.
    s.loader->getHandler().setLibraryFolder (folder.dll);

    ASSERT_EQ (s.run ("const var lib = Libraries.load(\"testlib\", \"some key\");"
                      "const var m = lib.createModule(\"gain\");"
                      "m.prepareToPlay(44100, 64);"), "ok");
    EXPECT_EQ (s.eval ("lib.getErrorCode()"), juce::var (0));
    EXPECT_EQ (s.eval ("lib.getModuleList()[0]"), juce::var ("gain"));
    EXPECT_EQ (s.eval ("lib.LoadingSuccessful"), juce::var (0));
    EXPECT_TRUE (s.eval ("Libraries.list()").toString().endsWith ("\ntestlib"));

    const auto file = folder.dll.getChildFile ("testlib.so");
    // One createModule call has made one object in the library.
    EXPECT_EQ (liveObjectsOf (file), 1);

    s.l()[5] = 1.5f;
    s.r()[5] = -1.0f;
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    // The gain is 2 until it is set: 1.5 becomes 3.0 and, on the right, -1.0 becomes -2.0.
    EXPECT_EQ (s.l()[5], 3.0f);
    EXPECT_EQ (s.r()[5], -2.0f);

    // A buffer constant refers to the module's own memory.
    EXPECT_EQ (s.eval ("m.Table[3]"), juce::var (2.0));
    EXPECT_EQ (s.eval ("m.getConstantId(1)"), juce::var ("Table"));

    // A value other than the default, so the checks after the reload can tell a restored parameter
    // from a newly made module.
    ASSERT_EQ (s.run ("m.setParameter(0, 3.0);"), "ok");
    // The second unload finds the library already unloaded and has to pass without an error; the
    // reload is called twice below for the same reason.
    ASSERT_EQ (s.run ("lib.unloadToRecompile(); lib.unloadToRecompile();"), "ok");

    // The module went before the library did; old instances are refused, naming themselves.
    // Their getters answer as for no module.
    for (const auto* call : { "m.processBlock([left, right]);", "m.setParameter(0, 1.0);" })
        EXPECT_TRUE (s.run (call).contains ("gain: the library is unloaded for recompiling")) << call;

    EXPECT_TRUE (s.eval ("m.getParameter(0)").isUndefined());

    // The buffer constant referred to memory of the module, which is gone, so the script now sees
    // an empty buffer.
    EXPECT_EQ (s.eval ("m.Table.length"), juce::var (0));
    EXPECT_TRUE (s.run ("lib.createModule(\"gain\");").contains ("Can't load modules for \"unloaded for recompile\" Libraries"));

    ASSERT_EQ (s.run ("lib.reloadAfterRecompile(); lib.reloadAfterRecompile();"), "ok");
    // The reload made one new module for the existing script object, and the second reload did not
    // add another.
    EXPECT_EQ (liveObjectsOf (file), 1);
    EXPECT_EQ (s.eval ("m.getParameter(0)"), juce::var (3.0));
    EXPECT_EQ (s.eval ("m.Table[7]"), juce::var (4.0));

    s.l()[5] = 1.0f;
    // The script does not prepare again after the reload, so this also shows that the earlier
    // preparation was carried over. The restored gain of 3 turns 1.0 into 3.0.
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    EXPECT_EQ (s.l()[5], 3.0f);

    ASSERT_EQ (s.run ("const var m2 = lib.createModule(\"gain\");"), "ok");
    EXPECT_EQ (liveObjectsOf (file), 2);
    EXPECT_TRUE (s.eval ("lib.createModule(\"other\")").isUndefined());
}

TEST (DynamicDspLibrary, AReloadThatFoundNoLibraryCanBeTriedAgain)
{
    // A reload while the rebuilt library is not written yet fails; the factory could then
    // neither be unloaded (nothing open) nor reloaded (not unloaded): it stayed failed.
    LibraryFolder folder;
    DspScript s;
    s.loader->getHandler().setLibraryFolder (folder.dll);
    const auto file = folder.dll.getChildFile ("testlib.so");
    const auto aside = folder.root.getChildFile ("building.so");

    ASSERT_EQ (s.run ("const var lib = Libraries.load(\"testlib\", \"\");"
                      "const var m = lib.createModule(\"gain\");"
                      "m.prepareToPlay(44100, 64);"
                      "lib.unloadToRecompile();"), "ok");

    // Moved out of the library folder under another name, which stands for a build that is still
    // running.
    ASSERT_TRUE (file.moveFileTo (aside));
    ASSERT_EQ (s.run ("lib.reloadAfterRecompile();"), "ok");
    // The failed reload raises no script error; the factory reports it through its code, and 2 is
    // the one for a missing library.
    EXPECT_EQ (s.eval ("lib.getErrorCode()"), juce::var (2));
    // Without its module the prepared object leaves the buffers as they are.
    s.l()[5] = 1.5f;
    EXPECT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    EXPECT_EQ (s.l()[5], 1.5f);

    ASSERT_TRUE (aside.moveFileTo (file));
    // The unload has to be accepted although no library is open, because a reload does nothing
    // unless an unload came before it.
    ASSERT_EQ (s.run ("lib.unloadToRecompile(); lib.reloadAfterRecompile();"), "ok");
    EXPECT_EQ (s.eval ("lib.getErrorCode()"), juce::var (0));

    s.l()[5] = 1.5f;
    ASSERT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
    // The module is back with its default gain of 2 and is prepared, without a new call from the
    // script: 1.5 becomes 3.0.
    EXPECT_EQ (s.l()[5], 3.0f);
    EXPECT_EQ (liveObjectsOf (file), 1);
}

// A reload that found no library leaves the module object without its module: its parameter
// methods then answer as for no module, and the script goes on.
TEST (DynamicDspLibrary, AModuleObjectLeftWithoutItsModuleAnswersItsParameterCallsWithoutAnError)
{
    LibraryFolder folder;
    DspScript s;
    s.loader->getHandler().setLibraryFolder (folder.dll);
    const auto file = folder.dll.getChildFile ("testlib.so");

    ASSERT_EQ (s.run ("const var lib = Libraries.load(\"testlib\", \"\");"
                      "const var m = lib.createModule(\"gain\");"
                      "lib.unloadToRecompile();"), "ok");
    ASSERT_TRUE (file.moveFileTo (folder.root.getChildFile ("building.so")));
    ASSERT_EQ (s.run ("lib.reloadAfterRecompile();"), "ok");

    // All calls run as one script, so an error in any of them would end it and show in the result.
    // The answers are kept in p and t to be examined afterwards.
    ASSERT_EQ (s.run ("m.prepareToPlay(48000, 128);"
                      "m.setParameter(0, 1.0);"
                      "m.setStringParameter(0, \"x\");"
                      "const var p = m.getParameter(0);"
                      "const var t = m.getStringParameter(0);"), "ok");
    EXPECT_TRUE (s.eval ("p").isUndefined());
    EXPECT_EQ (s.eval ("t"), juce::var (""));
    EXPECT_EQ (s.eval ("m.getNumParameters()"), juce::var (0));
}

TEST (DynamicDspLibrary, AReloadWithoutUnloadDoesNothingAndTheKeyCodeIsKept)
{
    LibraryFolder folder;
    DspScript s;
    s.loader->getHandler().setLibraryFolder (folder.dll);

    // No unload comes before the reload, so the library is not tried again and code 5, given for
    // the refused key, is still there.
    ASSERT_EQ (s.run ("const var lib = Libraries.load(\"testlib\", \"wrong key\"); lib.reloadAfterRecompile();"), "ok");
    EXPECT_EQ (s.eval ("lib.getErrorCode()"), juce::var (5));
    EXPECT_TRUE (s.eval ("lib.createModule(\"gain\")").isUndefined());
}

TEST (DynamicDspLibrary, AnEmptyNameGivesOneFailedFactoryAndHidesNoOtherLibrary)
{
    // The factory of the empty name is listed as "unnamed": looked up by that id, a second
    // load("") made a new factory every time, and load("unnamed") found the failed one
    // instead of opening unnamed.so.
    LibraryFolder folder;
    // A real library under the name the failed factory is listed by, so that the last load has a
    // file to open.
    ASSERT_TRUE (juce::File (ORVO_TEST_DSP_LIBRARY).copyFileTo (folder.dll.getChildFile ("unnamed.so")));
    DspScript s;
    s.loader->getHandler().setLibraryFolder (folder.dll);

    EXPECT_EQ (s.eval ("Libraries.load(\"\", \"\").getErrorCode()"), juce::var (2));
    EXPECT_EQ (s.eval ("Libraries.load(\"\", \"\").getErrorCode()"), juce::var (2));
    // Both loads of the empty name share one entry: the second call found the first one's failed
    // factory.
    EXPECT_EQ (s.loader->getHandler().getDynamicIds().size(), 1);

    EXPECT_EQ (s.eval ("Libraries.load(\"unnamed\", \"\").getErrorCode()"), juce::var (0));
    // The failed factory and the opened library stand side by side, each with its own entry.
    EXPECT_EQ (s.loader->getHandler().getDynamicIds().size(), 2);
}

TEST (DynamicDspLibrary, OnlyPlainNamesInsideTheLibraryFolderAreOpened)
{
    LibraryFolder folder;

    // "~" would be the home folder to juce::File; "testlib.so" looks for testlib.so.so.
    const juce::String names[] = { "missing", "../outside", "..", "sub/testlib", "..\\outside", "/tmp/testlib", "",
                                   folder.root.getChildFile ("outside").getFullPathName(), "~", "~root", "./testlib",
                                   "testlib.so", juce::String::repeatedString ("a", 5000) };

    // Both "../outside" and the absolute path lead to a file that exists, so the missing-library
    // code shows that the name was turned down and not that nothing was there.
    for (const auto& name : names)
    {
        DspFactory::Ptr f (new DynamicDspFactory (name, {}, folder.dll));
        EXPECT_EQ ((int) f->getErrorCode(), (int) DynamicDspFactory::MissingLibrary) << name;
        EXPECT_TRUE (f->createModule ("gain").isUndefined()) << name;
        EXPECT_TRUE (f->getModuleList().isUndefined()) << name;
    }

    // Two dots are refused in the middle of a name as well, although this one leads to no parent
    // folder.
    EXPECT_FALSE (DynamicDspFactory::isPlainLibraryName ("a..b"));
    EXPECT_TRUE (DynamicDspFactory::isPlainLibraryName ("my-lib_2"));

    DspFactory::Ptr good (new DynamicDspFactory ("testlib", {}, folder.dll));
    EXPECT_EQ ((int) good->getErrorCode(), 0);

    // A valid name in a folder that does not exist ends in the same code as a missing file.
    DspFactory::Ptr noFolder (new DynamicDspFactory ("testlib", {}, folder.root.getChildFile ("none")));
    EXPECT_EQ ((int) noFolder->getErrorCode(), (int) DynamicDspFactory::MissingLibrary);
}

} // namespace orvo

namespace orvo
{

// The audio thread processes a module of a dynamic library and the script thread reads its
// constants while another thread unloads the library to recompile it and loads it again: the
// module's code is never run or read after it went, and every call answers or refuses whole.
TEST (DynamicDspLibraryConcurrency, ProcessingAndConstantsWhileTheLibraryIsUnloadedAndReloaded)
{
    LibraryFolder folder;
    DspScript s;
    s.loader->getHandler().setLibraryFolder (folder.dll);

    ASSERT_EQ (s.run ("const var lib = Libraries.load(\"testlib\", \"\");"
                      "const var m = lib.createModule(\"gain\");"
                      "m.prepareToPlay(44100, 64);"), "ok");

    // The script's variables m and lib own these objects, so the raw pointers hold as long as s
    // lives, which is longer than both threads run.
    auto* m = dynamic_cast<DspInstance*> (s.eval ("m").getObject());
    auto* lib = dynamic_cast<DynamicDspFactory*> (s.eval ("lib").getObject());
    ASSERT_NE (m, nullptr);
    ASSERT_NE (lib, nullptr);

    // The audio thread gets buffers of its own, so the script's left and right stay free for the
    // last check.
    juce::ReferenceCountedObjectPtr<juce::VariantBuffer> left (new juce::VariantBuffer (64)), right (new juce::VariantBuffer (64));
    const juce::var channels (juce::Array<juce::var> { juce::var (left.get()), juce::var (right.get()) });
    std::atomic<bool> running { true };
    std::atomic<int> numProcessed { 0 }, numRefused { 0 };

    std::thread audio ([&]
    {
        while (running.load())
        {
            // Rewritten for each block because the output lands in the same buffer; a sample
            // doubled before would otherwise be doubled again and fail the comparison.
            left->buffer.clear();
            left->buffer.setSample (0, 5, 1.0f);

            try
            {
                m->processBlock (channels);
                const auto out = left->buffer.getSample (0, 5);

                // The gain module doubles; left alone without its module.
                if (out != 2.0f && out != 1.0f)
                    ADD_FAILURE() << out;

                ++numProcessed;
            }
            catch (const juce::String&)
            {
                ++numRefused;
            }
        }
    });

    std::thread reader ([&]
    {
        while (running.load())
        {
            // Constant 1 is the table in the module's own memory, the one at risk when the library
            // goes. The answers are ignored: what counts is that the calls return, and as nothing
            // here catches exceptions, one thrown by a getter would end the program.
            m->getConstant (1);
            m->getConstantId (1);
            m->getNumParameters();
        }
    });

    // Each round yields after the unload and after the reload, so the other threads get a chance
    // to meet both states. The loop ends on a reload, which the checks below rely on.
    for (int i = 0; i < 300; ++i)
    {
        lib->unloadToRecompile();
        std::this_thread::yield();
        lib->reloadAfterRecompile();
        std::this_thread::yield();
    }

    running = false;
    // Both threads use locals of this function by reference, so they have to end before those are
    // destroyed.
    audio.join();
    reader.join();

    EXPECT_GT (numProcessed.load(), 0);
    EXPECT_EQ ((int) lib->getErrorCode(), 0);
    // After 300 rounds the same script object still processes, without having been prepared again.
    EXPECT_EQ (s.run ("m.processBlock([left, right]);"), "ok");
}

// While the library is unloaded for recompiling the module object has no module: its getters
// answer as for no module, as they do after a reload that found no library.
TEST (DynamicDspLibrary, ParameterGettersAnswerWithoutAnErrorWhileTheLibraryIsUnloaded)
{
    LibraryFolder folder;
    DspScript s;
    s.loader->getHandler().setLibraryFolder (folder.dll);

    ASSERT_EQ (s.run ("const var lib = Libraries.load(\"testlib\", \"\");"
                      "const var m = lib.createModule(\"gain\");"
                      "m.setParameter(0, 3.0);"
                      "lib.unloadToRecompile();"), "ok");

    // Reading by subscript is covered next to the named getters, as it has to give undefined in
    // the same way.
    ASSERT_EQ (s.run ("const var p = m.getParameter(0); const var t = m.getStringParameter(0); const var q = m[0];"), "ok");
    EXPECT_TRUE (s.eval ("p").isUndefined());
    EXPECT_TRUE (s.eval ("q").isUndefined());
    EXPECT_EQ (s.eval ("t"), juce::var (""));
    EXPECT_EQ (s.eval ("m.getNumParameters()"), juce::var (0));

    ASSERT_EQ (s.run ("lib.reloadAfterRecompile();"), "ok");
    // The value was set before the unload and is read from the module made by the reload, so it
    // was kept while no module existed.
    EXPECT_EQ (s.eval ("m.getParameter(0)"), juce::var (3.0));
}

} // namespace orvo
