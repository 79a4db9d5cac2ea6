// The stored parameter tables of the library's node types: networks refer to a parameter by its
// index, so every row (index, name, range, step, skew, default, converter and value names) is
// checked as a node of a network shows it, in the mono and, where there is one, the polyphonic form.
#include "engine/foundation/tempo/TempoSyncer.h"
#include "lattix/core/NodeCatalogue.h"
#include "lattix/core/Parameter.h"
#include "lattix/nodes/NodeLibrary.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using nettest::makeNetwork;
using nettest::makeNode;

/** One row of a table: centre 0 means linear; names is a ";"-list, "tempo" the 19 tempo names. */
struct Row
{
    // Compared letter by letter with the parameter's id, so spelling and spaces count: "Freq
    // Ratio" and "FreqRatio" are different names.
    const char* name;
    // The centre is given in the parameter's own units and turned into a skew by skewFor. Start,
    // end and step are ignored when the row has names, but the default is checked in any case;
    // with names it is the position of the chosen name, counted from 0.
    double start, end, step, centre, defaultValue;
    // Empty stands for a parameter without a converter, which the tree may store as "Undefined".
    const char* converter;
    // Like the other strings of a row, this is a borrowed pointer: text built at run time has to
    // outlive the table.
    const char* names;
};

/** The forms a table is checked in: where the mono and the polyphonic table differ, each has its own. */
enum class Forms { both, monoOnly, polyOnly };

struct Table
{
    // Serves both as the key into the node catalogue and as the type of the node that is built.
    const char* path;
    // The position of a row is the parameter index it is checked against, so rows must not be
    // sorted or have one inserted in the middle unless the node itself changes.
    std::vector<Row> rows;
    // A path whose two forms differ is listed twice, once as monoOnly and once as polyOnly, as the
    // delay nodes are.
    Forms forms = Forms::both;
};

// Used in both the converter and the names column; in the names column it means that the row's own
// range applies.
constexpr const char* none = "";
const char* const offOn = "Off;On";

juce::StringArray namesOf (const Row& r)
{
    // The tempo names come from TempoSyncer, so the rows follow its list instead of repeating it.
    // An empty string falls through to the token split and gives an empty array.
    if (juce::String (r.names) == "tempo")
        return orvo::TempoSyncer::getTempoNames();

    return juce::StringArray::fromTokens (r.names, ";", "");
}

/** The skew that puts the centre at the middle of the travel, stored as float. */
double skewFor (const Row& r)
{
    // A centre of exactly 0 can't be asked for in a skewed range, because it is read as linear
    // here. For a symmetric range such as -1 to 1 the two mean the same.
    if (r.centre == 0.0)
        return 1.0;

    // Solves proportion ^ skew = 0.5 for the centre's proportion of the range. For 0 to 1000 with
    // centre 100 the proportion is 0.1 and the skew about 0.301; for -100 to 0 with centre -12 it
    // is 0.88 and about 5.42. The centre has to lie strictly between start and end, or the
    // logarithm breaks down. The cast to float repeats the rounding of the stored number.
    return (double) (float) (std::log (0.5) / std::log ((r.centre - r.start) / (r.end - r.start)));
}

