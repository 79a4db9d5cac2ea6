/*
 * Makes random but plausible sample maps, script and network containers, module presets and user
 * presets, and writes them as numbered files for training compression dictionaries. The helpers
 * build ValueTrees bottom up, the create methods assemble them into whole documents, createSample
 * turns one into bytes, and writeTrainingSet repeats that for a set. All of them draw from one
 * juce::Random that is handed down by reference, so the seed and the order of the draws fix the
 * result. An added, removed or moved draw changes everything generated after it.
 */
#include "tests/engine/foundation/compression/DictionaryTrainingData.h"

namespace orvo::testing
{

namespace
{
    // N is deduced from the array itself, so a list can grow or shrink without a count to keep in
    // step. nextInt returns 0 to N - 1, which keeps the index in range. A plain pointer will not
    // compile here.
    template <size_t N>
    const char* pick (juce::Random& random, const char* const (&choices)[N])
    {
        return choices[static_cast<size_t> (random.nextInt (static_cast<int> (N)))];
    }

    // Scales, rounds and scales back: a draw of 0.4567 with maximum 1 and two decimals gives
    // 45.67, then 46, then 0.46. Rounding can reach the maximum itself, as 0.996 becomes 1.0. A
    // negative maximum gives values from there up to 0.
    double roundedValue (juce::Random& random, double maximum, int decimals = 2)
    {
        const auto scale = std::pow (10.0, decimals);
        return std::round (random.nextDouble() * maximum * scale) / scale;
    }

    // The order matters: createSampleOfMap indexes this list with the MIDI note number modulo 12,
    // so C has to come first.
    const char* const noteNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const char* const articulations[] = { "Sustain", "Staccato", "Legato", "Release", "Pad", "Pluck", "Tremolo" };
    const char* const instruments[] = { "Piano", "Cello", "Violin", "Choir", "Flute", "Guitar", "Synth", "Bass", "Marimba" };
    const char* const dynamics[] = { "pp", "p", "mf", "f", "ff" };

    //==============================================================================
    // Module types with the attributes they store, as the module tree saves them.
    struct ModuleType
    {
        // Stored as the Type property, while idStem is the start of the ID, to which
        // createProcessor adds a number.
        const char* type;
        const char* idStem;
        // The number beside each name is the top of the range to draw from, not a default. It also
        // decides the form of the value: up to 1 gives two decimals, above that a whole number.
        std::vector<std::pair<const char*, double>> attributes;
    };

    // The vectors inside make this table and the next one run-time initialised, so they must not
    // be used from the static initialisers of another source file.
    const ModuleType modulators[] = {
        { "SimpleEnvelope", "DefaultEnvelope", { { "Monophonic", 1 }, { "Retrigger", 1 }, { "Intensity", 1 }, { "Attack", 200 }, { "Release", 2000 }, { "LinearMode", 1 } } },
        { "AHDSR", "AHDSR Envelope", { { "Monophonic", 1 }, { "Retrigger", 1 }, { "Intensity", 1 }, { "Attack", 500 }, { "AttackLevel", 0 }, { "Hold", 100 }, { "Decay", 1000 }, { "Sustain", 0 }, { "Release", 3000 }, { "AttackCurve", 1 }, { "DecayCurve", 1 }, { "EcoMode", 1 } } },
        { "LFO", "LFO Modulator", { { "Intensity", 1 }, { "Frequency", 10 }, { "FadeIn", 1000 }, { "WaveFormType", 6 }, { "Legato", 1 }, { "TempoSync", 1 }, { "SmoothingTime", 50 }, { "NumSteps", 32 }, { "LoopEnabled", 1 }, { "PhaseOffset", 1 } } },
        { "Velocity", "Velocity Modulator", { { "Intensity", 1 }, { "Inverted", 1 }, { "UseTable", 1 }, { "DecibelMode", 1 } } },
        { "PitchWheel", "Pitch Wheel Modulator", { { "Intensity", 12 }, { "Inverted", 1 }, { "UseTable", 1 }, { "SmoothTime", 200 } } },
        { "MidiController", "Midi Controller", { { "Intensity", 1 }, { "Inverted", 1 }, { "UseTable", 1 }, { "ControllerNumber", 127 }, { "SmoothTime", 200 }, { "DefaultValue", 1 } } },
        { "RandomModulator", "Random Modulator", { { "Intensity", 1 }, { "UseTable", 1 } } },
    };

