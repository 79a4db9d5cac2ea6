#include "lattix/core/WrapperNode.h"

#include "lattix/core/ConnectionBase.h"
#include "lattix/core/ConnectionSourceManager.h"
#include "lattix/core/DspNetwork.h"
#include "engine/main_controller/MainController.h"

#include <atomic>

namespace lattix
{

WrapperNode::WrapperNode (DspNetwork* n, const juce::ValueTree& d)
    : NodeBase (n, d)
{
}

WrapperNode::~WrapperNode() = default;

//==============================================================================
namespace
{
    std::atomic<WrapperNode::EditorLookup>& editorLookup()
    {
        static std::atomic<WrapperNode::EditorLookup> lookup { nullptr };
        return lookup;
    }
}

void WrapperNode::setEditorLookup (EditorLookup lookup) noexcept
{
    editorLookup().store (lookup);
}

WrapperNode::EditorEntry WrapperNode::findEditor (const juce::String& factoryPath)
{
    if (auto lookup = editorLookup().load())
        return lookup (factoryPath);

    return {};
}

juce::Component* WrapperNode::makeExtraComponent()
{
    if (extraComponentFactory == nullptr)
        return nullptr;

    auto* address = editorTarget == EditorTarget::dataSlot ? getEditedDataSlot() : getEditedObjectPtr();

    if (address == nullptr)
        return nullptr;

    orvo::PooledUIUpdater* updater = nullptr;

    if (auto* n = getRootNetwork())
        if (auto* owner = n->getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                updater = mc->getGlobalUIUpdater();

    return extraComponentFactory (address, updater);
}

juce::ValueTree WrapperNode::getModulationTargetTree()
{
    auto t = data.getChildWithName (PropertyIds::ModulationTargets);

    if (! t.isValid())
    {
        t = juce::ValueTree (PropertyIds::ModulationTargets);
        data.addChild (t, -1, getUndoManager());
    }

    return t;
}

juce::var WrapperNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    if (target == nullptr || target->getParentNode() == nullptr)
        return {};

    auto outputs = data.getChildWithName (PropertyIds::SwitchTargets);
    auto output = outputs.getChild ((int) source);

    if (! output.isValid())
        return {};

    auto* um = getUndoManager();
    auto connections = output.getChildWithName (PropertyIds::Connections);

    if (! connections.isValid())
    {
        connections = juce::ValueTree (PropertyIds::Connections);
        output.addChild (connections, -1, um);
    }

    auto c = ConnectionSourceManager::getOrCreateConnection (connections, target->getParentNode()->getId(), target->getId(), um);
    return juce::var (new ConnectionBase (getRootNetwork(), c));
}

juce::String WrapperNode::getWrongParameterListMessage (const juce::String& nodeId, const juce::ValueTree& stored,
                                                        const parameter::data::List& descriptions)
{
    juce::String s;
    s << "Error when loading " << nodeId << ": Wrong parameter list in XML data:  \n> ";

    for (auto c : stored)
        s << "`" << c[PropertyIds::ID].toString() << "`, ";

    s << "  \nExpected parameter list:  \n> ";

    for (auto& d : descriptions)
        s << "`" << d.id << "`, ";

    return s;
}

void WrapperNode::initParameters (const parameter::data::List& descriptions, bool checkStoredList)
{
    auto* um = getUndoManager();
    auto parameterTree = getParameterTree();

    if (checkStoredList && parameterTree.getNumChildren() > 0)
    {
        bool matches = true;

        for (int i = 0; i < descriptions.size(); ++i)
            if (parameterTree.getChild (i)[PropertyIds::ID].toString() != descriptions.getReference (i).id)
                matches = false;

        if (! matches)
            if (auto* n = getRootNetwork())
                n->getErrorHandler().addError (this, Error::InitialisationError,
                                               getWrongParameterListMessage (data[PropertyIds::ID].toString(), parameterTree, descriptions));
    }

    for (auto& d : descriptions)
    {
        auto pt = parameterTree.getChildWithProperty (PropertyIds::ID, d.id);

        if (! pt.isValid())
        {
            pt = d.createValueTree();
            parameterTree.addChild (pt, -1, um);
        }

        auto* p = new Parameter (this, pt);
        p->setDynamicParameter (parameter::dynamic_base::createForTree (pt, d.callback));
        p->valueNames = d.valueNames;
        addParameter (p);
    }
}

} // namespace lattix
