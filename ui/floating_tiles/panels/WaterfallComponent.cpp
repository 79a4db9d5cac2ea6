#include "ui/floating_tiles/panels/WaterfallComponent.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/project/pools/PooledFileReference.h"

namespace orvo
{

WaterfallComponent::WaterfallComponent (MainController* mc, WavetableSound::Ptr initialSound)
    : PooledUIUpdater::SimpleTimer (mc != nullptr ? mc->getGlobalUIUpdater() : nullptr),
      ControlledObject (mc),
      sound (std::move (initialSound))
{
    setOpaque (true);
    setColour (backgroundColour, juce::Colour (0xff222222));
    setColour (lineColour, juce::Colours::white);
    setColour (inactiveColour, juce::Colours::white.withAlpha (0.08f));
    setColour (frameColour, juce::Colours::white.withAlpha (0.05f));
    setColour (textColour, juce::Colours::white.withAlpha (0.2f));
    formatManager.registerBasicFormats();
}

WaterfallComponent::~WaterfallComponent()
{
    stop();
}

//==============================================================================
void WaterfallComponent::rebuildPaths()
{
    juce::Array<juce::Path> newPaths;
    juce::Rectangle<float> stackBounds;

    const auto area = getLocalBounds().toFloat().reduced (margin);
    const auto w = juce::jmax (0.0f, area.getWidth());
    const auto h = juce::jmax (0.0f, area.getHeight());
    const auto left = area.getX(), top = area.getY(), mid = top + h * 0.5f;

    if (sound != nullptr && sound->getTableAmount() > 0 && numDisplayTables > 0 && w > 0.0f)
    {
        const auto numTables = sound->getTableAmount();
        const auto length = sound->getTableSize();
        const auto stereo = sound->isStereo();
        const auto numSamples = stereo ? length * 2 : length;

        float maxGain = 0.0f;

        for (int t = 0; t < numTables; ++t)
            maxGain = juce::jmax (maxGain, sound->getTablePeak (t));

        for (int i = 0; maxGain != 0.0f && length > 0 && i < numDisplayTables; ++i)
        {
            const auto t = (double) numTables * (double) i / (double) numDisplayTables;
            const auto table = juce::jlimit (0, numTables - 1, (int) t);

            if (sound->getTablePeak (table) == 0.0f)
                continue;

            // Channel 0, then channel 1 of a stereo sound, side by side.
            auto sampleAt = [&] (int s)
            {
                s = juce::jlimit (0, numSamples - 1, s);
                const auto channel = s < length ? 0 : 1;
                const auto* data = sound->getTableData (channel, table);
                return data != nullptr ? data[s - channel * length] : 0.0f;
            };

            juce::Path p;
            p.startNewSubPath (left, top);
            p.startNewSubPath (left, top + h);
            p.startNewSubPath (left, mid);

            for (float x = 0.0f; x < w; x += 2.0f)
            {
                const auto position = x / w * (float) numSamples;
                const auto index = (int) position;
                const auto fraction = position - (float) index;
                const auto value = (1.0f - fraction) * sampleAt (index) + fraction * sampleAt (index + 1);
                p.lineTo (left + x, top + (1.0f - value) * h * 0.5f);
            }

            p.lineTo (left + w, mid);
            newPaths.add (p);
        }

        // Each path sheared and shifted by its place in the stack, the stack fitted into the area.
        for (int j = 0; j < newPaths.size(); ++j)
        {
            const auto shift = displacement * ((float) j * (float) numDisplayTables / (float) newPaths.size());
            newPaths.getReference (j).applyTransform (juce::AffineTransform::shear (0.0f, isometricFactor).translated (shift));
            stackBounds = j == 0 ? newPaths.getReference (j).getBounds() : stackBounds.getUnion (newPaths.getReference (j).getBounds());
        }

        if (! stackBounds.isEmpty())
        {
            const auto fit = juce::AffineTransform::fromTargetPoints (stackBounds.getTopLeft(), area.getTopLeft(),
                                                                      stackBounds.getTopRight(), area.getTopRight(),
                                                                      stackBounds.getBottomLeft(), area.getBottomLeft());

            for (auto& p : newPaths)
                p.applyTransform (fit);
        }
    }

    paths.swapWith (newPaths);
    repaint();
}

void WaterfallComponent::timerCallback()
{
    if (! dataSource)
        return;

    const auto data = dataSource();

    if (data.sound != sound)
    {
        sound = data.sound;
        rebuildPaths();
    }

    const auto newIndex = juce::roundToInt ((float) (paths.size() - 1) * data.position);

    if (newIndex != currentIndex)
    {
        currentIndex = newIndex;
        repaint();
    }
}

void WaterfallComponent::LookAndFeelMethods::drawWavetableBackground (juce::Graphics& g, WaterfallComponent& wc, bool isEmpty)
{
    g.fillAll (wc.findColour (backgroundColour));

    if (isEmpty)
    {
        g.setColour (wc.findColour (textColour));
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        g.drawText ("No preview available", wc.getLocalBounds(), juce::Justification::centred);
    }
}

void WaterfallComponent::LookAndFeelMethods::drawWavetablePath (juce::Graphics& g, WaterfallComponent& wc, const juce::Path& p,
                                                                int tableIndex, bool, int currentTableIndex, int)
{
    const auto isCurrent = tableIndex == currentTableIndex;
    g.setColour (wc.findColour (isCurrent ? lineColour : inactiveColour));
    g.strokePath (p, juce::PathStrokeType (isCurrent ? 2.0f : 1.0f, juce::PathStrokeType::curved));
}

void WaterfallComponent::paint (juce::Graphics& g)
{
    auto* methods = dynamic_cast<LookAndFeelMethods*> (&getLookAndFeel());

    if (methods == nullptr)
        methods = &defaultMethods;

    methods->drawWavetableBackground (g, *this, paths.isEmpty());

    if (paths.isEmpty())
        return;

    const auto stereo = sound != nullptr && sound->isStereo();

    // Back to front, the current table last so that it stays on top.
    for (int i = paths.size(); --i >= 0;)
        if (i != currentIndex)
            methods->drawWavetablePath (g, *this, paths.getReference (i), i, stereo, currentIndex, paths.size());

    if (juce::isPositiveAndBelow (currentIndex, paths.size()))
        methods->drawWavetablePath (g, *this, paths.getReference (currentIndex), currentIndex, stereo, currentIndex, paths.size());
}

//==============================================================================
bool WaterfallComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (! isEnabled() || files.isEmpty())
        return false;

