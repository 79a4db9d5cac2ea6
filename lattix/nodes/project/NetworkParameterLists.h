#pragma once

#include "lattix/core/parameter/ParameterData.h"

#include <utility>

namespace project
{

/** The parameter lists of the compiled networks as data: per network, one row per network
    parameter in declaration order, with the input range the knob carries (0 to 1 for a plain
    forward). A network's parameter list builds its descriptions from these rows and binds each
    one to its own setter; the names, defaults and display ranges the network finally publishes
    are laid over them by index afterwards.
*/
struct NetworkParameterLists
{
    /** One network parameter: the input range's name (null for a plain forward) and range. */
    struct Row
    {
        const char* inputRange;
        double start;
        double end;
        double interval = 0.0;
        double skew = 1.0;
    };

    using Table = std::pair<const Row*, int>;

    /** The name every description carries until the network's packed names are laid over it. */
    static constexpr const char* placeholderName = "plainUnNamed";

    /** The rows of the network with that id; {nullptr, 0} for an id whose list is built
        elsewhere (MultiTapDelay, ReverbHall, ToneCore, VFSlotRadio, VFSlotTelephone) or unknown.
    */
    static Table getTable (const juce::String& networkId) noexcept;

    /** The ids of the networks whose rows are kept here, in the order their lists were given. */
    static const juce::StringArray& getNetworkIds();

    /** Appends one description per row, in row order, to the list: the placeholder name, index
        -1, the row's range with the inversion cleared, no callback and no value names. The
        list is neither cleared nor sorted.
    */
    static void createParameters (const juce::String& networkId, lattix::parameter::ParameterInfo::List& list);
};

} // namespace project
