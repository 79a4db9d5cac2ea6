/*
 * Links a slider to the matrix modulators whose target id matches its own. The constructor does
 * all the wiring: it collects the matching modulators, registers the first one's modulation query
 * with the content owner, then listens to the slider's attribute on the script processor. From
 * then on control flows one way, from that attribute through attributeChanged() to the modulators.
 * The same component index serves the query and the listener, so both refer to the same slider.
 */
#include "scripting/components/ScriptSliderMatrixConnection.h"

#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponentHelpers.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/matrix/MatrixConnections.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace orvo
{
namespace ScriptingApi
{

// Copies of a ValueTree share their content, so matrixData shows later edits to the connections.
// The slider is held weakly and can be deleted first.
Content::ScriptSlider::MatrixConnectionBase::MatrixConnectionBase (ScriptSlider& s, const juce::ValueTree& data, const juce::String& id)
    : ControlledObject (getMainControllerOf (s)),
      slider (&s),
      matrixData (data),
      targetId (id)
{
    if (auto* mc = getMainController())
        container = findFirstGlobalModulatorContainer (mc->getMainSynthChain());
}

Content::ScriptSlider::MatrixConnectionBase::~MatrixConnectionBase() = default;

//==============================================================================
Content::ScriptSlider::MultiMatrixModulatorConnection::MultiMatrixModulatorConnection (ScriptSlider& s, const juce::ValueTree& data,
                                                                                      const juce::String& id)
    : MatrixConnectionBase (s, data, id),
      Processor::AttributeListener (getMainControllerOf (s)->getRootDispatcher())
{
    auto* mc = getMainController();
    juce::Array<MatrixModulator*> found;

    {
        // The iterator takes its snapshot under the iterator lock; matching runs without it.
        ProcessorIterator<MatrixModulator> iter (mc->getMainSynthChain());

        while (auto* m = iter.next())
            found.add (m);
    }

    for (auto* m : found)
    {
        // getMatrixTargetId() falls back to the module id when no custom id is set.
        if (m->getMatrixTargetId() == targetId)
            modulators.add (m);
    }

    // Without a match nothing is registered: registeredIndex stays -1 and scriptProcessor stays
    // null, so the destructor has no listener to remove.
    if (modulators.isEmpty())
        return;

    // The list holds plain Processor references, and the query function needs the MatrixModulator
    // type back.
    auto* first = dynamic_cast<MatrixModulator*> (modulators.getFirst().get());
    auto* owner = s.getContentOwner();

    if (first == nullptr || owner == nullptr)
        return;

    auto query = first->getModulationQueryFunction (MatrixModulator::Value);

    auto* content = s.getParentContent();
    auto index = content != nullptr ? content->getComponentIndex (&s) : -1;

    // A slider that the content doesn't list yet gets the index after the last component: with
    // five components present, that is 5.
    if (index < 0)
        index = content != nullptr ? content->getNumComponents() : 0;

    owner->setModulationQueryFunction (index, first, query);
    registeredIndex = index;

    if (auto* p = owner->getContentProcessor())
    {
        // Kept weakly, so that the destructor can tell whether the processor still exists.
        scriptProcessor = p;
        const auto attribute = (juce::uint16) owner->getAttributeIndexForComponent (index);
        p->addAttributeListener (this, &attribute, 1, dispatch::DispatchType::sync);
    }
}

Content::ScriptSlider::MultiMatrixModulatorConnection::~MultiMatrixModulatorConnection()
{
    getDispatchListener().disconnectAllSignals();

    if (auto* p = scriptProcessor.get())
        p->removeAttributeListener (this, dispatch::DispatchType::sync);
}

juce::ReferenceCountedObject* Content::ScriptSlider::MultiMatrixModulatorConnection::getSourceObject (int) const
{
    // No source has an object of its own here, whatever its index.
    return nullptr;
}

MatrixIds::Helpers::TargetData Content::ScriptSlider::MultiMatrixModulatorConnection::getTargetData (int sourceIndex) const
{
    auto* s = slider.get();

    if (s == nullptr)
        return {};

    // The slider itself is the target the popups describe: its value is what every connected
    // modulator's "Value" follows.
    auto data = s->getParameterTargetData();
    auto* owner = s->getContentOwner();
    data.processor = owner != nullptr ? owner->getContentProcessor() : nullptr;
    // Only this part depends on the source: the row is looked up by source index and target id.
    data.connection = MatrixIds::Helpers::getConnection (matrixData, sourceIndex, targetId);
    return data;
}

void Content::ScriptSlider::MultiMatrixModulatorConnection::attributeChanged (Processor* p, juce::uint16 attributeIndex)
{
    if (p == nullptr)
        return;

    // Read back from the processor, then passed on unscaled: 0.5 reaches each living modulator as
    // 0.5.
    const auto value = p->getAttribute (attributeIndex);

    for (auto& m : modulators)
        if (auto* target = m.get())
            target->setAttribute (MatrixModulator::Value, value, dispatch::DispatchType::async);
}

} // namespace ScriptingApi
} // namespace orvo
