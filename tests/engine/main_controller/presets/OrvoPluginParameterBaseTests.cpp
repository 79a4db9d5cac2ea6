#include <gtest/gtest.h>

#include "engine/main_controller/presets/OrvoPluginParameterBase.h"
#include "tests/engine/main_controller/support/SpineTestController.h"
#include "tests/support/MessageLoop.h"

#include <thread>
#include <utility>
#include <vector>

namespace orvo
{

namespace
{
    /** The smallest host parameter: the JUCE side and the engine side in one object. */
    struct TestHostParameter  : public juce::AudioProcessorParameter,
                                public OrvoPluginParameterBase
    {
        TestHostParameter (MainController* mc, int index)
            : OrvoPluginParameterBase (mc, *this, index) {}

        float getValue() const override                             { return getLastNormalisedValue(); }
        void setValue (float) override                              {}
        float getDefaultValue() const override                      { return 0.0f; }
        juce::String getName (int) const override                   { return "P" + juce::String (getPluginParameterIndex()); }
        juce::String getLabel() const override                      { return {}; }
        float getValueForText (const juce::String& t) const override { return t.getFloatValue(); }

        int getParameterKind() const override                       { return customAutomationKind; }
        juce::NormalisableRange<float> getRange() const override    { return { 0.0f, 1.0f }; }
        int getSourceIndex() const override                         { return getPluginParameterIndex(); }
        ValueToTextConverter getValueToTextConverter() const override { return {}; }
        juce::String getFullName() const override                   { return getName (100); }
        juce::String getGroupName() const override                  { return {}; }
        float getNormalisedValue() const override                   { return getLastNormalisedValue(); }
    };

    /** Records what the host hears, and may act while it hears it. */
    struct RecordingHost  : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float newValue) override
        {
            heard.push_back ({ current, newValue });

            if (onChange)
                onChange();
        }

        void parameterGestureChanged (int, bool) override {}

        const juce::AudioProcessorParameter* current = nullptr;
        std::vector<std::pair<const juce::AudioProcessorParameter*, float>> heard;
        std::function<void()> onChange;
    };

    /** Tells the host which parameter speaks, since parameters outside a processor have no index. */
    struct NamedListener  : public juce::AudioProcessorParameter::Listener
    {
        NamedListener (RecordingHost& h, juce::AudioProcessorParameter& p) : host (h), parameter (p) {}

        void parameterValueChanged (int i, float v) override
        {
            host.current = &parameter;
            host.parameterValueChanged (i, v);
        }

        void parameterGestureChanged (int, bool) override {}

        RecordingHost& host;
        juce::AudioProcessorParameter& parameter;
    };

    /** Two parameters of one controller whose changes a recording host hears. */
    struct TwoHeardParameters
    {
        TwoHeardParameters()
        {
            first.addListener (&firstListener);
            second.addListener (&secondListener);
        }

        ~TwoHeardParameters()
        {
            first.removeListener (&firstListener);
            second.removeListener (&secondListener);
        }

        testing::SpineTestController mc;
        TestHostParameter first { &mc, 0 }, second { &mc, 1 };
        RecordingHost host;
        NamedListener firstListener { host, first }, secondListener { host, second };
    };
}

TEST (OrvoPluginParameterBaseConcurrency, AChangeOnAnotherThreadWhileTheHostHearsAnotherParameterStillReachesTheHost)
{
    TwoHeardParameters p;
    auto& first = p.first;
    auto& second = p.second;
    auto& host = p.host;

    // While the host hears the first parameter on the message thread, a script or host thread
    // moves the second one.
    host.onChange = [&]
    {
        host.onChange = nullptr;
        std::thread other ([&] { second.onValueChange (1, 0.75f); });
        other.join();
    };

    first.onValueChange (0, 0.25f);

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return host.heard.size() >= 2; }, 2000));
    EXPECT_EQ (host.heard[0].first, &first);
    EXPECT_FLOAT_EQ (host.heard[0].second, 0.25f);
    EXPECT_EQ (host.heard[1].first, &second);
    EXPECT_FLOAT_EQ (host.heard[1].second, 0.75f);
}

TEST (OrvoPluginParameterBase, AChangeMadeWhileTheHostHearsAParameterIsNotSentAgain)
{
    // A host that answers a value by changing another parameter on the same thread hears
    // nothing back from the engine for it.
    TwoHeardParameters p;
    auto& first = p.first;
    auto& second = p.second;
    auto& host = p.host;

    host.onChange = [&]
    {
        host.onChange = nullptr;
        second.onValueChange (1, 0.5f);
    };

    first.onValueChange (0, 0.25f);
    testing::runMessageLoopFor (50);

    ASSERT_EQ (host.heard.size(), 1u);
    EXPECT_EQ (host.heard[0].first, &first);
    EXPECT_FLOAT_EQ (second.getLastNormalisedValue(), 0.5f);
    EXPECT_TRUE (p.mc.shouldNotifyHost());
}

} // namespace orvo
