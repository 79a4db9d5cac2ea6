#pragma once

#include "engine/foundation/complex_data/Table.h"
#include "engine/processors/base/Processor.h"

#include <juce_core/juce_core.h>

namespace orvo
{

/** One step of the chain that reshapes every table of a wavetable set after the set is
    decoded and before it is normalised: a processing type, a parameter range and,
    optionally, a table of another module that maps the table's position first.

    Each table gets the parameter of its position in the set (0 for the first, 1 for the
    last), looked up through the table when there is one and mapped through the range. The
    functions run on the sample-loading thread, one table channel at a time, and keep no
    state between calls.
*/
struct WavetablePostFXProcessor
{
    /** The types in the order of their names. */
    enum Type
    {
        Identity = 0,
        Custom,
        Sin,
        Warp,
        FM1,
        FM2,
        FM3,
        FM4,
        Sync,
        Root,
        Clip,
        Tanh,
        Bitcrush,
        SampleAndHold,
        Fold,
        Normalise,
        Phase,
        numTypes
    };

    /** Changes one table channel of numSamples in place with the parameter value. */
    using ProcessFunction = void (*) (float* data, int numSamples, float value);

    /** The value range of the parameter, as script range objects describe it. */
    struct Range
    {
        /** Maps 0..1 into the range: inverted first, then skewed or snapped to the interval. */
        double convertFrom0To1 (double normalisedValue) const noexcept;

        double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
        bool inverted = false;
    };

    /** The names scripts give the types, in type order. */
    static const juce::StringArray& getTypeNames();

    /** The function of the type; none for Identity, Custom and numbers outside the types. */
    static ProcessFunction getFunction (int type) noexcept;

    /** Tables up to this length are resampled through a copy on the stack. */
    static constexpr int maxStackTableSize = 1 << 14;

    /** The table at the index of a module with tables; none for anything else. */
    static Table* findTable (Processor* module, int tableIndex);

    /** True when the step names a module's table by its id and index. */
    bool namesModuleTable() const noexcept          { return tableIndex != -1 && tableProcessorId.isNotEmpty(); }

    /** The parameter of a table at the normalised position in its set. */
    float getParameter (float normalisedPosition) const;

    /** Runs the step's function on one table channel; nothing for a step without one. */
    void process (float* data, int numSamples, float normalisedPosition) const;

    int type = Identity;
    ProcessFunction function = nullptr;
    Range range;
    juce::String tableProcessorId;
    int tableIndex = -1;

    /** The module whose table this is, when the step names one by id and index. Another
        thread may delete that module: a rebuild claims it and looks the table up again.
    */
    juce::WeakReference<Processor> tableOwner;
    juce::WeakReference<Table> table;

    JUCE_LEAK_DETECTOR (WavetablePostFXProcessor)
};

} // namespace orvo
