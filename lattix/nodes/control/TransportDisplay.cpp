/*
 * Follows the master clock and shows it as a start or stop icon beside a drag handle. Each tick
 * looks the clock up through the enclosing component, and a repaint is asked for only when the
 * state flips or the size changes.
 */
#include "lattix/nodes/control/TransportDisplay.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/midi/player/MidiPlayerBaseType.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeShowingComponent.h"

namespace lattix::control
{

TransportDisplay::TransportDisplay (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater),
      dragger (createModulationHandle (updater))
{
    addAndMakeVisible (*dragger);
    setSize (defaultWidth, defaultHeight);
    update();
}

void TransportDisplay::update()
{
    // Each pointer is tested before the next is fetched, and the chain is walked anew on each
    // call, so no pointer to a node or network is kept between ticks.
    auto* holder = findParentComponentOfClass<NodeShowingComponent>();
    auto* shown = holder != nullptr ? holder->getNode() : nullptr;
    auto* network = shown != nullptr ? shown->getRootNetwork() : nullptr;
    auto* mc = network != nullptr ? network->getMainController() : nullptr;

    if (mc == nullptr)
        return;

    const auto nowPlaying = mc->getMasterClock().isPlaying();

    if (nowPlaying != playing)
    {
        playing = nowPlaying;
        repaint();
    }
}

void TransportDisplay::resized()
{
    auto b = getLocalBounds();
    const auto side = juce::jmin (b.getWidth(), b.getHeight());
    // At 128 x 32 the icon gets a 24 px square and the handle the remaining 96 x 32.
    iconArea = b.removeFromLeft (side).toFloat().reduced (4.0f);
    dragger->setBounds (b);
    repaint();
}

void TransportDisplay::paint (juce::Graphics& g)
{
    // the same icons as the MIDI player's transport buttons
    orvo::MidiPlayerBaseType::TransportPaths icons;
    auto p = icons.createPath (playing ? "Start" : "Stop");

    // Draws nothing when the path cannot be scaled into the icon area.
    if (! orvo::PathFactory::scalePath (p, getIconArea()))
        return;

    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillPath (p);
}

} // namespace lattix::control
