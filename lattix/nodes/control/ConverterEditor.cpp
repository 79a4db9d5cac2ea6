/*
 * Shows the current conversion as text and writes a fitting input range into the node when another
 * mode is picked. The mode index found from the combo box text drives everything: it selects the
 * units, the range row and the formula. The timer polls the watched input and repaints on a
 * change, and paint builds the text anew from the input, the mode and the node's sample rate.
 * Without a node the editor still draws, with a rate of 0.
 */
#include "lattix/nodes/control/ConverterEditor.h"

#include "lattix/core/PropertyIds.h"

#include <cmath>
#include <cstdio>

namespace lattix::control
{

namespace
{
    struct Units
    {
        const char* input;
        const char* output;
    };

    // The table follows the order of the Mode enum. An index outside it, such as the -1 of an
    // unknown text, gives empty units, in line with convert passing the value through.
    Units getUnits (int mode) noexcept
    {
        static const Units units[] = { { "ms", "Hz" }, { "Hz", "ms" }, { "Hz", "smp" }, { "ms", " smp" }, { "smp", "ms" },
                                       { "ms", "BPM" }, { "", "st" }, { "st", "" }, { "", "ct" }, { "ct", "" },
                                       { "", "Hz" }, { "Hz", "" }, { "", "dB" }, { "dB", "" } };

        return juce::isPositiveAndBelow (mode, (int) std::size (units)) ? units[mode] : Units { "", "" };
    }
}

converter_editor::converter_editor (orvo::PooledUIUpdater* updater)
    : SimpleTimer (updater)
{
    // Index 0 is the node's first parameter, the same one whose range comboBoxChanged rewrites.
    setWatchedParameters ({ 0 });
    layoutKind = columnLayoutKind;
    modeSelector.addListener (this);
    addAndMakeVisible (modeSelector);
    setSize (defaultWidth, defaultHeight);
}

converter_editor::~converter_editor()
{
    stop();
    modeSelector.removeListener (this);
}

void converter_editor::initialise (ParameterSourceObject* n)
{
    node = n;

    if (node != nullptr)
        modeSelector.initModes (conversion_logic::dynamic::getModes(), node);
}

void converter_editor::timerCallback()
{
    if (pollParameters())
        repaint();
}

// Leaves r untouched when it returns false, so the caller must check the result before using the
// range.
bool converter_editor::getRangeForMode (int mode, ParameterRange& r)
{
    struct Row { double start, end, interval, centre; };

    // One row for each mode in enum order. A centre of 0 stands for no skew, so a row cannot ask
    // for a skew around 0.
    static const Row rows[] = { { 0, 1000, 1, 0 }, { 20, 20000, 0.1, 1000 }, { 20, 20000, 0.1, 1000 }, { 0, 1000, 1, 0 },
                                { 0, 44100, 1, 0 }, { 0, 2000, 1, 0 }, { 0.5, 2, 0, 1 }, { -12, 12, 1, 0 },
                                { 0.5, 2, 0, 1 }, { -100, 100, 0, 0 },
                                // the conversion reads a normalised input: one step per note
                                { 0, 1, 1.0 / 127.0, 0 },
                                { 0, 20000, 0, 0 }, { 0, 1, 0, 0 }, { -100, 0, 0.1, -12 } };

    if (! juce::isPositiveAndBelow (mode, (int) std::size (rows)))
        return false;

    const auto& row = rows[mode];
    r = ParameterRange (row.start, row.end, row.interval, 1.0);

    // the rows with a centre are skewed to put it in the middle
    if (row.centre != 0.0)
    {
        r.symmetricSkew = false;
        // Solves proportion ^ skew = 0.5 for the centre. For 20 to 20000 with centre 1000 the
        // proportion is 980 / 19980, about 0.049, and the skew about 0.23.
        r.skew = std::log (0.5) / std::log ((row.centre - row.start) / (row.end - row.start));
    }

    r.inverted = false;
    r.checkIfIdentity();
    return true;
}

void converter_editor::comboBoxChanged (juce::ComboBox*)
{
    ParameterRange r;

    if (node != nullptr && getRangeForMode (getModeIndex(), r))
    {
        // A missing Parameters child yields an invalid tree, and so does its child 0, so the one
        // isValid check below covers both cases.
        auto input = node->getValueTree().getChildWithName (PropertyIds::Parameters).getChild (0);

        if (input.isValid())
            ParameterRange::storeToValueTree (input, r, node->getUndoManager());
    }

    // Needed without a node or a range too, since the units and the result depend on the mode
    // alone.
    repaint();
}

void converter_editor::resized()
{
    auto b = getLocalBounds();
    modeSelector.setBounds (b.removeFromTop (juce::jmin (b.getHeight(), 24)));
    textArea = b.toFloat();
}

juce::String converter_editor::formatNumber (double v)
{
    juce::String s;

    // a whole number too large for an int is written like a fraction, not cut to the int range
    if (std::fmod (v, 1.0) != 0.0 || std::isnan (v) || std::abs (v) >= 2147483648.0)
    {
        char buffer[64];
        // Six significant digits: 1234.567 becomes "1234.57". Rounding can also remove the point,
        // as 99999.99999 becomes "100000"; the return below then saves its zeros from the
        // stripping loop.
        std::snprintf (buffer, sizeof (buffer), "%g", v);
        s = buffer;

        // an exponent's zeros are digits, not padding
        if (s.containsAnyOf ("eE") || ! s.containsChar ('.'))
            return s;
    }
    else
    {
        // The added point stops the stripping loop, so 500 turns into "500.0" and then "500."
        // without losing its own zeros.
        s = juce::String ((int) v) + ".0";
    }

    while (s.endsWithChar ('0'))
        s = s.dropLastCharacters (1);

    return s;
}

juce::String converter_editor::getText (int mode, double x, double sampleRate)
{
    const auto units = getUnits (mode);
    // Uses the node's own formula, so the text agrees with what the node sends for the same input,
    // mode and rate.
    const auto y = conversion_logic::dynamic::convert (mode, x, sampleRate);
    return formatNumber (x) + units.input + " -> " + formatNumber (y) + units.output;
}

void converter_editor::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.setFont (juce::Font (14.0f, juce::Font::bold));

    const auto sampleRate = node != nullptr ? node->getCurrentSpecs().sampleRate : 0.0;
    const auto text = getText (getModeIndex(), getWatchedValue (0), sampleRate);
    g.drawText (text, textArea, juce::Justification::centred, true);
}

} // namespace lattix::control
