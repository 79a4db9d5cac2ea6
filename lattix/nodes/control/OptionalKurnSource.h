#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace lattix
{

class NodeBase;

/** The base of a control node's logic that a code object may drive. This system compiles no
    such code: the logic runs its built-in modes, and the tester it makes for a code editor
    answers every callback by doing nothing.
*/
class OptionalKurnSource
{
public:
    /** A test object of the logic's code, owned by whoever asked for it. */
    class TesterBase
    {
    public:
        virtual ~TesterBase() = default;
    };

    /** The handler of a tester whose callbacks do nothing. */
    struct DummyCallbackHandler {};

    template <typename Handler>
    class Tester  : public TesterBase
    {
    public:
        Handler handler;
    };

    virtual ~OptionalKurnSource() = default;

    /** A new tester whose callbacks do nothing. */
    virtual std::unique_ptr<TesterBase> createTester()          { return std::make_unique<Tester<DummyCallbackHandler>>(); }

    virtual void initialise (NodeBase* node) = 0;

    /** The text an empty code editor shows. */
    virtual juce::String getEmptyText() const                   { return {}; }

    virtual juce::Identifier getId() const = 0;
};

} // namespace lattix