// Builds a one-node network for each form the table covers and compares every parameter with its
// row. A failed ASSERT returns from this function only, so the calling loop still goes on to the
// next table, while a failed EXPECT lets the remaining rows be checked too.
void checkTable (const Table& t)
{
    // Adds the path to each failure message from here on; the traces for the form and the row name
    // nest inside it.
    SCOPED_TRACE (t.path);
    const auto* entry = lattix::NodeCatalogue::find (t.path);
    ASSERT_NE (entry, nullptr);

    for (const bool poly : { false, true })
    {
        // A type the catalogue lists as mono has no polyphonic table, so its second pass is left
        // out.
        if (poly && entry->voices == lattix::NodeCatalogue::Voices::mono)
            continue;

        // Drops the pass that the table doesn't describe. For a delay node the monoOnly table is
        // compared in the first pass and the polyOnly one in the second.
        if ((poly && t.forms == Forms::monoOnly) || (! poly && t.forms == Forms::polyOnly))
            continue;

        SCOPED_TRACE (poly ? "poly" : "mono");
        // Every pass gets a new holder, so the mono and the polyphonic network never mix. The
        // network and node pointers below are used only while this holder is in scope.
        nettest::TestNetworkHolder holder (poly);
        // The node under test sits as "n" in a chain that carries the network's name, and is
        // fetched again by that id.
        auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode (t.path, "n") })));
        ASSERT_NE (network, nullptr);

        // a type that no factory offers yet is checked once it is built
        if (! network->getAllModuleIds().contains (t.path))
            return;

        auto* node = network->findNodeById ("n");
        ASSERT_NE (node, nullptr);
        // Has to stop the check when it fails: with a parameter too few or too many, the rows and
        // indexes would no longer belong together, and each later message would mislead.
        ASSERT_EQ (node->getNumParameters(), (int) t.rows.size());

        for (int i = 0; i < (int) t.rows.size(); ++i)
        {
            const auto& r = t.rows[(size_t) i];
            SCOPED_TRACE (r.name);
            auto* p = node->getParameterFromIndex (i);
            ASSERT_NE (p, nullptr);
            const auto tree = p->getTreeData();
            const auto names = namesOf (r);

            EXPECT_EQ (p->getId(), juce::String (r.name)) << "index " << i;
            // The whole list is compared, so the number and the order of the names count as well
            // as their text.
            EXPECT_EQ (p->valueNames, names);

            // names replace the range with one step per name
            const auto end = names.isEmpty() ? r.end : (double) (names.size() - 1);
            // Two names give a range of 0 to 1, the 19 tempo names 0 to 18 and the 132 controller
            // names 0 to 131. The numbers in such a row only document this.
            const auto start = names.isEmpty() ? r.start : 0.0;
            const auto step = names.isEmpty() ? r.step : 1.0;

            EXPECT_NEAR ((double) tree["MinValue"], start, 1e-6);
            EXPECT_NEAR ((double) tree["MaxValue"], end, 1e-6);
            EXPECT_NEAR ((double) tree["StepSize"], step, 1e-6);
            // Names don't affect the skew: it comes from the row's own centre and range, and rows
            // with names have centre 0 and so expect 1.
            EXPECT_NEAR ((double) tree["SkewFactor"], skewFor (r), 1e-5);
            EXPECT_NEAR ((double) tree["DefaultValue"], r.defaultValue, 1e-6);

            auto converter = tree["TextToValueConverter"].toString();

            // "Undefined" and an empty text both mean no converter, so they are brought to one
            // form before the comparison.
            if (converter == "Undefined")
                converter = {};

            EXPECT_EQ (converter, juce::String (r.converter));
        }
    }
}
} // namespace

