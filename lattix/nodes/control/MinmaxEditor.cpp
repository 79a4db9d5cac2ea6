/*
 * Builds two curves from the six watched parameters and paints them over the range's bounds. A
 * changed parameter or a new size leads to rebuildPaths(), which refreshes the range and both
 * paths; painting only reads them. Choosing a preset goes the other way, writing into the node's
 * value tree and then rebuilding. The curves are plotted in normalised input against negated
 * output and scaled to the graph area at the end.
 */
#include "lattix/nodes/control/MinmaxEditor.h"

#include "engine/foundation/values/ValueToTextConverter.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/control/MultiLogic.h"
#include "lattix/nodes/editors/ComplexDataLafFactory.h"

namespace lattix::control
{

minmax_editor::minmax_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater),
      presets (RangePreset::createPresetList())
{
    setWatchedParameters ({ 0, 1, 2, 3, 4, 5 });

    for (const auto& p : presets)
        presetBox.addItem (p.name, p.index + 1);

    // the data-editor look, when the interface installed one
    presetBoxLook = ComplexDataLafFactory::create();

    if (presetBoxLook != nullptr)
        presetBox.setLookAndFeel (presetBoxLook.get());

    presetBox.setColour (juce::ComboBox::textColourId, juce::Colours::white.withAlpha (0.8f));
    presetBox.onChange = [this]
    {
        for (const auto& p : presets)
            if (p.name == presetBox.getText())
                applyPreset (p);
    };

    addAndMakeVisible (presetBox);
    setSize (defaultWidth, defaultHeight);
    start();
}

minmax_editor::~minmax_editor()
{
    stop();
    // The look is declared after the box and so is destroyed before it; the box must let go of it
    // first.
    presetBox.setLookAndFeel (nullptr);
}

void minmax_editor::timerCallback()
{
    if (pollParameters())
        rebuildPaths();
}

void minmax_editor::resized()
{
    auto b = getLocalBounds();
    const auto boxHeight = juce::jmin (b.getHeight(), 28);
    const auto box = b.removeFromBottom (boxHeight);
    presetBox.setBounds (box.getX(), box.getY(), box.getWidth() - juce::jmin (box.getWidth(), 10), boxHeight);
    // At the default height of 100 the box takes 28 and this gap 10, which leaves 62 for the
    // graph.
    b.removeFromBottom (juce::jmin (b.getHeight(), 10));
    graphArea = b.toFloat();
    // The paths are stored already scaled to the graph area, so a new size makes them stale.
    rebuildPaths();
}

double minmax_editor::snapToLegalValue (const ParameterRange& r, double v) noexcept
{
    // Rounds to the nearest step counted from the start; an interval of 0 means no steps. From 0
    // to 1 with interval 0.4, the input 0.4 stays 0.4, while 1.0 rounds up to 1.2 and needs the
    // limit below to return to 1.0.
    if (r.interval > 0.0)
        v = r.start + r.interval * std::floor ((v - r.start) / r.interval + 0.5);

    return juce::jlimit (r.start, r.end, v);
}

