#pragma once

#include "lattix/core/NodeFactory.h"
#include "lattix/core/hosts/FactoryBase.h"

#include <memory>

namespace orvo
{

/** The node factory "project": every entry of a compiled-node registry as a node type, so a
    network creates a compiled node by the path "project." + its id ("project.ToneCore").

    It owns its registry for its lifetime. A node is made only when the registry fills its
    opaque node; an entry whose node class is not in the build gives no node. In a polyphonic
    network the registry is asked for the polyphonic form.
*/
class FrontendHostFactory  : public lattix::NodeFactory
{
public:
    /** With the instrument's own registry. */
    explicit FrontendHostFactory (lattix::DspNetwork* n);

    /** With the given registry (null lists nothing). */
    FrontendHostFactory (lattix::DspNetwork* n, std::unique_ptr<lattix::dll::FactoryBase> registry);

    ~FrontendHostFactory() override;

    juce::Identifier getId() const override     { return "project"; }

    lattix::dll::FactoryBase* getRegistry() const noexcept  { return projectFactory.get(); }

private:
    lattix::NodeBase* createEntry (lattix::DspNetwork* n, juce::ValueTree d, int index) const;

    std::unique_ptr<lattix::dll::FactoryBase> projectFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendHostFactory)
};

} // namespace orvo