TEST (ParameterTables, EnvelopeModulationAndClockNodes)
{
    // Needed before any table is checked, because checkTable returns without comparing rows when
    // the network doesn't offer the type. Each test does it for itself, so a single test can be
    // run alone.
    lattix::NodeLibrary::registerFactories();

    // The four time parameters share the range 0 to 10000, the step 0.1 and the centre 300, which
    // gives a skew of about 0.198; only name and default differ.
    const auto ahdsrTime = [] (const char* name, double defaultValue) { return Row { name, 0, 10000, 0.1, 300, defaultValue, "Time", none }; };

    const Table tables[] = {
        { "envelope.ahdsr", {
            ahdsrTime ("Attack", 10),
            { "AttackLevel", 0, 1, 0, 0, 1, "NormalizedPercentage", none },
            ahdsrTime ("Hold", 20),
            ahdsrTime ("Decay", 300),
            { "Sustain", 0, 1, 0, 0, 0.5, "NormalizedPercentage", none },
            ahdsrTime ("Release", 20),
            { "AttackCurve", 0, 1, 0, 0, 0.5, "NormalizedPercentage", none },
            { "Retrigger", 0, 1, 1, 0, 0, none, offOn },
            { "Gate", 0, 1, 1, 0, 0, none, offOn } } },
        { "envelope.simple_ar", {
            { "Attack", 0, 1000, 0.1, 100, 10, "Time", none },
            { "Release", 0, 1000, 0.1, 100, 10, "Time", none },
            { "Gate", 0, 1, 1, 0, 0, none, offOn },
            { "AttackCurve", 0, 1, 0, 0, 0, "NormalizedPercentage", none } } },
        { "envelope.silent_killer", {
            { "Threshold", -120, -60, 1, 0, -100, "Decibel", none },
            { "Active", 0, 1, 1, 0, 1, none, offOn } } },
        { "envelope.voice_manager", { { "Kill Voice", 0, 1, 1, 0, 1, none, none } } },
        { "dynamics.envelope_follower", {
            { "Attack", 0, 1000, 0.1, 50, 20, "Time", none },
            { "Release", 0, 1000, 0.1, 50, 20, "Time", none },
            { "ProcessSignal", 0, 1, 1, 0, 0, none, offOn } } },
        { "core.ramp", {
            { "PeriodTime", 0.1, 1000, 0.1, 0, 100, "Time", none },
            { "LoopStart", 0, 1, 0, 0, 0, "NormalizedPercentage", none },
            { "Gate", 0, 1, 1, 0, 1, none, offOn } } },
        { "core.clock_ramp", {
            { "Tempo", 0, 18, 1, 0, 5, none, "tempo" },
            { "Multiplier", 1, 16, 1, 0, 1, none, none },
            { "AddToSignal", 0, 1, 1, 0, 0, none, "No;Yes" },
            { "UpdateMode", 0, 1, 1, 0, 1, none, "Continuous;Synced" },
            { "Inactive", 0, 2, 1, 0, 0, none, "Current;Zero;One" } } },
        { "core.global_mod", {
            { "Index", 0, 16, 1, 0, 0, none, none },
            { "Value", 0, 1, 0, 0, 1, none, none },
            { "ProcessSignal", 0, 1, 1, 0, 0, none, "Disabled;Enabled" },
            { "Mode", 0, 2, 1, 0, 0, none, "Gain;Unipolar;Bipolar" },
            { "Intensity", -1, 1, 0, 0, 1, none, none } } },
        { "core.matrix_mod", {
            { "SourceIndex", -1, 64, 1, 0, -1, none, none },
            { "Intensity", -1, 1, 0, 0, 0, none, none },
            { "Mode", 0, 2, 1, 0, 0, none, "Scale;Unipolar;Bipolar" },
            { "Inverted", 0, 1, 1, 0, 0, none, "Normal;Inverted" },
            { "AuxIndex", -1, 64, 1, 0, -1, none, none },
            { "AuxIntensity", 0, 1, 0, 0, 0, none, none },
            { "ZeroPosition", 0, 1, 1, 0, 0, none, "Left;Center" } } },
        { "core.smoother", {
            { "SmoothingTime", 0, 2000, 0.1, 100, 100, "Time", none },
            { "DefaultValue", 0, 1, 0, 0, 0, "NormalizedPercentage", none } } },
        { "control.tempo_sync", {
            { "Tempo", 0, 18, 1, 0, 0, none, "tempo" },
            { "Multiplier", 1, 16, 1, 0, 1, none, none },
            { "Enabled", 0, 1, 1, 0, 0, none, offOn },
            { "UnsyncedTime", 0, 1000, 0.1, 0, 200, "Time", none } } },
        { "control.ppq", {
            { "Tempo", 0, 18, 1, 0, 5, none, "tempo" },
            { "Multiplier", 1, 16, 1, 0, 1, none, none } } },
        { "control.timer", {
            { "Active", 0, 1, 1, 0, 1, none, offOn },
            { "Interval", 0, 2000, 0.1, 0, 500, "Time", none } } },
    };

    // One call per table keeps a fatal failure in one node type from hiding the results of the
    // others.
    for (const auto& t : tables)
        checkTable (t);
}