void minmax_editor::rebuildPaths()
{
    fullPath.clear();
    activePath.clear();

    if (getWidth() == 0)
        return;

    multilogic::minmax logic;

    // The index is the position in the watched list, which has to match the parameter order of the
    // logic object.
    for (int i = 0; i < 6; ++i)
        logic.setParameter (i, getWatchedValue (i));

    range = logic.range;
    const auto value = logic.value;

    // Written as a negation so that NaN bounds return here too, with both paths left empty. Past
    // this point the start lies below the end, as the limit in snapToLegalValue() requires.
    if (! (range.end > range.start))
        return;

    // Outputs are negated because y grows downwards on screen: if 1 maps to 100 and 0 to 20, the
    // top is -100 and the bottom -20.
    const auto top = (float) -range.convertFrom0to1 (1.0, false);
    const auto bottom = (float) -range.convertFrom0to1 (0.0, false);

    // The four corners draw nothing but give both paths the same bounding box, so the scaling
    // below treats them alike. Without them an active path that ends at 0.5 would be stretched
    // over the whole width.
    for (auto* p : { &fullPath, &activePath })
    {
        p->startNewSubPath (1.0f, top);
        p->startNewSubPath (1.0f, bottom);
        p->startNewSubPath (0.0f, top);
        p->startNewSubPath (0.0f, bottom);
    }

    const auto width = getWidth();
    bool fullStarted = false, activeStarted = false;

    auto add = [] (juce::Path& p, bool& started, float x, float y)
    {
        if (started)
            p.lineTo (x, y);
        else
            p.startNewSubPath (x, y);

        started = true;
    };

    // One point for every third pixel: a width of 256 gives 86 points, the last at 255 / 256. The
    // end at 1.0 is therefore added after the loop.
    for (int k = 0; k < width; k += 3)
    {
        const auto p = (float) k / (float) width;
        const auto snapped = (float) snapToLegalValue (range, range.convertFrom0to1 (p, false));

        add (fullPath, fullStarted, p, -snapped);

        // The strict comparison leaves the active path without a line at value 0; at 0.5 and width
        // 256 it takes the 43 points up to 126 / 256.
        if (value > (double) p)
            add (activePath, activeStarted, p, -snapped);
    }

    add (fullPath, fullStarted, 1.0f, top);

    // The loop stops short of 1.0, so only a full value earns the last point of the active path.
    if (value == 1.0)
        add (activePath, activeStarted, 1.0f, top);

    const auto inner = graphArea.reduced (juce::jmin (10.0f, graphArea.getWidth() * 0.5f), juce::jmin (10.0f, graphArea.getHeight() * 0.5f));

    if (inner.getWidth() > 0.0f && inner.getHeight() > 0.0f)
    {
        fullPath.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
        activePath.scaleToFit (inner.getX(), inner.getY(), inner.getWidth(), inner.getHeight(), false);
    }

    repaint();
}

void minmax_editor::paint (juce::Graphics& g)
{
    drawDarkBackground (g, graphArea, false);
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    orvo::ValueToTextConverter converter;

    if (nodeSource != nullptr)
    {
        const auto parameters = nodeSource->getValueTree().getChildWithName (PropertyIds::Parameters);
        // The converter of the minimum serves both bounds; applyPreset() writes the same one to
        // minimum and maximum. When it is not active the bounds appear as plain numbers.
        converter = orvo::ValueToTextConverter::createForMode (parameters.getChild (1)[PropertyIds::TextToValueConverter].toString());
    }

    const auto text = converter.active ? converter (range.start) : juce::String (range.start);
    const auto text2 = converter.active ? converter (range.end) : juce::String (range.end);

    g.setColour (juce::Colours::white);
    g.drawText ("[" + text + " - " + text2 + "]", graphArea.reduced (10.0f),
                range.skew < 1.0 ? juce::Justification::centredTop : juce::Justification::centredBottom, true);

    juce::Path dashed;
    const float lengths[] = { 4.0f, 4.0f };
    // The dashes come back as outlines 2 pixels wide, which is why they are filled below and not
    // stroked.
    juce::PathStrokeType (2.0f).createDashedStroke (dashed, fullPath, lengths, 2);

    g.setColour (getControlColour());
    g.fillPath (dashed);
    g.strokePath (activePath, juce::PathStrokeType (4.0f));
}

void minmax_editor::applyPreset (const RangePreset& preset)
{
    if (nodeSource == nullptr)
        return;

    auto parameters = nodeSource->getValueTree().getChildWithName (PropertyIds::Parameters);
    auto* um = nodeSource->getUndoManager();
    const auto& r = preset.range;

    // A ValueTree is a handle to shared data, so setting properties on these locals changes the
    // node's own tree. The parameters are found by position, not by name, so this method depends
    // on their order.
    auto value = parameters.getChild (0), minimum = parameters.getChild (1), maximum = parameters.getChild (2);

    ParameterRange::storeToValueTree (minimum, r, um);
    ParameterRange::storeToValueTree (maximum, r, um);

    value.setProperty (PropertyIds::TextToValueConverter, "NormalizedPercentage", um);
    minimum.setProperty (PropertyIds::TextToValueConverter, preset.converterName, um);
    maximum.setProperty (PropertyIds::TextToValueConverter, preset.converterName, um);

    minimum.setProperty (PropertyIds::Value, r.inverted ? r.end : r.start, um);
    maximum.setProperty (PropertyIds::Value, r.inverted ? r.start : r.end, um);
    parameters.getChild (3).setProperty (PropertyIds::Value, r.skew, um);
    parameters.getChild (4).setProperty (PropertyIds::Value, r.interval, um);
    parameters.getChild (5).setProperty (PropertyIds::Value, r.inverted ? 1.0 : 0.0, um);

    rebuildPaths();
}

} // namespace lattix::control
