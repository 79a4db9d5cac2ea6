#include "engine/foundation/variant/VariantBuffer.h"
#include "language/dsp/DspFactory.h"
#include "language/dsp/DspInstance.h"
#include "language/dsp/StaticDspFactory.h"
#include "tests/engine/main_controller/support/LoggerTestController.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

/** A script owner on a controller whose debug logger writes into a temporary folder. */
struct LoggedOwner  : public ScriptEngineOwner
{
    MainController* getMainControllerForScripts() override     { return &controller; }

    testing::LoggerTestController controller;
};

/** A script with a "noise" module of the core library and buffers "a", "b" of 64 samples
    and "odd" of 32; the logger runs.
*/
struct LoggedDspScript
{
    LoggedDspScript()
    {
        engine.registerNativeObject ("Libraries", new DspFactory::LibraryLoader (&owner));

        for (auto& [name, b] : { std::pair { "a", a.get() }, std::pair { "b", b.get() } })
        {
            b->buffer.clear();
            engine.registerNativeObject (name, b);
        }

        EXPECT_TRUE (engine.execute ("const var m = Libraries.load(\"core\", \"\").createModule(\"noise\");\n"
                                     "m.prepareToPlay(44100.0, 64);").wasOk());
        logger().startLogging();
    }

    ~LoggedDspScript()  { logger().stopLogging(); }

    DebugLogger& logger()   { return owner.controller.getDebugLogger(); }

    juce::String run (const juce::String& code)
    {
        const auto r = engine.execute (code);
        return r.wasOk() ? juce::String ("ok") : r.getErrorMessage();
    }

    juce::String logText()
    {
        logger().flush();
        return logger().getLogFile().loadFileAsString();
    }

    LoggedOwner owner;
    OrvoJavascriptEngine engine { &owner };
    juce::ReferenceCountedObjectPtr<juce::VariantBuffer> a { new juce::VariantBuffer (64) },
                                                          b { new juce::VariantBuffer (64) };
};

/** A module whose processing signals that it began and then waits up to 200 ms. */
struct SlowModule  : public DspBaseObject
{
    static juce::WaitableEvent& entered()   { static juce::WaitableEvent e (true); return e; }

    int getNumParameters() const override               { return 0; }
    float getParameter (int) const override             { return 0.0f; }
    void setParameter (int, float) override             {}
    void prepareToPlay (double, int) override           {}

    void processBlock (float**, int, int) override
    {
        entered().signal();
        juce::Thread::sleep (200);
    }
};

struct SlowFactory  : public StaticDspFactory
{
    SlowFactory()                                       { registerModule ("slow", [] () -> DspBaseObject* { return new SlowModule(); }); }
    juce::Identifier getId() const override             { return "slow"; }
};

} // namespace

// Samples beyond the valid range are reported at the instance's location with its id, before
// processing (the input) and, as the stereo noise adds to them, after processing.
TEST (DspInstanceDebugLogger, InvalidSamplesAreReportedBeforeAndAfterProcessing)
{
    LoggedDspScript s;
    s.a->buffer.setSample (0, 3, 100.0f);

    ASSERT_EQ (s.run ("m.processBlock([a, b]);"), "ok");

    const auto log = s.logText();
    EXPECT_TRUE (log.contains ("noise::DspInstanceRendering`")) << log;
    EXPECT_TRUE (log.contains ("noise::DspInstanceRenderingPost`")) << log;
    EXPECT_TRUE (log.contains ("noise")) << log;
}

// An array of one buffer is processed, and recorded as an assertion failure; fine buffers in
// an array of two record nothing.
TEST (DspInstanceDebugLogger, AnArrayWithoutTwoBuffersIsRecordedAndAStereoPairIsNot)
{
    LoggedDspScript s;
    ASSERT_EQ (s.run ("m.processBlock([a, b]);"), "ok");
    EXPECT_EQ (s.logger().getNumErrorsWritten(), 0);
    EXPECT_FALSE (s.logText().contains ("Assertion"));

    ASSERT_EQ (s.run ("m.processBlock([a]);"), "ok");
    EXPECT_TRUE (s.logText().contains ("Assertion"));
}

// Processing that finds the instance's lock held by another thread records that as a failure
// of the instance, and then waits its turn.
TEST (DspInstanceDebugLogger, ABusyInstanceLockIsRecordedAsAFailureOfTheInstance)
{
    LoggedDspScript s;
    juce::ReferenceCountedObjectPtr<SlowFactory> factory (new SlowFactory());
    factory->setProcessor (&s.owner);

    auto module = factory->createModule ("slow");
    auto* instance = dynamic_cast<DspInstance*> (module.getObject());
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (44100.0, 64);

    const juce::var buffers (juce::Array<juce::var> { juce::var (s.a.get()), juce::var (s.b.get()) });
    SlowModule::entered().reset();
    std::thread other ([&] { instance->processBlock (buffers); });

    ASSERT_TRUE (SlowModule::entered().wait (5000));
    instance->processBlock (buffers);
    other.join();

    const auto log = s.logText();
    EXPECT_TRUE (log.contains ("### AudioThreadWasLocked")) << log;
    EXPECT_TRUE (log.contains ("slow::DspInstanceRendering`")) << log;
}

// Without logging the checks scan nothing and record nothing, whatever the buffers hold.
TEST (DspInstanceDebugLogger, NothingIsRecordedWhileTheLoggerIsOff)
{
    LoggedDspScript s;
    s.logger().stopLogging();
    s.a->buffer.setSample (0, 3, 100.0f);

    ASSERT_EQ (s.run ("m.processBlock([a]);"), "ok");
    s.logger().startLogging();
    EXPECT_FALSE (s.logText().contains ("DspInstanceRendering"));
}

// The loader made for a controller leaves the controller a loader of its own, which keeps the
// libraries loaded while scripts recompile.
TEST (DspInstanceDebugLogger, TheFirstLoaderOfAControllerGivesItAKeptLoader)
{
    LoggedOwner owner;
    EXPECT_EQ (owner.controller.getLibraryLoader(), nullptr);

    juce::ReferenceCountedObjectPtr<DspFactory::LibraryLoader> loader (new DspFactory::LibraryLoader (&owner));
    auto* kept = owner.controller.getLibraryLoader();
    ASSERT_NE (kept, nullptr);

    loader = new DspFactory::LibraryLoader (&owner);
    EXPECT_EQ (owner.controller.getLibraryLoader(), kept);
}

} // namespace orvo
