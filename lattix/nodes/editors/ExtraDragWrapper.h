#pragma once

#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>
#include <type_traits>

namespace lattix
{

/** Whether an editor carries its drag handle at its side instead of below it. */
template <typename E>
struct drag_handle_at_side  : std::false_type {};

/** A control node's editor E with the drag handle of the node's modulation output: below it
    (28 px), or at its right (32 px) when the editor is wider than high by design (the blend
    editor). The wrapper hands the hosting view's calls on to E. Destroys the handle first,
    then E.
*/
template <typename E, int N>
class extra_drag_wrapper  : public LattixExtraComponentBase
{
public:
    static constexpr int handleHeight = 28;
    static constexpr int sideHandleWidth = 32;

    /** The editors that carry their handle at the side. */
    static constexpr bool handleAtSide() noexcept   { return drag_handle_at_side<E>::value; }

    explicit extra_drag_wrapper (orvo::PooledUIUpdater* updater)
        : editor (std::make_unique<E> (updater)),
          dragHandle (createModulationHandle (updater))
    {
        // the editor's own arrangement is the wrapper's
        verticalLayout = editor->verticalLayout;
        layoutKind = editor->layoutKind;

        addAndMakeVisible (*editor);
        addAndMakeVisible (*dragHandle);
        updateSize();
    }

    ~extra_drag_wrapper() override
    {
        dragHandle.reset();
        editor.reset();
    }

    void initialise (ParameterSourceObject* node) override     { editor->initialise (node); }
    juce::Array<int> getVerticalPositionList() const override  { return editor->getVerticalPositionList(); }

    void updateSize() override
    {
        editor->verticalLayout = verticalLayout;
        editor->layoutKind = layoutKind;
        editor->updateSize();

        if (handleAtSide())
            setSize (editor->getWidth() + sideHandleWidth, editor->getHeight());
        else
            setSize (editor->getWidth(), editor->getHeight() + handleHeight);

        resized();
    }

    void resized() override
    {
        auto b = getLocalBounds();

        if (handleAtSide())
            dragHandle->setBounds (b.removeFromRight (sideHandleWidth));
        else
            dragHandle->setBounds (b.removeFromBottom (handleHeight));

        editor->setBounds (editor->getBounds().withPosition (0, 0));
    }

    E& getEditor() noexcept                         { return *editor; }
    juce::Component& getDragHandle() noexcept       { return *dragHandle; }

private:
    std::unique_ptr<E> editor;
    std::unique_ptr<juce::Component> dragHandle;

    JUCE_DECLARE_NON_COPYABLE (extra_drag_wrapper)
};

/** The editor a wrapper holds, or the component itself when it is no wrapper of E. */
template <typename E>
E* findWrappedEditor (juce::Component* c)
{
    if (auto* e = dynamic_cast<E*> (c))
        return e;

    if (c != nullptr)
        for (auto* child : c->getChildren())
            if (auto* e = dynamic_cast<E*> (child))
                return e;

    return nullptr;
}

} // namespace lattix
