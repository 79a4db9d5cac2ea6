/*
 * Shows CPU load, sample memory and voice count in one label that fills the panel. A timer started
 * in the constructor drives it: each tick reads the values from the main controller, sums the
 * sample pools, formats the line and hands it to the label. The label keeps its own text colour
 * and font, while the background colour is looked up at each paint.
 */
#include "ui/floating_tiles/panels/PerformanceLabelPanel.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"

#include <cmath>
#include <limits>

namespace orvo
{

PerformanceLabelPanel::PerformanceLabelPanel (FloatingTile* parentTile)
    : FloatingTileContent (parentTile)
{
    setDefaultPanelColour (bgColour, juce::Colours::transparentBlack);
    setDefaultPanelColour (textColour, juce::Colours::white);

    label.setEditable (false);
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setFont (getFont());
    addAndMakeVisible (label);

    startTimer (timerIntervalMs);
}

// The label holds copies of the colour and font, so both are set again once the base class has
// restored the stored values.
void PerformanceLabelPanel::restoreFromObject (const juce::var& object)
{
    FloatingTileContent::restoreFromObject (object);
    label.setColour (juce::Label::textColourId, getPanelColour (textColour));
    label.setFont (getFont());
}

// The load is cut to a whole number, not rounded: 12.9 %, 1572864 bytes and 4 voices give "CPU:
// 12%, RAM: 1.5MB , Voices: 4".
juce::String PerformanceLabelPanel::createText (float cpuUsage, juce::int64 sampleMemoryBytes, int numVoices)
{
    const auto megabytes = (double) sampleMemoryBytes / (1024.0 * 1024.0);

    // A float outside the range of int (or no number at all) has no defined int value.
    const auto maxPercent = (double) std::numeric_limits<int>::max();
    // NaN and infinity show as 0, a negative load is raised to 0, and a huge one such as 1e12
    // stops at 2147483647.
    const auto percent = std::isfinite (cpuUsage) ? (int) juce::jlimit (0.0, maxPercent, (double) cpuUsage) : 0;

    return "CPU: " + juce::String (percent) + "%, RAM: " + juce::String (megabytes, 1)
         + "MB , Voices: " + juce::String (numVoices);
}

juce::int64 PerformanceLabelPanel::getSampleMemory (MainController& mc)
{
    juce::int64 bytes = 0;

    // A missing pool, here or in an expansion, adds nothing to the sum.
    if (auto* pool = mc.getSampleManager().getFileHandler().getPoolCollection().getSamplePool())
        bytes += pool->getPreloadMemory();

    auto& expansions = mc.getExpansionHandler();

    for (int i = 0; i < expansions.getNumExpansions(); ++i)
        if (auto* e = expansions.getExpansion (i))
            if (auto* pool = e->getPoolCollection().getSamplePool())
                bytes += pool->getPreloadMemory();

    return bytes;
}

void PerformanceLabelPanel::timerCallback()
{
    auto* mc = getMainController();

    // Without a main controller the label keeps its last text.
    if (mc == nullptr)
        return;

    auto* chain = mc->getMainSynthChain();
    const auto voices = chain != nullptr ? chain->getNumActiveVoices() : 0;

    // A label repaints only when its text changes.
    label.setText (createText (mc->getCpuUsage(), getSampleMemory (*mc), voices), juce::dontSendNotification);
}

void PerformanceLabelPanel::paint (juce::Graphics& g)
{
    g.fillAll (getPanelColour (bgColour));
}

void PerformanceLabelPanel::resized()
{
    label.setBounds (getLocalBounds());
}

} // namespace orvo
