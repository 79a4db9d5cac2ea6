#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/processors/matrix/RangeData.h"

#include <map>
#include <utility>

namespace orvo
{

class MainController;

namespace MatrixIds
{
namespace Helpers
{

/** The defaults of a new connection to one target. */
struct DefaultInitValue
{
    enum Mode
    {
        Scale = 0,
        Unipolar = 1,
        Bipolar = 2,
        None = 4
    };

    /** "Scale", "Unipolar", "Bipolar": the names of modes 0 to 2. */
    static juce::StringArray getModeNames();

    float intensity = 0.0f;
    int mode = None;

    /** The intensity is given in the normalised 0..1 domain, not in the target's input range. */
    bool isNormalized = true;
};

/** Per-target defaults for new matrix connections and the value ranges used to show and
    convert matrix intensities, with the JSON form that scripts set.

    The first global modulator container owns the instrument's one Properties; it lives on the
    message thread and the scripting thread.
*/
class Properties
{
public:
    Properties() = default;

    /** The JSON object with "SelectableSources", "DefaultInitValues" and "RangeProperties"
        for every current matrix target.
    */
    juce::var toJSON (MainController* mc) const;

    /** Replaces everything with the JSON object's content and announces the change. */
    void fromJSON (const juce::var& obj);

    /** The target's range data and whether it has any. */
    std::pair<RangeData, bool> getRangeData (const juce::String& targetId) const;

    /** The defaults of a new connection to the target, converted to the normalised domain. */
    DefaultInitValue getDefaultInitValue (const juce::String& targetId) const;

    /** Sends (this, target id) to the listeners. */
    void sendChangeMessage (const juce::String& targetId);

    std::map<juce::String, DefaultInitValue> defaultInitValues;
    std::map<juce::String, RangeData> rangeProperties;
    bool selectableSources = true;
    LambdaBroadcaster<Properties*, juce::String> broadcaster;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Properties)
};

} // namespace Helpers
} // namespace MatrixIds
} // namespace orvo