    const ModuleType effects[] = {
        { "SimpleReverb", "Simple Reverb", { { "RoomSize", 1 }, { "Damping", 1 }, { "WetLevel", 1 }, { "DryLevel", 1 }, { "Width", 1 }, { "FreezeMode", 1 } } },
        { "Delay", "Delay", { { "DelayTimeLeft", 1000 }, { "DelayTimeRight", 1000 }, { "FeedbackLeft", 1 }, { "FeedbackRight", 1 }, { "LowPassFreq", 20000 }, { "HiPassFreq", 1000 }, { "Mix", 1 }, { "TempoSync", 1 } } },
        { "PolyphonicFilter", "Filter", { { "Gain", 24 }, { "Frequency", 20000 }, { "Q", 10 }, { "Mode", 12 }, { "Quality", 1 }, { "BipolarIntensity", 1 } } },
        { "CurveEq", "Parametriq EQ", { { "NumFilters", 4 }, { "FFTEnabled", 1 } } },
        { "Dynamics", "Dynamics", { { "GateEnabled", 1 }, { "GateThreshold", -60 }, { "CompressorEnabled", 1 }, { "CompressorThreshold", -30 }, { "CompressorRatio", 8 }, { "LimiterEnabled", 1 } } },
        { "SimpleGain", "Simple Gain", { { "Gain", 12 }, { "Delay", 500 }, { "Width", 200 }, { "Balance", 100 }, { "InvertPolarity", 1 } } },
    };

    // Makes one modulator or effect without children. The number keeps IDs apart when the same
    // type is drawn twice, as in "LFO Modulator2" and "LFO Modulator5".
    juce::ValueTree createProcessor (juce::Random& random, const ModuleType& module, int number)
    {
        juce::ValueTree processor ("Processor");
        processor.setProperty ("Type", module.type, nullptr);
        processor.setProperty ("ID", juce::String (module.idStem) + juce::String (number), nullptr);
        // True for one draw in five, so most modules are active.
        processor.setProperty ("Bypassed", random.nextInt (5) == 0, nullptr);

        // A maximum of 1 may give 0.37, and one of 2000 may give 1283. Negative maxima take the
        // first branch as well: -60 gives two-decimal values between -60 and 0. A maximum of 0
        // always gives 0.
        for (const auto& [name, maximum] : module.attributes)
            processor.setProperty (name, maximum <= 1.0 ? roundedValue (random, maximum) : std::round (random.nextDouble() * maximum), nullptr);

        juce::ValueTree editorStates ("EditorStates");
        editorStates.setProperty ("BodyShown", "1", nullptr);
        editorStates.setProperty ("Visible", "1", nullptr);
        editorStates.setProperty ("Solo", "0", nullptr);

        // The property is left out when the draw fails, whereas createChain writes it every time
        // as "1" or "0". The set thus holds both forms.
        if (random.nextBool())
            editorStates.setProperty ("Folded", "1", nullptr);

        processor.appendChild (editorStates, nullptr);
        // Added even though it stays empty, so that modules and generators share the same nesting.
        processor.appendChild (juce::ValueTree ("ChildProcessors"), nullptr);
        return processor;
    }

    // Wraps a ChildProcessors tree in a chain with fixed type and ID. A ValueTree is a handle to
    // shared data and can have one parent only, so the caller must pass a tree that has not been
    // added anywhere yet.
    juce::ValueTree createChain (juce::Random& random, const char* type, const char* id, juce::ValueTree children)
    {
        juce::ValueTree chain ("Processor");
        chain.setProperty ("Type", type, nullptr);
        chain.setProperty ("ID", id, nullptr);
        chain.setProperty ("Bypassed", false, nullptr);

        // The type is a char pointer, so it is turned into a String to compare the text instead of
        // the address.
        if (juce::String (type) == "ModulatorChain")
            chain.setProperty ("Intensity", 1.0, nullptr);

        juce::ValueTree editorStates ("EditorStates");
        editorStates.setProperty ("BodyShown", "1", nullptr);
        editorStates.setProperty ("Visible", "1", nullptr);
        editorStates.setProperty ("Solo", "0", nullptr);
        editorStates.setProperty ("Folded", random.nextBool() ? "1" : "0", nullptr);
        chain.appendChild (editorStates, nullptr);
        chain.appendChild (children, nullptr);
        return chain;
    }

