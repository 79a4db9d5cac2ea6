#pragma once

#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix
{

/** A control node's editor E with the drag handle of the node's modulation output on the
    side N names as a juce::Justification flag: a 28 px strip below (bottom) or above (top)
    it, or a 32 x 32 square centred in a 32 px column at its left (left). The wrapper hands
    the hosting view's calls on to E. Destroys the handle first, then E.
*/
template <typename E, int N>
class extra_drag_wrapper  : public LattixExtraComponentBase
{
public:
    static constexpr int handleHeight = 28;
    static constexpr int sideHandleWidth = 32;

    static_assert (N == juce::Justification::bottom || N == juce::Justification::top || N == juce::Justification::left,
                   "the handle sits below, above or left of the editor");

    /** True when the handle sits in a column left of the editor. */
    static constexpr bool handleAtSide() noexcept   { return N == juce::Justification::left; }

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

        if constexpr (N == juce::Justification::bottom)
        {
            dragHandle->setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), handleHeight)));
        }
        else if constexpr (N == juce::Justification::top)
        {
            dragHandle->setBounds (b.removeFromTop (juce::jmin (b.getHeight(), handleHeight)));
        }
        else
        {
            const auto column = b.removeFromLeft (juce::jmin (b.getWidth(), sideHandleWidth));
            dragHandle->setBounds (column.getX() + juce::jmin (0, column.getWidth() - sideHandleWidth) / 2,
                                   column.getY() + (column.getHeight() - sideHandleWidth) / 2,
                                   sideHandleWidth, sideHandleWidth);
        }

        editor->setBounds (b);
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
