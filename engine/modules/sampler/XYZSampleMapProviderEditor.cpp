/*
 * Links a combo box of sample-map names with a buffer's reference text in both directions. A
 * choice in the box goes to the buffer as wildcard plus name, and the buffer's events lead back
 * through refreshComboBox, which sets the text without notification so that no second load
 * follows. Provider and buffer are held weakly and checked before use.
 */
#include "engine/modules/sampler/XYZSampleMapProviderEditor.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

ComplexDataUIBase::EditorBase* XYZSampleMapProvider::createEditor (MultiChannelAudioBuffer*)
{
    return new Editor (this);
}

//==============================================================================
XYZSampleMapProvider::Editor::Editor (XYZSampleMapProvider* p)
    : provider (p)
{
    if (auto* mc = p != nullptr ? p->getMainController() : nullptr)
    {
        FileHandlerBase* handler = mc->getExpansionHandler().getCurrentExpansion();

        if (handler == nullptr)
            handler = &mc->getSampleManager().getFileHandler();

        // Item ids start at 1 because a juce::ComboBox reserves 0 for no selection.
        int id = 1;

        for (const auto& reference : handler->getPoolCollection().getSampleMapPool().getIdList())
            mapSelector.addItem (reference, id++);
    }

    addAndMakeVisible (display);
    addAndMakeVisible (mapSelector);
    mapSelector.addListener (this);
    mapSelector.setColour (juce::ComboBox::textColourId, juce::Colour (0xffaaaaaa));
}

XYZSampleMapProvider::Editor::~Editor()
{
    mapSelector.removeListener (this);

    if (auto* b = buffer.get())
        b->getUpdater().removeEventListener (this);
}

void XYZSampleMapProvider::Editor::setComplexDataUIBase (ComplexDataUIBase* newData)
{
    display.setComplexDataUIBase (newData);

    // The old buffer must be left before the weak reference is overwritten, or this editor would
    // stay registered with it.
    if (auto* old = buffer.get())
        old->getUpdater().removeEventListener (this);

    buffer = dynamic_cast<MultiChannelAudioBuffer*> (newData);

    if (auto* b = buffer.get())
        b->getUpdater().addEventListener (this);

    refreshComboBox();
}

void XYZSampleMapProvider::Editor::onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    if (t != ComplexDataUIUpdaterBase::EventType::DisplayIndex)
        refreshComboBox();
}

void XYZSampleMapProvider::Editor::comboBoxChanged (juce::ComboBox*)
{
    auto* p = provider.get();
    auto* b = buffer.get();

    if (p != nullptr && b != nullptr)
        b->fromBase64String (p->getWildcard() + mapSelector.getText());
}

void XYZSampleMapProvider::Editor::refreshComboBox()
{
    auto* p = provider.get();
    auto* b = buffer.get();

    if (p == nullptr || b == nullptr)
        return;

    const auto reference = b->toBase64String();
    const auto wildcard = p->getWildcard();

    if (! reference.startsWith (wildcard))
        return;

    // With the wildcard {XYZ::SampleMap}, the reference {XYZ::SampleMap}Piano gives Piano.
    const auto mapReference = reference.substring (wildcard.length());

    if (mapReference.isEmpty())
        return;

    // Events may come from a loading thread: the box is set on the message thread.
    juce::Component::SafePointer<juce::ComboBox> box (&mapSelector);
    // The message may run after the editor is deleted; the safe pointer then gives null and
    // nothing is set.
    juce::MessageManager::callAsync ([box, mapReference]
    {
        if (auto* c = box.getComponent())
            c->setText (mapReference, juce::dontSendNotification);
    });
}

void XYZSampleMapProvider::Editor::resized()
{
    auto b = getLocalBounds();
    auto strip = b.removeFromBottom (juce::jmin (28, b.getHeight()));
    // In a 400 x 200 editor the strip takes the bottom 28 pixels, the selector is 390 wide and the
    // display keeps a height of 152 between two 10-pixel gaps.
    mapSelector.setBounds (strip.withSizeKeepingCentre (strip.getWidth() - juce::jmin (strip.getWidth(), 10), strip.getHeight()));
    b.removeFromBottom (juce::jmin (10, b.getHeight()));
    b.removeFromTop (juce::jmin (10, b.getHeight()));
    display.setBounds (b);
}

} // namespace orvo
