/*
 * Checks the converter's view from the outside in: how the factory creates it, how it words a
 * conversion, how a chosen mode changes the input parameter's range, and that the text is painted.
 * ConverterSource stands in for the node view and carries the property tree, the parameter and the
 * sample rate that the editor reads. After initialise() the pending messages have to be delivered
 * before the mode box is read.
 */
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/control/ConverterEditor.h"
#include "lattix/nodes/editors/ExtraComponentFactory.h"
#include "tests/lattix/nodes/control/ControlEditorTestSource.h"

#include "lattix/nodes/editors/ExtraDragWrapper.h"

#include <gtest/gtest.h>

#include <memory>

using namespace lattix;

namespace
{
// Runs the message loop for 30 ms so that updates posted asynchronously by initialise() arrive.
// Without it the tests would look at the editor before it has caught up with the tree.
void deliverConverterUpdates()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
}

/** A converter's view with its input parameter, at a sample rate. */
struct ConverterSource  : public controltest::Source
{
    ConverterSource()
    {
        juce::ValueTree p (PropertyIds::Parameter);
        p.setProperty (PropertyIds::ID, "Value", nullptr);
        // inputRange() reads the first child of Parameters, so the input has to be the first
        // parameter added.
        tree.getOrCreateChildWithName (PropertyIds::Parameters, nullptr).addChild (p, -1, nullptr);
    }

    PrepareSpecs getCurrentSpecs() const override      { return { sampleRate, 512, 1, nullptr }; }

    // Builds a new range from the tree on each call. A range fetched earlier does not follow a
    // mode change and has to be fetched again.
    ParameterRange inputRange() const       { return ParameterRange (tree.getChildWithName (PropertyIds::Parameters).getChild (0)); }

    double sampleRate = 44100.0;
};
}

TEST (ConverterEditor, TheFactoryMakesItForTheConverterAtItsSize)
{
    juce::SharedResourcePointer<ExtraComponentFactory> factory;
    auto create = factory->getCreator ("control.converter");
    ASSERT_NE (create, nullptr);
    std::unique_ptr<juce::Component> editor (create (nullptr, nullptr));
    // The creator may return the editor inside a drag wrapper, so it is searched for rather than
    // cast directly.
    auto* converter = findWrappedEditor<control::converter_editor> (editor.get());
    ASSERT_NE (converter, nullptr);
    EXPECT_EQ (converter->getBounds(), juce::Rectangle<int> (0, 0, 128, 54));
}

TEST (ConverterEditor, PrintsTheConversionWithUnits)
{
    struct Case { int mode; double x, rate; const char* text; };

    // Whole numbers keep a trailing point. Mode 0 gives 1000 / 500 = 2 Hz, mode 2 gives 44100 /
    // 441 = 100 samples and mode 3 gives 2.5 * 48000 / 1000 = 120 samples. Inputs that would
    // divide by zero, and a missing sample rate, give 0; a gain of 0 stops at -100 dB; the unknown
    // mode 20 passes its input through.
    for (auto c : { Case { 0, 500.0, 0.0, "500.ms -> 2.Hz" }, Case { 0, 0.0, 0.0, "0.ms -> 0.Hz" }, Case { 12, 0.0, 0.0, "0. -> -100.dB" },
                    Case { 13, -100.0, 0.0, "-100.dB -> 0." }, Case { 2, 441.0, 44100.0, "441.Hz -> 100.smp" },
                    Case { 2, 441.0, 0.0, "441.Hz -> 0.smp" }, Case { 3, 2.5, 48000.0, "2.5ms -> 120. smp" },
                    Case { 1, 3.0, 0.0, "3.Hz -> 333.333ms" }, Case { 11, 0.2, 0.0, "0.2Hz -> 1e-05" }, Case { 20, 7.0, 0.0, "7. -> 7." } })
        EXPECT_EQ (control::converter_editor::getText (c.mode, c.x, c.rate), c.text) << c.mode;

    EXPECT_EQ (control::converter_editor::formatNumber (2.5), "2.5");
    EXPECT_EQ (control::converter_editor::formatNumber (1.0e20), "1e+20") << "a huge whole number keeps its value and its exponent its zeros";
    EXPECT_EQ (control::converter_editor::formatNumber (-std::numeric_limits<double>::infinity()), "-inf");
}

TEST (ConverterEditor, PickingAModeGivesTheInputASuitingRange)
{
    ConverterSource node;
    control::converter_editor editor (nullptr);
    editor.initialise (&node);
    deliverConverterUpdates();
    EXPECT_EQ (editor.modeSelector.getText(), "Ms2Freq");

    // The synchronous notification makes the editor write the mode and the range before setText()
    // returns, so the tree can be read at once.
    editor.modeSelector.setText ("Freq2Ms", juce::sendNotificationSync);
    auto r = node.inputRange();
    EXPECT_EQ (r.start, 20.0);
    EXPECT_EQ (r.end, 20000.0);
    EXPECT_NEAR (r.interval, 0.1, 1.0e-12);
    EXPECT_NEAR (r.convertFrom0to1 (0.5, false), 1000.0, 1.0e-6) << "1 kHz in the middle";
    EXPECT_EQ (node.tree.getChildWithName (PropertyIds::Properties).getChild (0)[PropertyIds::Value].toString(), "Freq2Ms");

    editor.modeSelector.setText ("Samples2Ms", juce::sendNotificationSync);
    r = node.inputRange();
    // The upper end equals the source's sample rate, and a skew of 1 makes the range linear.
    EXPECT_EQ (r.end, 44100.0);
    EXPECT_EQ (r.skew, 1.0);

    editor.modeSelector.setText ("db2Gain", juce::sendNotificationSync);
    EXPECT_NEAR (node.inputRange().convertFrom0to1 (0.5, false), -12.0, 1.0e-6);

    // a text that is no mode leaves the range alone
    editor.modeSelector.setText ("Nonsense", juce::sendNotificationSync);
    EXPECT_NEAR (node.inputRange().convertFrom0to1 (0.5, false), -12.0, 1.0e-6);
}

TEST (ConverterEditor, PaintsTheTextOfTheWatchedInputBelowTheBox)
{
    ConverterSource node;
    node.setSize (128, 54);
    control::converter_editor editor (nullptr);
    node.addAndMakeVisible (editor);
    editor.initialise (&node);
    deliverConverterUpdates();
    editor.resized();
    EXPECT_EQ (editor.modeSelector.getBounds(), juce::Rectangle<int> (0, 0, 128, 24));
    EXPECT_EQ (editor.textArea, juce::Rectangle<float> (0.0f, 24.0f, 128.0f, 30.0f));

    // The editor picks up watched values on its tick, so the value has to be in place before
    // timerCallback() is called.
    node.values[0] = 500.0;
    editor.timerCallback();

    const auto img = controltest::paintOf (editor);
    int lit = 0;

    for (int y = 24; y < 54; ++y)
        for (int x = 0; x < 128; ++x)
            lit += img.getPixelAt (x, y).getAlpha() > 60 ? 1 : 0;

    EXPECT_GT (lit, 50) << "the text is drawn below the box";
}
