#pragma once

namespace lattix
{

class NodeBase;

/** What a component that shows a node offers the editors inside it: the node it shows.
    The node editors find it among their parents without knowing the editor area's classes.
*/
class NodeShowingComponent
{
public:
    virtual ~NodeShowingComponent() = default;

    /** The shown node; null once it is gone. */
    virtual NodeBase* getNode() const noexcept = 0;
};

} // namespace lattix
