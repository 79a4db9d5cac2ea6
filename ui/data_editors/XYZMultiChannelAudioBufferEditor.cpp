/*
 * Shows a buffer's content below a strip of radio buttons that choose its provider.
 * setComplexDataUIBase() stores the buffer, then builds the buttons and the editor; a click stores
 * the chosen id in the buffer and replaces the editor alone. The buffer is held by a weak
 * reference, so the rebuilding methods also handle its absence.
 */
#include "ui/data_editors/XYZMultiChannelAudioBufferEditor.h"

#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"

namespace orvo
{

const juce::String XYZMultiChannelAudioBufferEditor::singleSampleText ("Single Sample");

XYZMultiChannelAudioBufferEditor::~XYZMultiChannelAudioBufferEditor()
{
    // JUCE expects a look-and-feel to be released by its components before it is destroyed.
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);

    editor = nullptr;
    setLookAndFeel (nullptr);
}

void XYZMultiChannelAudioBufferEditor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    // Null or data of another type leaves the current buffer, buttons and editor as they are.
    if (auto* b = dynamic_cast<MultiChannelAudioBuffer*> (newData))
    {
        connectedBuffer = b;
        rebuildButtons();
        rebuildEditor();
    }
}

void XYZMultiChannelAudioBufferEditor::buttonClicked (juce::Button* b)
{
    if (auto* buffer = getConnectedBuffer())
    {
        // The button's text doubles as the provider id, so a changed label would also change what
        // is stored here.
        buffer->setXYZProvider (juce::Identifier (b->getButtonText()));
        rebuildEditor();
    }
}

void XYZMultiChannelAudioBufferEditor::rebuildButtons()
{
    for (auto* b : buttons)
        b->setLookAndFeel (nullptr);

    buttons.clear();

    if (auto* buffer = getConnectedBuffer())
    {
        const auto currentId = buffer->getXYZProviderId();

        addButton (singleSampleText, currentId);

        for (const auto& id : buffer->getAvailableXYZProviders())
            addButton (id.toString(), currentId);
    }

    resized();
}

void XYZMultiChannelAudioBufferEditor::addButton (const juce::String& id, const juce::Identifier& currentId)
{
    auto* b = buttons.add (new juce::TextButton (id));
    b->setClickingTogglesState (true);
    b->setRadioGroupId (radioGroupId, juce::dontSendNotification);

    // Without a valid current id the single-sample button is lit. The state is set without
    // notification, so building the row doesn't count as a click.
    const auto isCurrent = currentId.isValid() ? id == currentId.toString() : id == singleSampleText;
    b->setToggleState (isCurrent, juce::dontSendNotification);

    addAndMakeVisible (b);
    b->addListener (this);

    if (auto* laf = getSpecialLookAndFeel())
        b->setLookAndFeel (laf);
}

std::unique_ptr<ComplexDataUIBase::EditorBase> XYZMultiChannelAudioBufferEditor::createEditorFor (MultiChannelAudioBuffer* b)
{
    if (b == nullptr)
        return {};

    std::unique_ptr<ComplexDataUIBase::EditorBase> e;

    if (auto* provider = b->getXYZProvider())
        e.reset (provider->createEditor (b));
    else
        e = std::make_unique<MultiChannelAudioBufferDisplay>();

    if (e != nullptr)
        e->setComplexDataUIBase (b);

    return e;
}

void XYZMultiChannelAudioBufferEditor::rebuildEditor()
{
    // The new editor is built before the assignment destroys the old one, whose Component
    // destructor takes it off this parent.
    editor = createEditorFor (getConnectedBuffer());

    if (auto* c = getEditorComponent())
        addAndMakeVisible (c);

    resized();
}

void XYZMultiChannelAudioBufferEditor::resized()
{
    auto area = getLocalBounds();
    auto strip = area.removeFromTop (juce::jmin (24, getHeight()));

    if (! buttons.isEmpty())
    {
        // The division rounds down: 100 pixels for three buttons give 33 each and leave one pixel
        // free. The check above prevents a division by zero.
        const auto buttonWidth = getWidth() / buttons.size();

        for (auto* b : buttons)
            b->setBounds (strip.removeFromLeft (buttonWidth));
    }

    if (auto* c = getEditorComponent())
        c->setBounds (area);
}

} // namespace orvo
