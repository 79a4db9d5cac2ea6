/*
 * Checks that an editor for a multichannel buffer offers one button per registered sample provider
 * and shows the component that belongs to the selected one. The selection lives in the buffer, so
 * an editor opened later picks it up, and a click on a button writes it back and swaps the
 * component below. A stub provider with its own editor type lets the tests tell by dynamic_cast
 * which component is shown.
 */
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/XYZMultiChannelAudioBufferEditor.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** A multi-sample provider whose editor is a plain component. */
    struct MapProvider  : public MultiChannelAudioBuffer::XYZProviderBase
    {
        // Remembers the data object it was given, so a test can check that the new editor was
        // connected to the buffer and not merely created.
        struct Editor  : public juce::Component,
                         public ComplexDataUIBase::EditorBase
        {
            void setComplexDataUIBase (ComplexDataUIBase* d) override    { data = d; }
            ComplexDataUIBase* data = nullptr;
        };

        MapProvider() : XYZProviderBase (MultiChannelAudioBuffer::getSharedXYZPool()) {}

        ComplexDataUIBase::EditorBase* createEditor (MultiChannelAudioBuffer*) override    { return new Editor(); }
        juce::Identifier getId() const override                                           { return "SampleMap"; }
        MultiChannelAudioBuffer::DataProvider::Ptr getDataProvider() override             { return nullptr; }
        bool parse (const juce::String&, juce::Array<MultiChannelAudioBuffer::XYZItem>&) override    { return true; }
    };

    MultiChannelAudioBuffer::Ptr makeBuffer()
    {
        MultiChannelAudioBuffer::Ptr b (new MultiChannelAudioBuffer());
        // The id registered here matches getId() and also appears as the text of the provider's
        // button.
        b->registerXYZProvider ("SampleMap", [] { return new MapProvider(); });
        return b;
    }

    // Collects the text of every button that is on, so comparing with a one-element list also
    // proves that the others are off.
    juce::StringArray buttonsThatAreOn (const XYZMultiChannelAudioBufferEditor& e)
    {
        juce::StringArray on;

        for (int i = 0; i < e.getNumButtons(); ++i)
            if (e.getButton (i)->getToggleState())
                on.add (e.getButton (i)->getButtonText());

        return on;
    }
}

TEST (XYZMultiChannelAudioBufferEditor, TheButtonOfTheSelectedProviderIsOn)
{
    auto buffer = makeBuffer();

    {
        XYZMultiChannelAudioBufferEditor editor;
        editor.setComplexDataUIBase (buffer.get());

        ASSERT_EQ (editor.getNumButtons(), 2);
        EXPECT_EQ (editor.getButton (0)->getButtonText(), "Single Sample");
        EXPECT_EQ (editor.getButton (1)->getButtonText(), "SampleMap");
        EXPECT_EQ (buttonsThatAreOn (editor), juce::StringArray ("Single Sample"));
        EXPECT_NE (dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.getEditorComponent()), nullptr);
    }

    // The first editor is already destroyed here, so the reopened one can learn of the change only
    // from the buffer.
    buffer->setXYZProvider ("SampleMap");

    XYZMultiChannelAudioBufferEditor reopened;
    reopened.setComplexDataUIBase (buffer.get());
    EXPECT_EQ (buttonsThatAreOn (reopened), juce::StringArray ("SampleMap"));

    auto* mapEditor = dynamic_cast<MapProvider::Editor*> (reopened.getEditorComponent());
    ASSERT_NE (mapEditor, nullptr);
    EXPECT_EQ (mapEditor->data, buffer.get());
}

TEST (XYZMultiChannelAudioBufferEditor, AClickSwitchesTheProviderAndTheEditorButKeepsTheButtons)
{
    auto buffer = makeBuffer();
    XYZMultiChannelAudioBufferEditor editor;
    editor.setSize (300, 200);
    editor.setComplexDataUIBase (buffer.get());

    auto* singleButton = editor.getButton (0);
    editor.getButton (1)->triggerClick();
    // triggerClick() posts the click as a message instead of running it at once, so the message
    // loop has to run before the result can be checked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (buffer->getXYZProviderId(), juce::Identifier ("SampleMap"));
    EXPECT_NE (dynamic_cast<MapProvider::Editor*> (editor.getEditorComponent()), nullptr);
    // The same pointer as before the click shows that the buttons were not rebuilt while the
    // editor component was exchanged.
    EXPECT_EQ (editor.getButton (0), singleButton);
    EXPECT_FALSE (singleButton->getToggleState()) << "one radio group";

    editor.getButton (0)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (buffer->isXYZ());
    EXPECT_NE (dynamic_cast<MultiChannelAudioBufferDisplay*> (editor.getEditorComponent()), nullptr);
}

TEST (XYZMultiChannelAudioBufferEditor, TheButtonsShareTheTopStripAndTheEditorFillsTheRest)
{
    auto buffer = makeBuffer();
    XYZMultiChannelAudioBufferEditor editor;
    editor.setComplexDataUIBase (buffer.get());
    editor.setSize (300, 200);

    // Two buttons share the width of 300, which gives 150 each; below the strip of 24, a height of
    // 200 leaves 176 for the editor.
    EXPECT_EQ (editor.getButton (0)->getBounds(), juce::Rectangle<int> (0, 0, 150, 24));
    EXPECT_EQ (editor.getButton (1)->getBounds(), juce::Rectangle<int> (150, 0, 150, 24));
    EXPECT_EQ (editor.getEditorComponent()->getBounds(), juce::Rectangle<int> (0, 24, 300, 176));
}