TEST (ParameterTables, SignalPlayerAndEffectNodes)
{
    lattix::NodeLibrary::registerFactories();

    // Builds the table for one form of a delay node, as the two forms differ in range: 0 to 1000
    // with centre 100 in mono, 0 to 30 and linear in the polyphonic form. Each path therefore
    // appears twice in the list below.
    const auto delay = [] (const char* path, Forms forms)
    {
        const auto mono = forms == Forms::monoOnly;
        const double end = mono ? 1000 : 30, centre = mono ? 100 : 0;
        // The default of Limit is the top of the range, so it changes with the form, while
        // DelayTime starts at 0 in both.
        return Table { path, { { "Limit", 0, end, 0, centre, end, "Time", none },
                               { "DelayTime", 0, end, 0, centre, 0, "Time", none } }, forms };
    };

    // Shared by the plain and the FM phasor, whose parameters have to stay the same in number,
    // order and defaults.
    const std::vector<Row> phasor {
        { "Gate", 0, 1, 1, 0, 1, none, offOn },
        { "Frequency", 20, 20000, 0.1, 1000, 220, "Frequency", none },
        { "Freq Ratio", 1, 16, 1, 0, 1, none, none },
        { "Phase", 0, 1, 0, 0, 0, "NormalizedPercentage", none } };

    const Table tables[] = {
        { "core.gain", {
            { "Gain", -100, 0, 0.1, -12, 0, "Decibel", none },
            { "Smoothing", 0, 1000, 0.1, 100, 20, "Time", none },
            { "ResetValue", -100, 0, 0.1, -12, 0, "Decibel", none } } },
        { "core.oscillator", {
            { "Mode", 0, 4, 1, 0, 0, none, "Sine;Saw;Triangle;Square;Noise" },
            { "Frequency", 20, 20000, 0.1, 1000, 220, "Frequency", none },
            { "Freq Ratio", 1, 16, 1, 0, 1, none, none },
            { "Gate", 0, 1, 1, 0, 1, none, offOn },
            { "Phase", 0, 1, 0, 0, 0, "NormalizedPercentage", none },
            { "Gain", 0, 1, 0, 0, 1, none, none } } },
        { "core.phasor", phasor },
        { "core.phasor_fm", phasor },
        { "core.file_player", {
            { "PlaybackMode", 0, 2, 1, 0, 0, none, "Static;Signal in;MIDI" },
            { "Gate", 0, 1, 1, 0, 1, none, offOn },
            { "RootFrequency", 20, 2000, 0, 0, 440, "Frequency", none },
            { "FreqRatio", 0, 2, 0.01, 0, 1, none, none } } },
        { "core.stretch_player", {
            { "Gate", 0, 1, 1, 0, 1, none, offOn },
            { "TimeRatio", 0.5, 2, 0, 1, 1, none, none },
            { "Pitch", -12, 12, 0, 0, 0, none, none },
            { "Enable", 0, 1, 1, 0, 1, none, offOn },
            { "ClockSync", 0, 1, 1, 0, 0, none, offOn } } },
        { "core.granulator", {
            { "Position", 0, 1, 0, 0, 0, none, none },
            { "Pitch", 0.5, 2, 0, 1, 1, none, none },
            { "GrainSize", 20, 800, 0, 0, 80, "Time", none },
            { "Density", 0, 1, 0, 0, 0, none, none },
            { "Spread", 0, 1, 0, 0, 0, none, none },
            { "Detune", 0, 1, 0, 0, 0, none, none } } },
        { "core.recorder", {
            { "State", 0, 1, 1, 0, 0, none, offOn },
            { "RecordingLength", 0, 2000, 0.1, 0, 0, "Time", none } } },
        { "fx.bitcrush", {
            { "BitDepth", 4, 16, 0.1, 0, 16, none, none },
            { "Mode", 0, 1, 1, 0, 0, none, "DC;Bipolar" } } },
        { "fx.haas", { { "Position", -1, 1, 0.1, 0, 0, none, none } } },
        { "fx.phase_delay", { { "Frequency", 20, 20000, 0.1, 1000, 400, "Frequency", none } } },
        { "fx.pitch_shift", { { "FreqRatio", 0.25, 4, 0, 1, 1, none, none } } },
        delay ("jdsp.jdelay", Forms::monoOnly), delay ("jdsp.jdelay", Forms::polyOnly),
        delay ("jdsp.jdelay_cubic", Forms::monoOnly), delay ("jdsp.jdelay_cubic", Forms::polyOnly),
        delay ("jdsp.jdelay_thiran", Forms::monoOnly), delay ("jdsp.jdelay_thiran", Forms::polyOnly),
        { "jdsp.jpanner", {
            { "Pan", -1, 1, 0, 0, 0, none, none },
            { "Rule", 0, 6, 1, 0, 1, none, "Linear;Balanced;Sine3dB;Sine4.5dB;Sine6dB;Sqrt3dB;Sqrt4p5dB" } } },
    };

    for (const auto& t : tables)
        checkTable (t);
}

