#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/MotherNode.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::parameter::ui
{

/** The editor of a node with an output list (T, which has getOutputs()): its own editor E on
    top and, after a 10-pixel gap, the output list's editor with one drag source per output in
    the remaining 80 pixels (the wrapper is 90 pixels taller than E). The node is held weakly;
    E gets the node's data through initialise(). Destroys the list editor first, then E.
*/
template <typename T, typename E>
class multi_output_wrapper  : public LattixExtraComponentBase,
                              public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int extraHeight = 90, gap = 10;

    multi_output_wrapper (T* objectToShow, orvo::PooledUIUpdater* updater)
        : SimpleTimer (updater, true),
          object (objectToShow),
          editor (std::make_unique<E> (updater)),
          outputList (createOutputListEditor (objectToShow != nullptr ? &objectToShow->getOutputs() : nullptr, updater))
    {
        // the two editors tick themselves
        stop();

        addAndMakeVisible (*editor);
        addAndMakeVisible (*outputList);
        updateSize();
    }

    ~multi_output_wrapper() override
    {
        outputList.reset();
        editor.reset();
        object = nullptr;
    }

    void initialise (ParameterSourceObject* node) override     { editor->initialise (node); }
    void timerCallback() override {}

    void updateSize() override
    {
        editor->updateSize();
        setSize (editor->getWidth(), editor->getHeight() + extraHeight);
        resized();
    }

    void resized() override
    {
        auto b = getLocalBounds();
        editor->setBounds (b.removeFromTop (juce::jmin (b.getHeight(), editor->getHeight())));
        b.removeFromTop (juce::jmin (b.getHeight(), gap));
        outputList->setBounds (b);
    }

    E& getEditor() noexcept                         { return *editor; }
    juce::Component& getOutputListEditor() noexcept { return *outputList; }

    /** The node object, or null once it was deleted. */
    T* getObject() const                            { return dynamic_cast<T*> (object.get()); }

private:
    juce::WeakReference<mothernode> object;
    std::unique_ptr<E> editor;
    std::unique_ptr<juce::Component> outputList;

    JUCE_DECLARE_NON_COPYABLE (multi_output_wrapper)
};

} // namespace lattix::parameter::ui
