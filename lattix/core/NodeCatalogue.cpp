/*
 * Holds a fixed table of node types and answers lookups on it. The table is built once, on the
 * first request, and then shared read-only by the whole process. Path lookup and the per-factory
 * listing both scan it from the top, so the row order decides the order of the results and which
 * row wins if two share a path. The list of factory ids is written out separately and has to be
 * kept in step with the table by hand.
 */
#include "lattix/core/NodeCatalogue.h"

namespace lattix
{

namespace
{
using V = NodeCatalogue::Voices;
using C = NodeCatalogue::NodeClass;
using D = NodeCatalogue::DataSlot;

// Short names for the voice column of the table. Entry::hasPolyEntry() is true for everything
// except `mono`, so `notPoly` rows count as having a poly entry even though that form fails to
// prepare. A caller that wants to know whether a type runs in a polyphonic network therefore has
// to look at `voices` itself: fx.reverb returns true from hasPolyEntry() but is polyNotAvailable,
// while math.fill1 returns false and can still be built there.
constexpr V mono = V::mono, both = V::monoAndPoly, notPoly = V::polyNotAvailable, one = V::oneClass;
// The wrapper class cannot be worked out from the factory name, so it is given in each row. Most
// of the control rows are `cable`, but control.midi, control.timer and control.ppq are `mod`, and
// routing.local_cable is a `cable` outside the control factory. `own` marks the rows whose type
// comes with its own creator, such as math.neural and analyse.specs.
constexpr C interp = C::interpreted, mod = C::modulation, cable = C::cable, own = C::ownCreator;
// A row names exactly one slot kind, with `none` for a type that carries no complex data. The slot
// is independent of the other columns and of the factory: filters.convolution takes `file` while
// the other filters rows take `filter`, and core.table and math.table both take `table` although
// one is `mod` and the other `interp`.
constexpr D none = D::none, table = D::table, pack = D::sliderPack, file = D::audioFile, filter = D::filter, display = D::displayBuffer;

// Shared by the seven rows pack2_writer to pack8_writer, so an edit here changes the description
// of all of them. An Entry stores only the pointer, which stays valid because a string literal
// lives as long as the program.
const char* const packWriterText = "Writes the values from the parameter sliders into a slider pack";
// Used by every filters row except convolution, which has a text of its own. To describe one
// filter more precisely, put a literal in its row; changing this text alters the other eight as
// well.
const char* const filterText = "A filter node";

// Builds the whole table by value. Only getEntries() calls it, and only once; a second call would
// create a separate vector whose entries have other addresses than those find() hands out.
std::vector<NodeCatalogue::Entry> makeEntries()
{
    // Each row fills an Entry in the order its fields are declared: factory, node, voices, class,
    // slot, description. Because the three middle columns are distinct scoped enums, swapping two
    // of them does not compile, but swapping two of the strings does and would go unnoticed. Row
    // order carries meaning, since the factories register their types in this order, so insert a
    // new row where its registration belongs. Example: the stretch_player row gives the path
    // "core.stretch_player", is in both voice lists through `one`, and carries an audio file slot.
    return {
        // core
        { "core", "fix_delay", mono, interp, none, "a non-interpolating delay line" },
        { "core", "fm", mono, interp, none, "A FM oscillator that uses the signal input as FM source" },
        { "core", "table", mono, mod, table, "a (symmetrical) lookup table based waveshaper" },
        { "core", "file_player", both, interp, file, "A simple file player with multiple playback modes" },
        { "core", "stretch_player", one, interp, file, "A buffer player with timestretching" },
        { "core", "recorder", mono, interp, file, "Record the signal input into a audio file slot" },
        { "core", "gain", both, interp, none, "A gain module with decibel range and parameter smoothing" },
        { "core", "smoother", both, interp, none, "Smoothes the input signal using a low pass filter" },
        { "core", "faust", mono, interp, none, "" },
        { "core", "global_mod", both, mod, display, "" },
        { "core", "pitch_mod", both, mod, display, "Picks up the pitch modulation signal from the parent sound generator" },
        { "core", "extra_mod", both, mod, display, "" },
        { "core", "matrix_mod", both, mod, display, "A modulator that connects to global modulators with the feature set of the modulation matrix" },
        { "core", "peak", mono, mod, display, "create a modulation signal from the (absolute) input magnitude" },
        { "core", "peak_unscaled", mono, mod, display, "create a raw modulation signal from the input" },
        { "core", "ramp", both, mod, display, "Creates a ramp signal that can be used as modulation source" },
        { "core", "clock_ramp", both, mod, display, "Creates a ramp signal that is synced to the ORVO clock" },
        { "core", "mono2stereo", mono, interp, none, "converts a mono signal to a stereo signal (`L->L+R`)" },
        { "core", "oscillator", both, interp, display, "A tone generator with multiple waveforms" },
        { "core", "phasor", both, interp, none, "A oscillator that creates a naive ramp from 0...1" },
        { "core", "phasor_fm", both, interp, none, "A ramp oscillator with FM modulation from the input signal" },
        { "core", "granulator", mono, interp, file, "A granular synthesiser" },

        // math
        { "math", "add", both, interp, none, "Adds a scalar value to the signal" },
        { "math", "fill1", mono, interp, none, "Fills the signal with a constant 1.0" },
        { "math", "tanh", both, interp, none, "Applies the tanh function on the signal." },
        { "math", "fmod", both, interp, none, "Calculates the floating point modulo from the signal." },
        { "math", "mul", both, interp, none, "Multiplies the signal with a scalar value" },
        { "math", "sub", both, interp, none, "Subtracts a scalar value from the signal" },
        { "math", "div", both, interp, none, "Divides the signal by scalar value != 0.0" },
        { "math", "clip", both, interp, none, "Truncates the signal range (on both ends) using the Value as limit" },
        { "math", "clear", mono, interp, none, "Clears the signal (sets it to zero)." },
        { "math", "sin", mono, interp, none, "Applies the sin function on the signal." },
        { "math", "pi", mono, interp, none, "Multiplies the signal with PI (3.13)" },
        { "math", "sig2mod", mono, interp, none, "Converts a -1...1 signal to a 0...1 signal." },
        { "math", "mod2sig", mono, interp, none, "Converts a 0...1 signal to a -1...1 signal." },
        { "math", "rect", mono, interp, none, "Rectifies a normalised signal to 0 or 1" },
        { "math", "mod_inv", mono, interp, none, "Inverts a modulation signal from 0-1 to 1-0" },
        { "math", "inv", mono, interp, none, "Inverts the phase of a signal" },
        { "math", "abs", mono, interp, none, "Calculates the absolute signal (folds negative values)." },
        { "math", "square", both, interp, none, "Multiplies the signal with itself." },
        { "math", "sqrt", both, interp, none, "Applies the sqrt function on the signal." },
        { "math", "pow", both, interp, none, "Calculates the pow function of the signal with the Value as exponent." },
        { "math", "intensity", both, interp, none, "Applies the ORVO intensity formula to the input signal" },
        { "math", "map", mono, interp, none, "A math operator that maps a signal from one range to another" },
        { "math", "table", mono, interp, table, "Processes the signal with the table as LUT function" },
        { "math", "pack", mono, interp, pack, "Processes the signal with the slider pack as LUT function" },
        { "math", "neural", both, own, none, "" },

        // envelope
        { "envelope", "simple_ar", both, mod, display, "A simple attack / release envelope" },
        { "envelope", "ahdsr", both, mod, display, "The AHDSR envelope from ORVO" },
        { "envelope", "flex_ahdsr", both, mod, display, "A more advanced AHDSR with draggable curves & more playback modes" },
        { "envelope", "voice_manager", mono, interp, none, "Sends a voice reset message when `Value < 0.5`" },
        { "envelope", "global_mod_gate", both, mod, none, "Sends a On-Off modulation signal while the global modulator is active." },
        { "envelope", "extra_mod_gate", both, mod, none, "Sends a On-Off modulation signal while the extra modulator is active." },
        { "envelope", "silent_killer", both, interp, none, "Send a voice reset message as soon when silence is detected" },

        // routing
        { "routing", "matrix", mono, interp, none, "A dynamic routing matrix for any arbitrary channel routing" },
        { "routing", "send", both, interp, none, "Send the signal to one or more targets" },
        { "routing", "receive", both, interp, none, "A signal target for a send node with adjustable feedback" },
        { "routing", "ms_encode", mono, interp, none, "A MS encoder (`L-R -> M-S`)" },
        { "routing", "ms_decode", mono, interp, none, "A MS decoder (`M-S -> L-R`)" },
        { "routing", "public_mod", mono, interp, none, "Creates a modulation signal slot in the compiled node / nested network" },
        { "routing", "selector", both, interp, none, "A dynamic router of the first channel (pair)" },
        { "routing", "global_send", mono, own, none, "" },
        { "routing", "global_receive", both, own, none, "" },
        { "routing", "global_cable", mono, own, none, "" },
        { "routing", "local_cable", mono, cable, none, "" },
        { "routing", "local_cable_unscaled", mono, cable, none, "" },
        { "routing", "event_data_reader", both, mod, none, "reads data that was written to the event ID storage of the global routing manager" },
        { "routing", "event_data_writer", both, interp, none, "writes data to the event ID storage of the global routing manager" },

        // analyse
        { "analyse", "fft", mono, interp, display, "A FFT analyser" },
        { "analyse", "oscilloscope", mono, interp, display, "an oscilloscope with optional MIDI input sync" },
        { "analyse", "goniometer", mono, interp, display, "A goniometer (stereo correlation display)." },
        { "analyse", "specs", one, own, none, "" },

        // fx
        { "fx", "reverb", notPoly, interp, none, "The default JUCE reverb implementation" },
        { "fx", "sampleandhold", both, interp, none, "A sample and hold effect node" },
        { "fx", "bitcrush", both, interp, none, "A bitcrusher effect node" },
        { "fx", "haas", both, interp, none, "A Haas effect (simulate stereo position using delay)" },
        { "fx", "pitch_shift", both, interp, none, "A pitch shifting node using the signalsmith timestretcher" },
        { "fx", "phase_delay", both, interp, none, "A phase delay for comb filtering" },

        // control
        { "control", "bipolar", both, cable, none, "Creates a bipolar mod signal from a 0...1 range" },
        { "control", "blend", both, cable, none, "Blends the two input values based on the Alpha parameter." },
        { "control", "intensity", both, cable, none, "applies the ORVO modulation intensity to the value" },
        { "control", "pma", both, cable, none, "Scales and offsets a modulation signal" },
        { "control", "pma_unscaled", both, cable, none, "multiplies and adds an offset to an unscaled modulation signal" },
        { "control", "minmax", both, cable, none, "Scales the input value to a modifyable range" },
        { "control", "logic_op", both, cable, none, "Combines the (binary) input signals using a logic operator" },
        { "control", "bang", both, cable, none, "send the value when the bang input changes" },
        { "control", "compare", both, cable, none, "compares the input signals and outputs either 1.0 or 0.0" },
        { "control", "change", both, cable, none, "Filters out repetitions of the same value" },
        { "control", "delay_cable", both, cable, none, "Delays the message by a given amount" },
        { "control", "pack_resizer", mono, cable, pack, "Dynamically resizes a slider pack" },
        { "control", "branch_cable", both, cable, none, "Send the incoming value to a single output" },
        { "control", "pack2_writer", mono, cable, pack, packWriterText },
        { "control", "pack3_writer", mono, cable, pack, packWriterText },
        { "control", "pack4_writer", mono, cable, pack, packWriterText },
        { "control", "pack5_writer", mono, cable, pack, packWriterText },
        { "control", "pack6_writer", mono, cable, pack, packWriterText },
        { "control", "pack7_writer", mono, cable, pack, packWriterText },
        { "control", "pack8_writer", mono, cable, pack, packWriterText },
        { "control", "sliderbank", mono, cable, pack, "Scale a value with a slider pack and send it to multiple targets" },
        { "control", "cable_pack", mono, cable, pack, "Uses a slider pack to modify a modulation signal" },
        { "control", "cable_table", mono, cable, table, "Modify a modulation signal using a lookup table" },
        { "control", "normaliser", mono, cable, none, "normalises the input value" },
        { "control", "unscaler", mono, cable, none, "forwards the raw parameter value" },
        { "control", "locked_mod", mono, cable, none, "Adds a scaled modulation dragger to its immediate locked node container parent" },
        { "control", "locked_mod_unscaled", mono, cable, none, "Adds a unscaled modulation dragger to its immediate locked node container parent" },
        { "control", "random", mono, cable, none, "creates a random value" },
        { "control", "input_toggle", both, cable, none, "Switch between two input values as modulation signal" },
        { "control", "converter", mono, cable, none, "converts a control value" },
        { "control", "clone_forward", mono, cable, none, "forwards the unscaled input parameter to all clones" },
        { "control", "clone_cable", mono, cable, none, "Send different values to cloned nodes" },
        { "control", "clone_pack", mono, cable, pack, "control cloned parameters with a slider pack" },
        { "control", "xfader", mono, cable, none, "Apply a crossfade to multiple outputs" },
        { "control", "xy", mono, cable, none, "A XY-Controller for two parameters" },
        { "control", "resetter", mono, cable, none, "Sends an inverted impulse (0,1) to reset gate-like parameters" },
        { "control", "smoothed_parameter", both, mod, none, "Smoothes an incoming modulation signal" },
        { "control", "smoothed_parameter_unscaled", both, mod, none, "Smoothes an incoming modulation signal" },
        { "control", "midi", mono, mod, none, "Create a modulation signal from MIDI input" },
        { "control", "timer", both, mod, none, "Create a periodic modulation signal if active" },
        { "control", "midi_cc", mono, cable, none, "sends a MIDI cc value" },
        { "control", "voice_bang", mono, cable, none, "sends out the current value when a voice is started (note-on is received)" },
        { "control", "file_analyser", mono, cable, file, "Extracts file information (pitch, length, etc) and sends it as modulation signal" },
        { "control", "tempo_sync", both, mod, none, "Sends the tempo duration as modulation signal" },
        { "control", "transport", both, mod, none, "Sends a modulation signal when the transport state changes" },
        { "control", "ppq", both, mod, none, "Sends a modulation signal with the playback position in quarters when the clock starts." },

        // dynamics
        { "dynamics", "gate", notPoly, mod, display, "A gate effect with the ducking amount as modulation signal" },
        { "dynamics", "comp", notPoly, mod, display, "A compressor with the ducking amount as modulation signal" },
        { "dynamics", "limiter", notPoly, mod, display, "A limiter with the ducking amount as modulation signal" },
        { "dynamics", "updown_comp", notPoly, mod, display, "A compressor with adjustable knee, RMS detection and upwards compression" },
        { "dynamics", "envelope_follower", both, mod, display, "" },

        // filters
        { "filters", "one_pole", both, interp, filter, filterText },
        { "filters", "svf", both, interp, filter, filterText },
        { "filters", "svf_eq", both, interp, filter, filterText },
        { "filters", "biquad", both, interp, filter, filterText },
        { "filters", "ladder", both, interp, filter, filterText },
        { "filters", "ring_mod", both, interp, filter, filterText },
        { "filters", "moog", both, interp, filter, filterText },
        { "filters", "allpass", both, interp, filter, filterText },
        { "filters", "linkwitzriley", both, interp, filter, filterText },
        { "filters", "convolution", mono, interp, file, "A convolution reverb node" },

        // jdsp
        { "jdsp", "jchorus", notPoly, interp, none, "" },
        { "jdsp", "jlinkwitzriley", mono, interp, filter, "" },
        { "jdsp", "jdelay", both, interp, none, "A linear interpolating delay line with low computational cost and a low-pass filtering effect." },
        { "jdsp", "jdelay_thiran", both, interp, none, "A delay line using the thiran interpolation. Good performance, flat amplitude response but not suitable for fast modulation" },
        { "jdsp", "jdelay_cubic", both, interp, none, "A delay line using a 3rd order Lagrange interpolator. Flat amplitude response, modulatable but the highest CPU usage" },
        { "jdsp", "jcompressor", notPoly, mod, display, "" },
        { "jdsp", "jpanner", both, interp, none, "" },

        // project: the compiled nodes; only the Faust effects with a 256-voice form run in a poly network
        { "project", "zitaRev", both, interp, none, "" },
        { "project", "wahWah", both, interp, none, "" },
        { "project", "RnboTubeTapeSaturation", notPoly, interp, none, "" },
        { "project", "reverbDattorro", both, interp, none, "" },
        { "project", "pitchShifter48", both, interp, none, "" },
        { "project", "mp3Reverb", both, interp, none, "" },
        { "project", "GritAmp", both, interp, none, "" },
        { "project", "granulator", both, interp, none, "" },
        { "project", "FuzzTone", both, interp, none, "" },
        { "project", "cryBaby", both, interp, none, "" },
        { "project", "CrossStereoDelay", both, interp, none, "" },
        { "project", "Compressor", both, interp, none, "" },
        { "project", "VarnoLushJPVerb", notPoly, interp, none, "" },
        { "project", "VarnoFilter", notPoly, interp, none, "" },
        { "project", "VarnoColorTube", notPoly, interp, none, "" },
        { "project", "VarnoColorDiode", notPoly, interp, none, "" },
        { "project", "AllPassLoopReverb", both, interp, none, "" },
        { "project", "AutoPanner", notPoly, interp, none, "" },
        { "project", "Chorus", notPoly, interp, none, "" },
        { "project", "ColorDiode", notPoly, interp, none, "" },
        { "project", "ColorTube", notPoly, interp, none, "" },
        { "project", "Comp", notPoly, interp, none, "" },
        { "project", "ConvolutionSpace", notPoly, interp, file, "" },
        { "project", "GlistenReverb", notPoly, interp, none, "" },
        { "project", "Grains", notPoly, interp, none, "" },
        { "project", "HazeDistortion", notPoly, interp, none, "" },
        { "project", "InfiniteReverb", notPoly, interp, none, "" },
        { "project", "LushReverb", notPoly, interp, none, "" },
        { "project", "MultiTapDelay", notPoly, interp, none, "" },
        { "project", "PingPongDelay", notPoly, interp, none, "" },
        { "project", "PitchReflections", notPoly, interp, none, "" },
        { "project", "ReverbHall", notPoly, interp, none, "" },
        { "project", "ReverbPlate", notPoly, interp, none, "" },
        { "project", "ShredDistortion", notPoly, interp, none, "" },
        { "project", "SimpleReverb", notPoly, interp, none, "" },
        { "project", "ToneCore", notPoly, interp, none, "" },
        { "project", "Tremolo", notPoly, interp, none, "" },
        { "project", "VFSlotRadio", notPoly, interp, none, "" },
        { "project", "VFSlotTelephone", notPoly, interp, none, "" },
        { "project", "Vibrato", notPoly, interp, none, "" },
        { "project", "Widener", notPoly, interp, none, "" },
        { "project", "WowFilter", notPoly, interp, none, "" },
    };
}
}

// Single access point to the table; find() and getModuleList() go through it too, so they see the
// same entries. The result is a reference to const, which callers can keep without copying and
// cannot modify.
const std::vector<NodeCatalogue::Entry>& NodeCatalogue::getEntries()
{
    // A function-local static is initialised on the first call, and C++ guarantees that this
    // happens once even if several threads arrive together. It also makes the table usable from
    // the initialisers of other static objects, whatever order those run in. As the vector is
    // const and never grows, pointers to its elements remain valid until static destruction at
    // program exit.
    static const auto entries = makeEntries();
    return entries;
}

// Splits the path at its first dot and looks for a row where both halves match. Both are needed
// because node ids repeat across factories: "core.granulator" and "project.granulator" are
// different rows. The comparison is case-sensitive, so "project.Chorus" is found and
// "project.chorus" is not. The returned pointer refers to the shared table; the caller does not
// own it, must not delete it, and has to check it for null.
const NodeCatalogue::Entry* NodeCatalogue::find (const juce::String& factoryPath)
{
    // The two false arguments leave the dot out of the result and ignore case when searching for
    // it. "fx.haas" gives "fx" here.
    const auto factoryId = factoryPath.upToFirstOccurrenceOf (".", false, false);
    // Takes everything after the first dot, so "fx.haas" gives "haas" and a path with a second
    // dot, such as "fx.haas.x", gives "haas.x". No node id contains a dot, so the latter matches
    // nothing.
    const auto nodeId = factoryPath.fromFirstOccurrenceOf (".", false, false);

    // Without a dot, JUCE returns the whole string for the first half and an empty string for the
    // second, so "core" would be searched as factory "core" with an empty node id. Returning here
    // keeps a bare factory name, or an empty path, from ever matching a row, whatever the table
    // contains.
    if (! factoryPath.containsChar ('.'))
        return nullptr;

    // The loop variable must stay a reference, because its address is returned: with a copy, the
    // pointer would dangle as soon as the function ended. The scan is linear and stops at the
    // first match, so a duplicated path would hide the later row from lookups.
    for (const auto& e : getEntries())
        if (factoryId == e.factoryId && nodeId == e.nodeId)
            return &e;

    // Reached when the path is well formed but no row has that pair of ids; callers get the same
    // null as for a path without a dot.
    return nullptr;
}

// Takes the bare factory id, without a dot, and matches it exactly. "dynamics" yields five paths,
// from "dynamics.gate" to "dynamics.envelope_follower". An unknown id is not reported as an error
// but gives an empty array. Each path returned can be passed straight to find().
juce::StringArray NodeCatalogue::getModuleList (const juce::String& factoryId)
{
    juce::StringArray paths;

    // Goes through the full table rather than stopping when the factory id changes, so a row
    // placed away from its group would still be listed, after the earlier ones. Nothing is
    // filtered by voices: types that cannot run in a polyphonic network are included.
    for (const auto& e : getEntries())
        if (factoryId == e.factoryId)
            paths.add (e.getFactoryPath());

    return paths;
}

// Returns a new array on each call, so the caller may change its copy freely. The order is the one
// in which a network asks the factories, which is also the order of the groups in the table.
juce::StringArray NodeCatalogue::getFactoryIds()
{
    // These ids are not derived from the table. A factory added to the table but not here would
    // still be reachable through find() and getModuleList(), yet code that walks this list would
    // skip it; an id added only here would give an empty module list. The spelling must match the
    // rows' factory ids exactly.
    return { "core", "math", "envelope", "routing", "analyse", "fx", "control", "dynamics", "filters", "jdsp", "project" };
}

} // namespace lattix
