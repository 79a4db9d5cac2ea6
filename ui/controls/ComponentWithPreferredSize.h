#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvo
{

/** Mixed into a juce::Component that knows the size it wants, so that the debug maps can stack
    label and value bodies without fixed layouts. A component with this part can also be a list:
    its children (added with addChildWithPreferredSize) are laid out top to bottom or left to
    right, and its preferred size then comes from theirs. Leaf bodies override the two sizes.
    Message thread.
*/
class ComponentWithPreferredSize
{
public:
    enum LayoutMode
    {
        vertical = 1,
        horizontal = 2
    };

    /** Turns a value into a body that shows it, or gives nothing when it does not know the
        value. Items of script objects register their creators; the map asks them in order and
        takes the first body.
    */
    struct BodyFactory
    {
        /** The creator returns a component that is also a ComponentWithPreferredSize. */
        using Creator = std::function<std::unique_ptr<juce::Component> (const juce::var& value)>;

        void registerCreator (Creator c)                { creators.push_back (std::move (c)); }

        /** The first creator's body for the value; bodies without a preferred size are refused. */
        std::unique_ptr<juce::Component> create (const juce::var& value) const;

        int getNumCreators() const noexcept             { return (int) creators.size(); }

    private:
        std::vector<Creator> creators;
    };

    virtual ~ComponentWithPreferredSize() = default;

    virtual int getPreferredHeight() const;
    virtual int getPreferredWidth() const;

    /** Sets the component to its preferred size; when that does not change its size, lays it
        out anyway, so that a changed child layout is applied.
    */
    static void resetSize (juce::Component& c);

    /** Resets the size of the outermost ancestor that has a preferred size (the component
        itself when none has).
    */
    static void relayoutParents (juce::Component* c);

    /** Resets the child's size, keeps it and shows it as a child of this component. The child
        must also be a ComponentWithPreferredSize.
    */
    void addChildWithPreferredSize (std::unique_ptr<juce::Component> child);

    /** Removes and deletes the children added with addChildWithPreferredSize. */
    void clearChildrenWithPreferredSize();

    int getNumChildrenWithPreferredSize() const noexcept    { return (int) children.size(); }
    juce::Component* getChildWithPreferredSize (int index) const;

    void setLayoutMode (int newMode) noexcept               { layoutMode = newMode; }
    void setStretchChildren (bool shouldStretch) noexcept   { stretch = shouldStretch; }
    void setGap (int newGap) noexcept                       { gap = newGap; }
    void setMargins (int top, int bottom, int left, int right) noexcept;

    /** Lays the visible children out in the component's bounds less the margins; the owning
        component calls it from resized().
    */
    void layoutChildren();

private:
    juce::Component* asComponent() const;
    static const ComponentWithPreferredSize* sizeOf (const juce::Component* c);

    int getMainSize (bool main) const;

    std::vector<std::unique_ptr<juce::Component>> children;
    int layoutMode = vertical;
    bool stretch = false;
    int gap = 0;
    int marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
};

} // namespace orvo