    // Builds a sound generator with its chains, and for a SynthChain also one to three generators
    // inside it by calling itself. The counter is shared by the whole recursion, so module numbers
    // run on through all levels and do not start again in each generator.
    juce::ValueTree createSoundGenerator (juce::Random& random, int depth, int& counter)
    {
        const char* const generatorTypes[] = { "StreamingSampler", "SineSynth", "WaveSynth", "SynthChain" };
        // Ends the recursion: the root has depth 0, and at depth 2 only the sampler is left, which
        // has no child generators. No draw is made there either, since pick is not called.
        const auto* type = depth < 2 ? pick (random, generatorTypes) : "StreamingSampler";

        juce::ValueTree generator ("Processor");
        generator.setProperty ("Type", type, nullptr);
        generator.setProperty ("ID", juce::String (pick (random, instruments)) + " " + pick (random, articulations), nullptr);
        generator.setProperty ("Bypassed", false, nullptr);
        generator.setProperty ("Gain", roundedValue (random, 1.0, 6), nullptr);
        generator.setProperty ("Balance", 0.0, nullptr);
        // Gives 64, 128, 192 or 256.
        generator.setProperty ("VoiceLimit", 64.0 * (1 + random.nextInt (4)), nullptr);
        generator.setProperty ("KillFadeTime", 20.0, nullptr);
        generator.setProperty ("IconColour", "0", nullptr);

        // Only samplers carry the streaming and sample map properties; the other types go without
        // them.
        if (juce::String (type) == "StreamingSampler")
        {
            generator.setProperty ("PreloadSize", 8192.0, nullptr);
            generator.setProperty ("BufferSize", 4096.0, nullptr);
            generator.setProperty ("RRGroupAmount", 1.0 + random.nextInt (4), nullptr);
            generator.setProperty ("SampleMapID", juce::String (pick (random, instruments)) + "_" + pick (random, articulations), nullptr);
        }

        juce::ValueTree editorStates ("EditorStates");
        editorStates.setProperty ("BodyShown", "1", nullptr);
        editorStates.setProperty ("Visible", "1", nullptr);
        editorStates.setProperty ("Solo", "0", nullptr);
        editorStates.setProperty ("GainModulationShown", random.nextBool() ? "1" : "0", nullptr);
        generator.appendChild (editorStates, nullptr);

        juce::ValueTree children ("ChildProcessors");
        // The chains come first and in a fixed order, MIDI, gain, pitch, FX; child generators
        // follow them in the same list. The MIDI and pitch chains are always empty.
        children.appendChild (createChain (random, "MidiProcessorChain", "Midi Processor", juce::ValueTree ("ChildProcessors")), nullptr);

        juce::ValueTree gainModulators ("ChildProcessors");

        // The count is drawn once, in the initialiser, and then counted down, so the loop runs
        // zero to three times. The other loops written this way work alike.
        for (int i = random.nextInt (4); --i >= 0;)
            gainModulators.appendChild (createProcessor (random, modulators[static_cast<size_t> (random.nextInt (std::size (modulators)))], ++counter), nullptr);

        children.appendChild (createChain (random, "ModulatorChain", "GainModulation", gainModulators), nullptr);
        children.appendChild (createChain (random, "ModulatorChain", "PitchModulation", juce::ValueTree ("ChildProcessors")), nullptr);

        juce::ValueTree fx ("ChildProcessors");

        for (int i = random.nextInt (3); --i >= 0;)
            fx.appendChild (createProcessor (random, effects[static_cast<size_t> (random.nextInt (std::size (effects)))], ++counter), nullptr);

        children.appendChild (createChain (random, "EffectChain", "FX", fx), nullptr);

        // At least one child, so a SynthChain is never left without a generator.
        if (juce::String (type) == "SynthChain")
            for (int i = 1 + random.nextInt (3); --i >= 0;)
                children.appendChild (createSoundGenerator (random, depth + 1, counter), nullptr);

        generator.appendChild (children, nullptr);

        // A plain stereo routing: source channels 0 and 1 go to outputs of the same number, with
        // -1 for both sends. It is the same in every generator, which makes it a long repeated
        // passage in the presets.
        juce::ValueTree routing ("RoutingMatrix");
        routing.setProperty ("NumSourceChannels", 2, nullptr);
        routing.setProperty ("Channel0", 0, nullptr);
        routing.setProperty ("Send0", -1, nullptr);
        routing.setProperty ("Channel1", 1, nullptr);
        routing.setProperty ("Send1", -1, nullptr);
        generator.appendChild (routing, nullptr);
        return generator;
    }