    return formatManager.findFormatForFileExtension (juce::File (files[0]).getFileExtension()) != nullptr;
}

void WaterfallComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (! isInterestedInFileDrag (files))
        return;

    PooledFileReference reference (getMainController(), files[0], FileHandlerBase::AudioFiles);
    const auto text = reference.getReferenceString();

    if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (processor.get()))
    {
        if (auto* audioFile = holder->getAudioFile (0))
            audioFile->fromBase64String (text);
    }
    else if (auto* synth = dynamic_cast<WavetableSynth*> (processor.get()))
    {
        synth->getAudioFile().fromBase64String (text);
    }
}

//==============================================================================
WaterfallComponent::Panel::Panel (FloatingTile* parentTile)
    : PanelWithProcessorConnection (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colour (0xff222222));
    setDefaultPanelColour (textColour, juce::Colours::white.withAlpha (0.5f));
    setDefaultPanelColour (itemColour1, juce::Colours::white);
    setDefaultPanelColour (itemColour2, juce::Colours::white.withAlpha (0.05f));
    setDefaultPanelColour (itemColour3, juce::Colours::white.withAlpha (0.0f));
}

void WaterfallComponent::Panel::fillModuleList (juce::StringArray& moduleList)
{
    listModulesOfType<WavetableSynth> (moduleList);
}

WaterfallComponent::DataSource WaterfallComponent::Panel::createDataSource (Processor* synth, int index)
{
    juce::WeakReference<Processor> weakSynth (synth);

    return [weakSynth, index]() -> DisplayData
    {
        if (auto* s = dynamic_cast<WavetableSynth*> (weakSynth.get()))
            return { s->getDisplayTableIndex(), s->getWavetableSoundForDisplay (juce::jmax (0, index)) };

        return {};
    };
}

juce::Component* WaterfallComponent::Panel::createContentComponent (int index)
{
    auto* synth = dynamic_cast<WavetableSynth*> (getConnectedProcessor());

    if (synth == nullptr)
        return nullptr;

    auto* waterfall = new WaterfallComponent (getMainController(), synth->getWavetableSoundForDisplay (juce::jmax (0, index)));
    waterfall->setOpaque (getPanelColour (bgColour).isOpaque());
    waterfall->setColour (backgroundColour, getPanelColour (bgColour));
    waterfall->setColour (lineColour, getPanelColour (itemColour1));
    waterfall->setColour (frameColour, getPanelColour (itemColour2));
    waterfall->setColour (inactiveColour, getPanelColour (itemColour3));
    waterfall->setColour (WaterfallComponent::textColour, getPanelColour (textColour));
    waterfall->setProcessor (synth);
    waterfall->setDataSource (createDataSource (synth, index));
    return waterfall;
}

} // namespace orvo