TEST (ParameterTables, ControlRoutingAndMathNodes)
{
    lattix::NodeLibrary::registerFactories();

    juce::StringArray controllers;

    // Fills every position first, so that the replacements below find an entry at their index;
    // setting an index past the end would append instead and shift the list.
    for (int i = 0; i < 132; ++i)
        controllers.add ("CC " + juce::String (i));

    // Nine numbers get a name of their own, among them 128 to 131, which lie beyond the 128
    // controllers of MIDI. The others keep "CC" and their number.
    for (auto [index, name] : { std::pair { 1, "Modwheel" }, { 2, "Breath Control" }, { 7, "Volume" }, { 11, "Expression" },
                                { 64, "Sustain" }, { 128, "Pitchbend" }, { 129, "Aftertouch" }, { 130, "Stroke" }, { 131, "Release" } })
        controllers.set (index, name);

    // Held in a variable of its own because the midi_cc row stores only a pointer to its
    // characters; a temporary would be gone before the table is checked.
    const auto controllerNames = controllers.joinIntoString (";");

    const std::vector<Row> smoothed {
        { "Value", 0, 1, 0, 0, 0, none, none },
        { "SmoothingTime", 0.1, 1000, 0.1, 0, 100, "Time", none },
        { "Enabled", 0, 1, 1, 0, 1, none, offOn } };

    // A vector and not an array, as the writer tables are appended below.
    std::vector<Table> tables {
        { "control.branch_cable", {
            { "Index", 0, 7, 1, 0, 0, none, none },
            { "Value", 0, 1, 0, 0, 0, none, none } } },
        { "control.clone_cable", {
            { "NumClones", 1, 16, 1, 0, 1, none, none },
            { "Value", 0, 1, 0, 0, 0, none, none },
            { "Gamma", 0, 1, 0, 0, 0, none, none } } },
        { "control.clone_forward", {
            { "NumClones", 1, 16, 1, 0, 1, none, none },
            { "Value", 0, 1, 0, 0, 0, none, none } } },
        { "control.clone_pack", {
            { "NumClones", 1, 16, 1, 0, 1, none, none },
            { "Value", 0, 1, 0, 0, 1, none, none } } },
        { "control.input_toggle", {
            { "Input", 0, 1, 1, 0, 0, none, "Input 1;Input 2" },
            { "Value1", 0, 1, 0, 0, 0, none, none },
            { "Value2", 0, 1, 0, 0, 0, none, none } } },
        { "control.midi_cc", {
            { "CCNumber", 0, 131, 1, 0, 1, none, controllerNames.toRawUTF8() },
            { "EnableMPE", 0, 1, 1, 0, 0, none, "On;Off" },
            { "DefaultValue", 0, 1, 0, 0, 0, none, none } } },
        { "control.smoothed_parameter", smoothed },
        { "control.smoothed_parameter_unscaled", smoothed },
        { "control.xy", {
            { "X", 0, 1, 0, 0, 0, none, none },
            { "Y", -1, 1, 0, 0, 0, none, none } } },
        { "routing.event_data_reader", {
            { "SlotIndex", 0, 16, 1, 0, 0, none, none },
            { "Static", 0, 1, 1, 0, 0, none, offOn } } },
        { "routing.event_data_writer", {
            { "SlotIndex", 0, 16, 1, 0, 0, none, none },
            { "Value", 0, 1, 0, 0, 0, none, none } } },
        { "routing.selector", {
            { "ChannelIndex", 0, 16, 1, 0, 0, none, none },
            { "NumChannels", 1, 16, 1, 0, 1, none, none },
            { "SelectOutput", 0, 1, 1, 0, 0, none, "Disabled;Enabled" },
            { "ClearOtherChannels", 0, 1, 1, 0, 1, none, "Disabled;Enabled" } } },
        { "routing.local_cable", { { "Value", 0, 1, 0, 0, 0, none, none } } },
        { "routing.local_cable_unscaled", { { "Value", 0, 1, 0, 0, 0, none, none } } },
        { "math.map", {
            { "InputStart", 0, 1, 0, 0, 0, none, none },
            { "InputEnd", 0, 1, 0, 0, 1, none, none },
            { "OutputStart", 0, 1, 0, 0, 0, none, none },
            { "OutputEnd", 0, 1, 0, 0, 1, none, none } } },
    };

    // the slider-pack writers: "Value1" to "ValueN"
    std::vector<std::string> writerPaths, writerNames;

    // All strings are stored before the first pointer to one is taken. A growing vector moves its
    // strings, and short ones keep their characters inside the string object, so taking c_str() in
    // this loop would leave dangling pointers.
    for (int n = 2; n <= 8; ++n)
    {
        writerPaths.push_back ("control.pack" + std::to_string (n) + "_writer");

        // The names start again at "Value1" for every n, which makes 2 + 3 + ... + 8 = 35 entries
        // in one flat list.
        for (int i = 0; i < n; ++i)
            writerNames.push_back ("Value" + std::to_string (i + 1));
    }

    // Here first is the offset of a writer's names in the flat list: 0 for n = 2, 2 for n = 3, 5
    // for n = 4. The step adds the old n before n grows; the other order would skip a name each
    // time.
    for (int n = 2, first = 0; n <= 8; first += n, ++n)
    {
        // The paths start at n = 2, so the path for n is at position n - 2.
        Table t { writerPaths[(size_t) (n - 2)].c_str(), {} };

        for (int i = 0; i < n; ++i)
            t.rows.push_back ({ writerNames[(size_t) (first + i)].c_str(), 0, 1, 0, 0, 0, none, none });

        // Copying the table copies pointers, not text, so writerPaths and writerNames must not
        // change from here until the checks are done.
        tables.push_back (t);
    }

    for (const auto& t : tables)
        checkTable (t);
}

TEST (ParameterTables, DynamicsNodes)
{
    lattix::NodeLibrary::registerFactories();

    // the gate and the limiter list "Ratio" too (it changes nothing there)
    const std::vector<Row> rows = {
        { "Threshhold", -100, 0, 0.1, -12, 0, "Decibel", none },
        { "Attack", 0, 250, 0.1, 50, 50, "Time", none },
        { "Release", 0, 250, 0.1, 50, 50, "Time", none },
        { "Ratio", 1, 32, 0.1, 4, 1, none, none },
        { "Sidechain", 0, 2, 1, 0, 0, none, "Disabled;Original;Sidechain" } };

    // The three types share one set of rows, so a change to one of them alone needs a table of its
    // own.
    for (auto path : { "dynamics.comp", "dynamics.gate", "dynamics.limiter" })
        checkTable ({ path, rows });
}