    //==============================================================================
    juce::String createScript (juce::Random& random)
    {
        const char* const componentKinds[] = { "Knob", "Button", "ComboBox", "Panel", "Label", "Table", "SliderPack" };
        const char* const modes[] = { "Frequency", "Time", "TempoSync", "Pan", "NormalizedPercentage", "Decibel" };

        juce::String s;
        s << "Content.makeFrontInterface(" << (600 + 50 * random.nextInt (8)) << ", " << (400 + 50 * random.nextInt (6)) << ");\n\n";
        s << "const var Sampler" << random.nextInt (9) << " = Synth.getChildSynth(\"" << pick (random, instruments) << "\");\n";
        s << "const var knobs = [];\n\n";

        // Three to twelve components.
        const auto numComponents = 3 + random.nextInt (10);

        for (int i = 0; i < numComponents; ++i)
        {
            const auto* kind = pick (random, componentKinds);
            // The running number makes each variable name unique within the script even when the
            // same kind is drawn again; it also ties the component to its callback, as in Knob3
            // and onKnob3Control.
            const juce::String name = juce::String (kind) + juce::String (i + 1);
            s << "const var " << name << " = Content.add" << kind << "(\"" << name << "\", "
              << random.nextInt (600) << ", " << random.nextInt (400) << ");\n";

            // Only knobs get a mode, a range and a place in the knobs array. The lower end is at
            // most 9 and the upper end at least 10, so the range is never empty or reversed.
            if (juce::String (kind) == "Knob")
            {
                s << name << ".set(\"mode\", \"" << pick (random, modes) << "\");\n";
                s << name << ".setRange(" << random.nextInt (10) << ", " << (10 + random.nextInt (1000)) << ", 0.01);\n";
                s << "knobs.push(" << name << ");\n";
            }

            s << name << ".setControlCallback(on" << name << "Control);\n\n";
            s << "inline function on" << name << "Control(component, value)\n{\n";
            s << "    Sampler" << random.nextInt (9) << ".setAttribute(" << random.nextInt (20) << ", value);\n";

            if (random.nextBool())
                s << "    Console.print(\"" << name << ": \" + value);\n";

            s << "};\n\n";
        }

        s << "function onNoteOn()\n{\n";

        // Present in about half of the scripts, so that onNoteOn occurs with and without the
        // velocity check.
        if (random.nextBool())
            s << "    if (Message.getVelocity() < " << random.nextInt (127) << ")\n        Message.ignoreEvent(true);\n";

        s << "    local n = Message.getNoteNumber();\n    Synth.addNoteOn(1, n + " << random.nextInt (12) << ", Message.getVelocity(), 0);\n}\n\n";
        s << "function onNoteOff()\n{\n\t\n}\n\n";
        s << "function onController()\n{\n    if (Message.getControllerNumber() == " << random.nextInt (128) << ")\n        knobs[0].setValue(Message.getControllerValue() / 127.0);\n}\n\n";
        s << "function onTimer()\n{\n\t\n}\n\n";
        s << "function onControl(number, value)\n{\n\t\n}\n";
        return s;
    }

