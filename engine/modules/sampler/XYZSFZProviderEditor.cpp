/*
 * Lets the user pick an SFZ file by drop or browser and shows its items. Both routes end in
 * Editor::loadFile, which writes a reference into the buffer held by the display. The buffer
 * arrives through setComplexDataUIBase, and until then loadFile does nothing.
 */
#include "engine/modules/sampler/XYZSFZProviderEditor.h"

#include "engine/foundation/graphics/LatoFonts.h"

namespace orvo
{

ComplexDataUIBase::EditorBase* XYZSFZProvider::createEditor (MultiChannelAudioBuffer*)
{
    return new Editor (this);
}

//==============================================================================
XYZSFZProvider::Editor::Editor (XYZSFZProvider* p)
    : provider (p)
{
    addAndMakeVisible (dropTarget);
    addAndMakeVisible (display);
}

void XYZSFZProvider::Editor::loadFile (const juce::File& f)
{
    auto* p = provider.get();

    // The provider is held weakly and may be gone by now. For "/kits/piano.sfz" the buffer gets
    // "{XYZ::SFZ}/kits/piano.sfz", which parse splits again at the wildcard.
    if (auto* b = display.getBuffer(); b != nullptr && p != nullptr)
        b->fromBase64String (p->getWildcard() + f.getFullPathName());
}

void XYZSFZProvider::Editor::resized()
{
    auto b = getLocalBounds();
    // At a height of 200 the target takes 28, the two gaps 10 each and the display 152; at 20 the
    // target takes everything and the display is empty.
    dropTarget.setBounds (b.removeFromBottom (juce::jmin (28, b.getHeight())));
    b.removeFromBottom (juce::jmin (10, b.getHeight()));
    b.removeFromTop (juce::jmin (10, b.getHeight()));
    display.setBounds (b);
}

//==============================================================================
void XYZSFZProvider::Editor::DropTarget::paint (juce::Graphics& g)
{
    // The dark rounded background of the editors' boxes.
    const auto area = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xff1d1d1d));
    g.fillRoundedRectangle (area, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (0.1f));
    g.drawRoundedRectangle (area, 3.0f, 1.0f);

    auto alpha = hover ? 0.8f : 0.6f;

    if (isMouseOver (true))
        alpha += 0.1f;

    g.setColour (juce::Colours::white.withAlpha (alpha));
    g.setFont (LatoFonts::getRegular (14.0f));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

bool XYZSFZProvider::Editor::DropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The extension test ignores case, so "Piano.SFZ" is taken too.
    return files.size() == 1 && juce::File (files[0]).hasFileExtension ("sfz");
}

void XYZSFZProvider::Editor::DropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    // A drop ends the drag without a fileDragExit, so the highlight is cleared here.
    hover = false;
    repaint();

    if (auto* e = findParentComponentOfClass<Editor>(); e != nullptr && ! files.isEmpty())
        e->loadFile (juce::File (files[0]));
}

void XYZSFZProvider::Editor::DropTarget::mouseDown (const juce::MouseEvent&)
{
    // launchAsync returns at once, so the chooser is a member that stays alive until the callback.
    chooser = std::make_unique<juce::FileChooser> ("Load SFZ file", juce::File(), "*.sfz", true);
    juce::Component::SafePointer<DropTarget> safeThis (this);

    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safeThis] (const juce::FileChooser& fc)
    {
        // The target may be deleted while the browser is open, and cancelling gives an empty file;
        // either way the buffer stays unchanged.
        if (safeThis == nullptr || fc.getResult() == juce::File())
            return;

        if (auto* e = safeThis->findParentComponentOfClass<Editor>())
            e->loadFile (fc.getResult());
    });
}

} // namespace orvo
