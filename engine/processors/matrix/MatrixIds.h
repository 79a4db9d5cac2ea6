#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class Processor;

/** Names of the modulation matrix: the "Connection" trees of the global modulator container,
    the JSON keys of the matrix properties and the modulation drag description.
*/
namespace MatrixIds
{
    static const juce::Identifier Connection ("Connection");
    static const juce::Identifier TargetId ("TargetId");
    static const juce::Identifier Mode ("Mode");
    static const juce::Identifier SourceIndex ("SourceIndex");
    static const juce::Identifier Intensity ("Intensity");
    static const juce::Identifier AuxIndex ("AuxIndex");
    static const juce::Identifier AuxIntensity ("AuxIntensity");
    static const juce::Identifier Inverted ("Inverted");

    /** The script component property that makes a component a matrix target. */
    static const juce::Identifier matrixTargetId ("matrixTargetId");

    static const juce::Identifier SelectableSources ("SelectableSources");
    static const juce::Identifier DefaultInitValues ("DefaultInitValues");
    static const juce::Identifier RangeProperties ("RangeProperties");
    static const juce::Identifier IsNormalized ("IsNormalized");
    static const juce::Identifier InputRange ("InputRange");
    static const juce::Identifier OutputRange ("OutputRange");
    static const juce::Identifier mode ("mode");
    static const juce::Identifier UseMidPositionAsZero ("UseMidPositionAsZero");
    static const juce::Identifier TextConverter ("TextConverter");

    static const juce::Identifier Type ("Type");

    /** The "Type" of a modulation drag description. */
    static constexpr const char* modulationDragType = "ModulationDrag";

    /** The component property that sliders show while a source is dragged (1) or not (0). */
    static const juce::Identifier modulationDragState ("modulationDragState");

    /** The target list entry that sorts before every other. */
    static constexpr const char* noConnection = "No connection";

    namespace Helpers
    {
        class Properties;

        /** What the matrix needs of the global modulator container that owns it: the
            matrix properties, the connection tree and the current drag record. Its gain
            chain (child processor 1) holds the source modulators.
        */
        class MatrixContainer
        {
        public:
            virtual ~MatrixContainer() = default;

            virtual Properties& getMatrixProperties() = 0;
            virtual juce::ValueTree getMatrixModulatorConnectionTree() = 0;

            /** Sets the current drag record to (empty target id, source -1, state 0) and
                notifies its listeners.
            */
            virtual void clearCurrentDrag() = 0;
        };

        /** What the matrix needs of a matrix modulator: its matrix target id (empty when the
            processor id serves as the target id).
        */
        class MatrixTarget
        {
        public:
            virtual ~MatrixTarget() = default;

            virtual juce::String getMatrixTargetId() const = 0;
        };

        /** Marks the engine sliders that show the modulation drag state. */
        class ModulationDragTarget
        {
        public:
            virtual ~ModulationDragTarget() = default;
        };
    }
}

} // namespace orvo