    // Makes a flat list of two to seven nodes. Container nodes are drawn like the others and get
    // no child nodes.
    juce::ValueTree createNetwork (juce::Random& random)
    {
        const char* const nodes[] = { "core.oscillator", "filters.svf", "math.mul", "core.gain", "envelope.ahdsr", "fx.reverb", "control.pma", "container.chain", "container.split" };

        juce::ValueTree network ("Network");
        network.setProperty ("ID", juce::String ("dsp_network_") + juce::String (random.nextInt (20)), nullptr);
        network.setProperty ("Version", "0.0.0", nullptr);

        juce::ValueTree nodeList ("Nodes");

        for (int i = 2 + random.nextInt (6); --i >= 0;)
        {
            juce::ValueTree node ("Node");
            const juce::String path = pick (random, nodes);
            // Takes the part after the dot and adds the loop index, so "core.oscillator" at index
            // 3 becomes "oscillator3". The index differs for each node, which keeps IDs unique
            // even for equal paths.
            node.setProperty ("ID", path.fromFirstOccurrenceOf (".", false, false) + juce::String (i), nullptr);
            node.setProperty ("FactoryPath", path, nullptr);
            node.setProperty ("Bypassed", 0, nullptr);

            juce::ValueTree parameters ("Parameters");

            for (int p = 1 + random.nextInt (4); --p >= 0;)
            {
                juce::ValueTree parameter ("Parameter");
                parameter.setProperty ("MinValue", 0.0, nullptr);
                // The top of the range goes up to 20000, while Value stays between 0 and 1 with
                // four decimals.
                parameter.setProperty ("MaxValue", roundedValue (random, 20000.0, 1), nullptr);
                parameter.setProperty ("ID", juce::String ("Value") + juce::String (p), nullptr);
                parameter.setProperty ("Automated", random.nextBool() ? 1 : 0, nullptr);
                parameter.setProperty ("Value", roundedValue (random, 1.0, 4), nullptr);
                parameters.appendChild (parameter, nullptr);
            }

            node.appendChild (parameters, nullptr);
            nodeList.appendChild (node, nullptr);
        }

        network.appendChild (nodeList, nullptr);
        return network;
    }

