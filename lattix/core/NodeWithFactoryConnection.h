#pragma once

namespace lattix
{

/** The side of a node that a node factory built from a library object type: the hook the
    factory side may call on its nodes.
*/
class NodeWithFactoryConnection
{
public:
    virtual ~NodeWithFactoryConnection() = default;

    /** Called from the factory side; every node kind says what it does there. */
    virtual void handleFactoryConnection() = 0;
};

} // namespace lattix