    //==============================================================================
    juce::ValueTree createSampleOfMap (juce::Random& random, const juce::String& stem, int rootNote, int group)
    {
        const auto span = 1 + random.nextInt (3);
        // At least 44100 samples long. Start offset, loop and crossfade below are all measured
        // against this minimum.
        const auto length = 44100 + random.nextInt (400000);

        juce::ValueTree sample ("sample");
        // The octave counts from MIDI note 60 as C4: 60 % 12 = 0 gives C and 60 / 12 - 1 = 4. With
        // stem Piano_Sustain_mf and group 1 the name ends in Piano_Sustain_mf_C4_RR1.wav.
        sample.setProperty ("FileName", "{PROJECT_FOLDER}" + stem + "_" + noteNames[rootNote % 12]
                                        + juce::String (rootNote / 12 - 1) + "_RR" + juce::String (group) + ".wav", nullptr);
        sample.setProperty ("Root", rootNote, nullptr);
        // Reaches one to three keys to both sides of the root. With the roots used here, 21 to 91,
        // the keys stay within 18 to 94 and so inside the MIDI range.
        sample.setProperty ("LoKey", rootNote - span, nullptr);
        sample.setProperty ("HiKey", rootNote + span, nullptr);
        sample.setProperty ("LoVel", 0, nullptr);
        sample.setProperty ("HiVel", 127, nullptr);
        sample.setProperty ("RRGroup", group, nullptr);
        // Shifts the drawn 0 to 6 down to -3 to 3.
        sample.setProperty ("Volume", roundedValue (random, 6.0, 1) - 3.0, nullptr);
        sample.setProperty ("SampleStart", random.nextInt (2000), nullptr);
        sample.setProperty ("SampleEnd", length, nullptr);

        // One sample in three is looped; the others carry no loop properties at all.
        if (random.nextInt (3) == 0)
        {
            sample.setProperty ("LoopEnabled", 1, nullptr);
            // For the shortest length, 44100, the loop runs from 22050 to 44000. It always starts
            // after SampleStart, which is below 2000, and the crossfade of at most 4999 fits in
            // front of it.
            sample.setProperty ("LoopStart", length / 2, nullptr);
            sample.setProperty ("LoopEnd", length - 100, nullptr);
            sample.setProperty ("LoopXFade", random.nextInt (5000), nullptr);
        }

        return sample;
    }
}

//==============================================================================
const std::array<DictionaryTrainingData::Dictionary, 4> DictionaryTrainingData::dictionaries { {
    { Kind::sampleMap,     "SampleMapDictionaryProvider",  "SampleMapDictionary.cpp",  32768 },
    { Kind::externalFiles, "JavascriptDictionaryProvider", "JavascriptDictionary.cpp", 32768 },
    { Kind::modulePreset,  "PresetDictionaryProvider",     "PresetDictionary.cpp",     16384 },
    { Kind::userPreset,    "UserPresetDictionaryProvider", "UserPresetDictionary.cpp", 16384 },
} };

// The stem is used both as the ID of the map and as the start of every file name, so the same text
// recurs in each sample entry, as in a map named after its instrument.
juce::ValueTree DictionaryTrainingData::createSampleMap (juce::Random& random)
{
    const juce::String stem = juce::String (pick (random, instruments)) + "_" + pick (random, articulations) + "_" + pick (random, dynamics);

    juce::ValueTree map ("samplemap");
    map.setProperty ("ID", stem, nullptr);
    map.setProperty ("RRGroupAmount", 1 + random.nextInt (4), nullptr);
    map.setProperty ("MicPositions", ";", nullptr);
    map.setProperty ("SaveMode", random.nextInt (3), nullptr);

    // Read back from the property just written, so that the stored group count and the groups
    // really created agree.
    const auto numGroups = static_cast<int> (map["RRGroupAmount"]);
    const auto lowest = 21 + random.nextInt (24);
    const auto step = 2 + random.nextInt (4);

    // Every group covers the same notes. A step of 2 gives 24 notes over the four octaves, a step
    // of 5 gives 10, so a map holds between 10 and 96 samples.
    for (int group = 1; group <= numGroups; ++group)
        for (int note = lowest; note < lowest + 48 && note < 128; note += step)
            map.appendChild (createSampleOfMap (random, stem, note, group), nullptr);

    return map;
}

// Holds one to three scripts and, in about half of the cases, a Networks tree with one network.
// When none is drawn, the Networks child is missing altogether, not empty.
juce::ValueTree DictionaryTrainingData::createExternalFiles (juce::Random& random)
{
    juce::ValueTree files ("ExternalFiles");
    juce::ValueTree scripts ("ExternalScripts");

    for (int i = 1 + random.nextInt (3); --i >= 0;)
    {
        juce::ValueTree script ("Script");
        // The index keeps file names apart when the same instrument is drawn twice.
        script.setProperty ("FileName", juce::String ("Scripts/") + pick (random, instruments) + juce::String (i) + ".js", nullptr);
        script.setProperty ("Content", createScript (random), nullptr);
        scripts.appendChild (script, nullptr);
    }

    files.appendChild (scripts, nullptr);

    if (random.nextBool())
    {
        juce::ValueTree networks ("Networks");
        networks.appendChild (createNetwork (random), nullptr);
        files.appendChild (networks, nullptr);
    }

    return files;
}

juce::ValueTree DictionaryTrainingData::createModulePreset (juce::Random& random)
{
    // Starts at 0 for every preset and is raised before use, so the first module gets number 1.
    int counter = 0;
    auto root = createSoundGenerator (random, 0, counter);
    // setProperty replaces the type and ID that were drawn, so every preset has the same kind of
    // root. Its other properties and its children stay as generated.
    root.setProperty ("Type", "SynthChain", nullptr);
    root.setProperty ("ID", "Varno Instrument", nullptr);
    root.setProperty ("packageName", "", nullptr);
    root.setProperty ("BuildVersion", 650, nullptr);

    juce::ValueTree macros ("macro_controls");

    // Always eight macros, numbered from 1 in their names; only the value is random, from 0 to 127
    // with one decimal.
    for (int i = 0; i < 8; ++i)
    {
        juce::ValueTree macro ("macro");
        macro.setProperty ("name", juce::String ("Macro ") + juce::String (i + 1), nullptr);
        macro.setProperty ("value", roundedValue (random, 127.0, 1), nullptr);
        macro.setProperty ("midi_cc", -1, nullptr);
        macros.appendChild (macro, nullptr);
    }

    root.appendChild (macros, nullptr);
    root.appendChild (juce::ValueTree ("MidiAutomation"), nullptr);

    juce::ValueTree mpe ("MPEData");
    mpe.setProperty ("Enabled", false, nullptr);
    root.appendChild (mpe, nullptr);
    return root;
}

// Assembles the controls, modules, MIDI automation and MPE data in a fixed order. The last three
// sections are always added, so a preset without modules or automation still has the empty
// elements.
juce::ValueTree DictionaryTrainingData::createUserPreset (juce::Random& random)
{
    const char* const controlTypes[] = { "ScriptSlider", "ScriptButton", "ScriptComboBox", "ScriptPanel", "ScriptTable" };

    juce::ValueTree preset ("Preset");
    preset.setProperty ("Version", "1.0.0", nullptr);

    juce::ValueTree content ("Content");
    content.setProperty ("Processor", "Interface", nullptr);

    for (int i = 0; i < 4 + random.nextInt (24); ++i)
    {
        const juce::String type = pick (random, controlTypes);
        juce::ValueTree control ("Control");
        control.setProperty ("type", type, nullptr);
        // Drops the prefix and adds a number counted from 1: "ScriptSlider" as the first control
        // becomes "Slider1".
        control.setProperty ("id", type.fromFirstOccurrenceOf ("Script", false, false) + juce::String (i + 1), nullptr);
        // Buttons are either 0 or 1; the other types get a fraction with six decimals.
        control.setProperty ("value", type == "ScriptButton" ? (random.nextBool() ? 1.0 : 0.0) : roundedValue (random, 1.0, 6), nullptr);
        content.appendChild (control, nullptr);
    }

    preset.appendChild (content, nullptr);

    juce::ValueTree modules ("Modules");

    for (int i = random.nextInt (4); --i >= 0;)
    {
        juce::ValueTree module ("Module");
        module.setProperty ("ID", juce::String (pick (random, instruments)) + " " + pick (random, articulations), nullptr);
        module.setProperty ("Bypassed", random.nextBool(), nullptr);
        module.setProperty ("Gain", roundedValue (random, 1.0, 4), nullptr);
        modules.appendChild (module, nullptr);
    }

    preset.appendChild (modules, nullptr);

    juce::ValueTree automation ("MidiAutomation");

    // Zero to two entries. As the index counts down, two entries come out as Knob2 and then Knob1.
    for (int i = random.nextInt (3); --i >= 0;)
    {
        juce::ValueTree entry ("Controller");
        entry.setProperty ("Controller", random.nextInt (128), nullptr);
        entry.setProperty ("Processor", "Interface", nullptr);
        entry.setProperty ("MacroIndex", -1, nullptr);
        entry.setProperty ("Start", 0.0, nullptr);
        entry.setProperty ("End", 1.0, nullptr);
        entry.setProperty ("Inverted", false, nullptr);
        entry.setProperty ("Attribute", juce::String ("Knob") + juce::String (i + 1), nullptr);
        automation.appendChild (entry, nullptr);
    }

    preset.appendChild (automation, nullptr);

    juce::ValueTree mpe ("MPEData");
    mpe.setProperty ("Enabled", false, nullptr);
    preset.appendChild (mpe, nullptr);
    return preset;
}

// Returns one generated document in bytes. The stream is local, so the block handed back is a copy
// that outlives it.
juce::MemoryBlock DictionaryTrainingData::createSample (Kind kind, juce::Random& random)
{
    juce::MemoryOutputStream out;

    switch (kind)
    {
        // The first three kinds are written in ValueTree's binary format, but user presets as XML
        // text. A dictionary fits only data in the form it was trained on, so a change of format
        // here has to match the data that is compressed later.
        case Kind::sampleMap:       createSampleMap (random).writeToStream (out); break;
        case Kind::externalFiles:   createExternalFiles (random).writeToStream (out); break;
        case Kind::modulePreset:    createModulePreset (random).writeToStream (out); break;
        case Kind::userPreset:      out << createUserPreset (random).createXml()->toString(); break;
    }

    return out.getMemoryBlock();
}

// Fills the folder with one file per sample. A single generator runs through the whole set, so the
// samples differ from each other, and a longer set with the same seed begins with the same samples
// as a shorter one.
void DictionaryTrainingData::writeTrainingSet (Kind kind, const juce::File& folder, int numSamples, juce::int64 seed)
{
    juce::Random random (seed);
    // Has to come before the loop, as the files are written straight into this folder. With a
    // count of zero or less only the folder is made.
    folder.createDirectory();

    for (int i = 0; i < numSamples; ++i)
    {
        const auto sample = createSample (kind, random);
        // The number is padded to three digits, from sample000.dat on, so names sort in order up
        // to 999; beyond that they simply grow longer. A file of the same name is replaced, and
        // other files in the folder are left alone.
        folder.getChildFile (juce::String::formatted ("sample%03d.dat", i)).replaceWithData (sample.getData(), sample.getSize());
    }
}

} // namespace orvo::testing
