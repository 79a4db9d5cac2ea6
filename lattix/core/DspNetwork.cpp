#include "lattix/core/DspNetwork.h"
#include "lattix/core/FaustManager.h"
#include "lattix/core/SelectionUpdater.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/project/ui/MessageWithIcon.h"

#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/containers/CloneNode.h"
#include "lattix/core/containers/NodeContainerFactory.h"
#include "lattix/core/nodes/CoreFactory.h"
#include "lattix/core/routing/RoutingFactory.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lattix
{

struct DspNetwork::HolderRef
{
    juce::WeakReference<NetworkHolder> holder;
};

struct DspNetwork::IdIndex  : private juce::ValueTree::Listener
{
    /** Goes stale when a node of the tree is renamed: the nodes are filed by their ids. A load
        renames the nodes it makes before it files them; it says so with `renamingNewNode`.
    */
    void followRenamesIn (const juce::ValueTree& networkTree)
    {
        watched = networkTree;
        watched.addListener (this);
    }

    void rebuild (const NodeBase::List& list, const NodeBase::Holder* h)
    {
        holder = h;
        stale = false;
        nodesById.clear();
        members.clear();
        takenRuns.clear();

        for (auto* n : list)
            add (n);
    }

    void add (NodeBase* n)
    {
        if (n != nullptr && members.insert (n).second)
            nodesById[n->getValueTree()[PropertyIds::ID].toString()].push_back (n);
    }

    bool hasNodeWithId (const juce::String& nodeId) const
    {
        return nodesById.find (nodeId) != nodesById.end();
    }

    const NodeBase::Holder* holder = nullptr;
    std::atomic<bool> stale { true };   // a rename on another thread marks it too
    bool renamingNewNode = false;

    /** Each id's nodes in the order of the list. */
    std::unordered_map<juce::String, std::vector<NodeBase*>> nodesById;
    std::unordered_set<const NodeBase*> members;

    /** For an id's base, a range of numbers that are all ids of nodes after the base: the next
        search from inside it starts at its end. Nodes only join while the index lasts, so a
        range stays taken; many nodes sharing one id each find the next number at once.
    */
    std::unordered_map<juce::String, std::pair<int, int>> takenRuns;

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override
    {
        // an error window of the load runs a message loop, where a node made already may be renamed
        if (property == PropertyIds::ID && ! renamingNewNode && t.hasType (PropertyIds::Node))
            stale = true;
    }

    juce::ValueTree watched;
};

/** Keeps the id index for its lifetime, unless an outer scope keeps it already. */
class DspNetwork::IndexedLoadScope
{
public:
    explicit IndexedLoadScope (const DspNetwork& n)
        : network (n)
    {
        void* none = nullptr;

        // a thread that finds another one loading keeps walking the list
        if (network.idIndexThread.compare_exchange_strong (none, juce::Thread::getCurrentThreadId()))
        {
            owner = true;
            network.idIndex = std::make_unique<IdIndex>();
            network.idIndex->followRenamesIn (network.data);
        }
    }

    ~IndexedLoadScope()
    {
        if (owner)
        {
            network.idIndex.reset();
            network.idIndexThread.store (nullptr);
        }
    }

private:
    const DspNetwork& network;
    bool owner = false;

    JUCE_DECLARE_NON_COPYABLE (IndexedLoadScope)
};

DspNetwork::IdIndex* DspNetwork::getIdIndex() const
{
    if (idIndexThread.load() != juce::Thread::getCurrentThreadId() || idIndex == nullptr)
        return nullptr;

    const NodeBase::Holder* current = currentNodeHolder != nullptr ? currentNodeHolder.get() : this;

    if (idIndex->stale || idIndex->holder != current)
        idIndex->rebuild (getCurrentNodeList(), current);

    return idIndex.get();
}

void DspNetwork::invalidateIdIndex() const
{
    if (idIndexThread.load() == juce::Thread::getCurrentThreadId() && idIndex != nullptr)
        idIndex->stale = true;
}

namespace
{
struct LibraryFactories
{
    std::mutex lock;
    std::vector<DspNetwork::FactoryCreator> creators;
};

LibraryFactories& getLibraryFactories()
{
    static LibraryFactories f;
    return f;
}

/** The number an id ends in, read as juce::String::getTrailingIntValue() reads it (a minus
    before the digits makes it negative), which overflows an int past nine digits. A number
    outside int, or int's largest (which has no next number to count up to), counts as none:
    0, as for an id without one.
*/
int getTrailingIdNumber (const juce::String& id) noexcept
{
    const auto start = id.getCharPointer();
    auto t = start.findTerminatingNull();
    juce::int64 n = 0, mult = 1;

    while (t != start)
    {
        --t;
        const auto c = *t;

        if (! juce::CharacterFunctions::isDigit (c))
        {
            if (c == '-')
                n = -n;

            break;
        }

        const auto digit = (juce::int64) (c - '0');

        // leading zeros past the tenth digit add nothing; any other digit there leaves int
        if (mult > 1000000000LL)
        {
            if (digit != 0)
                return 0;

            continue;
        }

        n += mult * digit;
        mult *= 10;
    }

    return n < (juce::int64) std::numeric_limits<int>::max() && n >= (juce::int64) std::numeric_limits<int>::min() ? (int) n : 0;
}

std::atomic<DspNetwork::FactoryCreator>& getTemplateFactoryCreator()
{
    static std::atomic<DspNetwork::FactoryCreator> creator { nullptr };
    return creator;
}

struct NetworkWrappers
{
    static DspNetwork* n (orvo::ApiClass* c) { return static_cast<DspNetwork*> (c); }

    /** The script's node creation and removal change the network's trees on its thread while
        editors join and leave them: under the write side of the tree lock.
    */
    struct ScopedTreeEdit
    {
        explicit ScopedTreeEdit (orvo::ApiClass* c) : lock (n (c)->getTreeLock()), guard (lock.get()) {}

        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalWriteLock guard;
    };

    /** The script's get reads the node trees while the network editor stores into them on the
        message thread under the write side: it holds the read side.
    */
    struct ScopedTreeRead
    {
        explicit ScopedTreeRead (orvo::ApiClass* c) : lock (n (c)->getTreeLockForScriptRead()), guard (lock.get()) {}

        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalReadLock guard;
    };

    static juce::var processBlock (orvo::ApiClass* c, juce::var data)  { n (c)->processScriptBuffers (data); return {}; }
    static juce::var prepareToPlay (orvo::ApiClass* c, juce::var sr, juce::var bs) { n (c)->prepareToPlay ((double) sr, (double) bs); return {}; }

    static juce::var create (orvo::ApiClass* c, juce::var path, juce::var id)
    {
        const ScopedTreeEdit e (c);
        auto r = n (c)->create (path.toString(), id.toString());
        return r.isObject() ? r : juce::var();
    }

    static juce::var createAndAdd (orvo::ApiClass* c, juce::var path, juce::var id, juce::var parent)
    {
        const ScopedTreeEdit e (c);
        return n (c)->createAndAdd (path.toString(), id.toString(), parent);
    }

    static juce::var get (orvo::ApiClass* c, juce::var id)      { const ScopedTreeRead r (c); return n (c)->get (id); }
    static juce::var setForwardControlsToParameters (orvo::ApiClass* c, juce::var v) { n (c)->setForwardControlsToParameters ((bool) v); return {}; }
    static juce::var setParameterDataFromJSON (orvo::ApiClass* c, juce::var o)      { const ScopedTreeEdit e (c); return n (c)->setParameterDataFromJSON (o); }
    static juce::var createTest (orvo::ApiClass*, juce::var)    { return {}; }
    static juce::var clear (orvo::ApiClass* c, juce::var a, juce::var b) { const ScopedTreeEdit e (c); n (c)->clear ((bool) a, (bool) b); return {}; }
    static juce::var createFromJSON (orvo::ApiClass* c, juce::var o, juce::var p) { const ScopedTreeEdit e (c); return n (c)->createFromJSON (o, p); }
    static juce::var undo (orvo::ApiClass* c)                   { const ScopedTreeEdit e (c); return n (c)->undo(); }
};
} // namespace

void DspNetwork::addLibraryFactory (FactoryCreator creator)
{
    auto& library = getLibraryFactories();
    const std::lock_guard<std::mutex> sl (library.lock);

    if (creator != nullptr && std::find (library.creators.begin(), library.creators.end(), creator) == library.creators.end())
        library.creators.push_back (creator);
}

void DspNetwork::setTemplateFactory (FactoryCreator creator)
{
    getTemplateFactoryCreator().store (creator);
}

DspNetwork::DspNetwork (orvo::ScriptEngineOwner* processor, juce::ValueTree networkTree, bool isPolyphonic)
    : ConstScriptingObject (processor, 2),
      faustManager (std::make_unique<FaustManager> (processor)),
      data (networkTree),
      polyphonic (isPolyphonic),
      parentHolder (std::make_unique<HolderRef>()),
      voiceIndexHandler (isPolyphonic)
{
    parentHolder->holder = dynamic_cast<NetworkHolder*> (processor);

    tempoSyncer.onTempoChange (120.0);
    tempoSyncer.setModValue (&modValue);

    // the event-data nodes find the routing manager once the controller holds one
    addLateInitialiser ([this]
    {
        auto* mc = getMainController();
        auto* manager = mc != nullptr ? dynamic_cast<routing::GlobalRoutingManager*> (mc->getGlobalRoutingManager()) : nullptr;

        if (manager == nullptr)
            return false;

        routingManagerData = manager;
        tempoSyncer.setRoutingManager (routingManagerData);
        return true;
    });

    voiceIndexHandler.setTempoSyncer (&tempoSyncer);

    if (auto* owner = dynamic_cast<orvo::ControlledObject*> (processor))
    {
        if ((tempoSource = owner->getMainController()) != nullptr)
        {
            tempoSyncer.bindToMasterClock (tempoSource->getMasterClock());
            tempoSource->addTempoListener (&tempoSyncer);
        }
    }

    auto setDefault = [this] (const juce::Identifier& key, const juce::var& value)
    {
        if (! data.hasProperty (key))
            data.setProperty (key, value, nullptr);
    };

    setDefault (PropertyIds::AllowCompilation, false);
    setDefault (PropertyIds::AllowPolyphonic, isPolyphonic);
    setDefault (PropertyIds::CompileChannelAmount, 2);
    setDefault (PropertyIds::ModulationBlockSize, 0);
    setDefault (PropertyIds::HasTail, true);
    setDefault (PropertyIds::SuspendOnSilence, false);
    hasTail.referTo (data, PropertyIds::HasTail, nullptr, true);
    suspendOnSilence.referTo (data, PropertyIds::SuspendOnSilence, nullptr, false);
    setDefault (PropertyIds::Version, "0.0.0");

    // The node library registers the others (math, envelope, analyse, fx, control, dynamics,
    // filters, jdsp and the project's); they join here and are put in order below.
    factories.add (new NodeContainerFactory (this));
    factories.add (new core::Factory (this));
    factories.add (new routing::Factory (this));

    {
        auto& library = getLibraryFactories();
        const std::lock_guard<std::mutex> sl (library.lock);

        // A library factory of an id the network lists already adds its nodes to that
        // factory, so each id stays one entry of the list.
        for (auto creator : library.creators)
        {
            std::unique_ptr<NodeFactory> f (creator (this));

            if (f == nullptr)
                continue;

            auto existing = std::find_if (factories.begin(), factories.end(),
                                          [&] (NodeFactory* e) { return e->getId() == f->getId(); });

            if (existing != factories.end())
                (*existing)->addItemsOf (*f);
            else if (f->getId() != juce::Identifier ("project") || parentHolder->holder != nullptr)
                factories.add (f.release());    // compiled nodes only for a processor that holds networks
        }
    }

    // Lookups and the editor's lists walk the factories in this order, whichever registered
    // first; ids not named here keep their place after these.
    {
        static const juce::StringArray installationOrder { "container", "core", "math", "envelope", "routing", "analyse",
                                                           "fx", "control", "dynamics", "filters", "jdsp", "project" };

        struct ByInstallationOrder
        {
            static int rank (const NodeFactory* f)
            {
                const auto i = installationOrder.indexOf (f->getId().toString());
                return i < 0 ? installationOrder.size() : i;
            }

            int compareElements (const NodeFactory* a, const NodeFactory* b) const
            {
                return rank (a) - rank (b);
            }
        };

        ByInstallationOrder order;
        factories.sort (order, true);
    }

    for (auto* f : factories)
        factoryRefs.add (f);

    libraryLoader = new orvo::DspFactory::LibraryLoader (processor);

    id = data[PropertyIds::ID].toString();

    const bool acceptableDepth = getTreeDepth (data) <= maxTreeDepth;

    if (auto rootTree = data.getChild (0); acceptableDepth && rootTree.hasType (PropertyIds::Node))
        root = createFromValueTree (true, rootTree, true);

    parameterHandler.setRootNode (root.get());

    if (root != nullptr)
    {
        rootIdListener.setCallback (root->getValueTree(), { PropertyIds::ID }, orvo::valuetree::AsyncMode::Synchronously,
                                    [this] (const juce::Identifier&, const juce::var& v)
                                    {
                                        if (root != nullptr)
                                            errorHandler.checkRootId (root.get(), v.toString(), id);
                                    });
    }

    addFunction1 ("processBlock", NetworkWrappers::processBlock);
    addFunction2 ("prepareToPlay", NetworkWrappers::prepareToPlay);
    addFunction2 ("create", NetworkWrappers::create);
    addFunction3 ("createAndAdd", NetworkWrappers::createAndAdd);
    addFunction1 ("get", NetworkWrappers::get);
    addFunction1 ("setForwardControlsToParameters", NetworkWrappers::setForwardControlsToParameters);
    addFunction1 ("setParameterDataFromJSON", NetworkWrappers::setParameterDataFromJSON);
    addFunction1 ("createTest", NetworkWrappers::createTest);
    addFunction2 ("clear", NetworkWrappers::clear);
    addFunction2 ("createFromJSON", NetworkWrappers::createFromJSON);
    addFunction0 ("undo", NetworkWrappers::undo);

    selectionUpdater = std::make_unique<SelectionUpdater> (*this);
    stopTimer();

    if (! acceptableDepth)
        return;

    nodeRemovalListener.setTypesToWatch ({ PropertyIds::Node });
    nodeRemovalListener.setCallback (data, orvo::valuetree::AsyncMode::Synchronously, [this] (juce::ValueTree& child, bool wasAdded)
    {
        if (wasAdded)
            return;

        if (auto* n = findNodeForTree (child, false))
            errorHandler.removeError (n, Error::AllRemovable);
    });

    nodeOrderListener.setTypesToWatch ({ PropertyIds::Node });
    // the listener reports every existing node tree at once: sort once after that instead
    nodeOrderListener.setCallback (data, orvo::valuetree::AsyncMode::Synchronously, [this] (juce::ValueTree&, bool)
    {
        if (nodeOrderListenerReady)
            sortNodeList();
    });

    nodeOrderListenerReady = true;
    sortNodeList();

    externalModulation.restoreFromValueTree (data);
    externalModulationListener = std::make_unique<ExternalModulationListener> (*this);
    data.addListener (externalModulationListener.get());

    runLateInitialisers();

    if (root != nullptr)
    {
        auto parameterTree = root->getValueTree().getOrCreateChildWithName (PropertyIds::Parameters, root->getUndoManager());
        rootParameterListener.setCallback (parameterTree, orvo::valuetree::AsyncMode::Synchronously,
                                           [this] (juce::ValueTree&, bool) { updateAttributeCount(); });
    }
}

bool DspNetwork::isDebuggedNetwork() const
{
    auto* h = getParentHolder();
    return h != nullptr && h->getDebuggedNetwork() == this;
}

juce::Array<juce::WeakReference<Parameter>> DspNetwork::getMarkedParameters() const
{
    juce::Array<juce::WeakReference<Parameter>> marked;

    for (auto* n : nodes)
    {
        if (n == nullptr || ! isConnectedToRoot (n))
            continue;

        for (int i = 0; i < n->getNumParameters(); ++i)
            if (auto* p = n->getParameterFromIndex (i); p != nullptr && p->isMarked)
                marked.add (p);
    }

    return marked;
}

void DspNetwork::updateAttributeCount()
{
    auto* h = getParentHolder();

    if (h == nullptr || h->getActiveNetwork() != this)
        return;

    if (auto* p = dynamic_cast<orvo::Processor*> (getScriptProcessor()))
    {
        // a synthesiser counts attributes of its own beyond its parameters
        const auto count = juce::jmax (p->getNumParameters(), p->getNumAttributes());
        p->getDispatcher().setNumAttributes ((juce::uint16) juce::jmin (count, (int) orvo::dispatch::library::Processor::maxNumAttributes));
    }
}

//==============================================================================
void DspNetwork::ExternalModulationListener::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id)
{
    if (id == PropertyIds::ExternalModulation || id == PropertyIds::ModulationBlockSize)
        network.updateExternalModulation();
}

void DspNetwork::ExternalModulationListener::valueTreeChildAdded (juce::ValueTree&, juce::ValueTree& child)
{
    if (child.hasType (PropertyIds::Connection))
        network.updateExternalModulation();
}

void DspNetwork::ExternalModulationListener::valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree& child, int)
{
    if (child.hasType (PropertyIds::Connection))
        network.updateExternalModulation();
}

void DspNetwork::updateExternalModulation()
{
    const auto largest = juce::jmax (1, lastBlockSize);
    const auto blockSizeBefore = externalModulation.getModulationBlockSize (largest);

    // One write guard over the table and the preparation: a block processed between the two
    // would be cut into chunks larger than the nodes were prepared for.
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* h = getParentHolder())
        sl.emplace (h->getConnectionLock(), prepared.load());

    externalModulation.restoreFromValueTree (data);

    // the nodes are prepared for the chunks they will get
    if (externalModulation.getModulationBlockSize (largest) != blockSizeBefore
        && specs.numChannels > 0 && lastSampleRate > 0.0 && lastBlockSize > 0)
        prepareToPlay (lastSampleRate, (double) lastBlockSize);
}

DspNetwork::~DspNetwork()
{
    if (tempoSource != nullptr)
        tempoSource->removeTempoListener (&tempoSyncer);

    if (externalModulationListener != nullptr)
        data.removeListener (externalModulationListener.get());

    stopTimer();
    nodeRemovalListener.reset();
    nodeOrderListener.reset();
    rootIdListener.reset();
    rootParameterListener.reset();
    root = nullptr;

    // Containers release their children as they go; release the list from the end so the
    // children outlive nothing that refers to them.
    nodes.clear();
    factoryRefs.clear();
    masterReference.clear();
    templateFactory.reset();
    factories.clear();

    // last, so that nothing torn down above finds the selection gone
    releaseSelection();
}

void DspNetwork::releaseSelection()
{
    // The selection's broadcaster and the updater that listens to it belong to the message
    // thread, which may be telling the updater a change at this moment; freeing them on
    // another thread would pull both from under it. Elsewhere they go to the message thread
    // (the updater first); without a message loop there is nobody to race with.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();

    if (mm == nullptr || mm->isThisTheMessageThread())
    {
        selectionUpdater.reset();
        selection.reset();
        return;
    }

    struct Parts
    {
        std::unique_ptr<Selection> selection;
        std::unique_ptr<SelectionUpdater> updater;    // declared last: freed first
    };

    auto parts = std::make_shared<Parts>();
    parts->selection = std::move (selection);
    parts->updater = std::move (selectionUpdater);

    // when the loop has ended the job is dropped here, and the parts with it
    juce::MessageManager::callAsync ([parts]
    {
        parts->updater.reset();
        parts->selection.reset();
    });
}

int DspNetwork::getTreeDepth (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return 0;

    // each entry: a tree and its level
    std::vector<std::pair<juce::ValueTree, int>> pending { { tree, 1 } };
    int deepest = 0;

    while (! pending.empty())
    {
        auto [t, level] = pending.back();
        pending.pop_back();
        deepest = juce::jmax (deepest, level);

        for (auto c : t)
            pending.emplace_back (c, level + 1);
    }

    return deepest;
}

kurn::ExternalDataHolder* DspNetwork::getExternalDataHolder() const
{
    if (auto* h = externalDataHolder.get())
        return h;

    return dynamic_cast<kurn::ExternalDataHolder*> (getParentHolder());
}

NetworkHolder* DspNetwork::getParentHolder() const
{
    return parentHolder->holder.get();
}

orvo::MainController* DspNetwork::getMainController() const
{
    auto* owner = getScriptProcessor();

    if (auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr)
        return mc;

    return tempoSource;
}

std::shared_ptr<orvo::SpinReadWriteLock> DspNetwork::getTreeLockForScriptRead() const
{
    auto* mc = getMainController();

    if (mc != nullptr && mc->getKillStateHandler().getCurrentThread() == orvo::MainController::KillStateHandler::AudioThread)
        return nullptr;

    return treeLock;
}

//==============================================================================
NodeBase* DspNetwork::createFromValueTree (bool createPolyIfAvailable, juce::ValueTree nodeTree, bool forceCreate)
{
    if (! nodeTree.hasType (PropertyIds::Node))
        return nullptr;

    const IndexedLoadScope indexed (*this);
    const auto nodeId = nodeTree[PropertyIds::ID].toString();
    const bool poly = polyphonic && createPolyIfAvailable;

    if (! forceCreate)
        if (auto* existing = findNodeById (nodeId))
            return existing;

    if (creationDepth >= maxNestingDepth)
        return nullptr;

    const juce::ScopedValueSetter<int> depthScope (creationDepth, creationDepth + 1);

    if (nodeTree[PropertyIds::FactoryPath].toString().upToFirstOccurrenceOf (".", false, false) == "template")
        return createFromTemplate (nodeTree);

    for (auto child : nodeTree.getChildWithName (PropertyIds::Nodes))
    {
        if (createFromValueTree (poly, child, forceCreate) == nullptr)
        {
            // the child is skipped; a user loading on the message thread is told which one
            const auto message = "Error at node `" + nodeId + "`:  \n> Can't create node with factory path `"
                               + child[PropertyIds::FactoryPath].toString() + "`";

            if (juce::MessageManager::existsAndIsCurrentThread())
                orvo::MessageWithIcon::showMessageWindow ("Error", message, orvo::MessageWithIcon::Error);
        }
    }

    for (auto& f : factoryRefs)
    {
        auto* factory = f.get();

        if (factory == nullptr)
            continue;

        factory->setNetworkToUse (this);
        NodeBase::Ptr newNode = factory->createNode (nodeTree, poly);

        if (newNode == nullptr)
            continue;

        if (lastSampleRate > 0.0)
        {
            try
            {
                newNode->prepare (specs);
            }
            catch (Error& e)
            {
                errorHandler.addError (newNode.get(), e);
            }
        }

        UsedIds unused;
        const auto uniqueId = makeUniqueId (nodeId, unused);

        if (uniqueId != nodeId)
        {
            // the node is filed under its new id when it joins the list
            std::optional<juce::ScopedValueSetter<bool>> ownRename;

            if (idIndex != nullptr && idIndexThread.load() == juce::Thread::getCurrentThreadId())
                ownRename.emplace (idIndex->renamingNewNode, true);

            nodeTree.setProperty (PropertyIds::ID, uniqueId, newNode->getUndoManager());
            newNode->setId (uniqueId);
        }

        {
            // The holder walks the node list to reconnect it on another thread: the node joins
            // the list and connects in one step.
            std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

            if (auto* h = getParentHolder())
                sl.emplace (h->getConnectionLock(), true);

            if (auto* index = getIdIndex())
            {
                if (index->members.count (newNode.get()) == 0)
                {
                    getCurrentNodeHolder()->nodes.add (newNode.get());
                    index->add (newNode.get());
                }
            }
            else
            {
                getCurrentNodeHolder()->nodes.addIfNotAlreadyThere (newNode.get());
            }

            // Until now the node was built and prepared on this thread alone; from here the
            // audio thread may render it, so values from other threads wait for it. Nodes of
            // another holder (the browser's previews) keep taking them at once.
            if (getCurrentNodeHolder() == this && ! newNode->parametersHandOver)
            {
                newNode->parametersHandOver = true;

                for (auto* p : newNode->parameters)
                    p->joinHandOver();
            }

            // A node whose object reads cables, global modulators or models finds them now.
            newNode->connectToRuntimeTargets (true);
        }
        return newNode.get();
    }

    return nullptr;
}

NodeBase* DspNetwork::createFromTemplate (juce::ValueTree nodeTree)
{
    if (templateFactory == nullptr)
        if (auto creator = getTemplateFactoryCreator().load())
            templateFactory.reset (creator (this));

    if (templateFactory == nullptr)
        return nullptr;

    // The graph is written into the tree before the tree is inserted, and the nodes built on
    // the way write their defaults: none of it may become an undo step, or a redo replays
    // those writes onto the finished graph. Inserting the tree is the one step to undo.
    const juce::ScopedValueSetter<bool> noUndo (undoEnabled, false);

    templateFactory->setNetworkToUse (this);
    return templateFactory->createNode (nodeTree, false);
}

juce::var DspNetwork::get (const juce::var& idOrNode) const
{
    if (auto* n = dynamic_cast<NodeBase*> (idOrNode.getObject()))
        return juce::var (n);

    const auto text = idOrNode.toString();

    if (text.isEmpty())
        return {};

    if (text == data[PropertyIds::ID].toString())
        return root != nullptr ? juce::var (root.get()) : juce::var();

    if (auto* index = getIdIndex())
    {
        const auto it = index->nodesById.find (text);

        if (it == index->nodesById.end())
            return {};

        for (auto* n : it->second)
            if (n->getValueTree()[PropertyIds::ID].toString() == text)
                return juce::var (n);

        // renamed behind the index's back: the walk below finds the node
    }

    for (auto* n : getCurrentNodeList())
        if (n->getValueTree()[PropertyIds::ID].toString() == text)
            return juce::var (n);

    return {};
}

NodeBase* DspNetwork::findNodeById (const juce::String& nodeId) const
{
    return dynamic_cast<NodeBase*> (get (nodeId).getObject());
}

NodeBase* DspNetwork::findNodeForTree (const juce::ValueTree& nodeTree, bool createIfMissing)
{
    if (! nodeTree.isValid())
        return nullptr;

    if (auto* index = getIdIndex())
        if (const auto it = index->nodesById.find (nodeTree[PropertyIds::ID].toString()); it != index->nodesById.end())
            for (auto* n : it->second)
                if (n->getValueTree() == nodeTree)
                    return n;

    for (auto* n : getCurrentNodeList())
        if (n->getValueTree() == nodeTree)
            return n;

    // a holder of its own (the browser's previews) gets the nodes of trees it is shown
    if (createIfMissing && currentNodeHolder != nullptr)
        return createFromValueTree (true, nodeTree, true);

    return nullptr;
}

juce::String DspNetwork::makeUniqueId (const juce::String& nodeId, UsedIds& usedIds) const
{
    if (findNodeById (nodeId) == nullptr && usedIds.count (nodeId) == 0)
        return nodeId;

    // the load's index, or one for this search made in one walk of the list
    IdIndex ownIndex;
    auto* index = getIdIndex();

    if (index == nullptr)
    {
        ownIndex.rebuild (getCurrentNodeList(), nullptr);
        index = &ownIndex;
    }

    const auto n = getTrailingIdNumber (nodeId);
    const auto numberText = n != 0 ? juce::String (n) : juce::String();
    const auto rootId = root != nullptr ? data[PropertyIds::ID].toString() : juce::String();

    // The first free id of the base with a number from `first` on, or nothing once the numbers
    // would pass int's end (a stored id can sit just below it).
    auto search = [&] (const juce::String& base, int first) -> juce::String
    {
        constexpr auto last = std::numeric_limits<int>::max();

        // the numbers that ids of nodes take after the base, past a range known to be taken
        auto i = first;
        auto& run = index->takenRuns[base];
        const auto inRun = run.first < run.second && run.first <= i && i <= run.second;
        const auto runStart = inRun ? run.first : i;

        if (inRun)
            i = run.second;

        while (index->hasNodeWithId (base + juce::String (i)))
        {
            if (i == last)
                return {};

            ++i;
        }

        run = { runStart, i };

        // the root's id and the used ids take numbers too
        for (;; ++i)
        {
            auto candidate = base + juce::String (i);

            if (! index->hasNodeWithId (candidate) && usedIds.count (candidate) == 0
                 && (rootId.isEmpty() || candidate != rootId))
            {
                usedIds.insert (candidate);
                return candidate;
            }

            if (i == last)
                return {};
        }
    };

    if (n != 0)
        if (auto candidate = search (nodeId.substring (0, nodeId.lastIndexOf (numberText)), n + 1); candidate.isNotEmpty())
            return candidate;

    // no number, or none left before int's end: the whole id is the base
    return search (nodeId, 1);
}

bool DspNetwork::makeIdsUnique (juce::ValueTree nodeTree, UsedIds& usedIds)
{
    const auto oldId = nodeTree[PropertyIds::ID].toString();
    const auto newId = makeUniqueId (oldId, usedIds);

    if (newId != oldId)
        nodeTree.setProperty (PropertyIds::ID, newId, getUndoManager (false));
    else
        usedIds.insert (oldId);

    for (auto child : nodeTree.getChildWithName (PropertyIds::Nodes))
        makeIdsUnique (child, usedIds);

    return true;
}

bool DspNetwork::removeNodeIfUnused (const juce::String& nodeId, bool keepConnections)
{
    for (int i = 0; i < nodes.size(); ++i)
    {
        auto* n = nodes.getObjectPointer (i);

        if (n->getValueTree()[PropertyIds::ID].toString() != nodeId)
            continue;

        if (root != nullptr && (n == root.get() || n->getValueTree().isAChildOf (root->getValueTree())))
            continue;

        // the holder walks the node list on another thread; the node goes after the guard
        const NodeBase::Ptr removed (n);

        // A detached node kept its connections (a move keeps them), and its macros and
        // modulation sources would otherwise go on calling into it once it is freed. Removing
        // them rebuilds each source's target, under the connection lock, before the node goes.
        if (! keepConnections)
            removeConnectionsTo (nodeId, n);

        {
            std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

            if (auto* h = getParentHolder())
                sl.emplace (h->getConnectionLock(), true);

            nodes.removeObject (removed.get());
        }

        invalidateIdIndex();

        return true;
    }

    return false;
}

void DspNetwork::removeConnectionsTo (const juce::String& nodeId, const NodeBase* leaving)
{
    // another node of the same id keeps what is connected to that id
    for (auto* other : nodes)
        if (other != leaving && other->getValueTree()[PropertyIds::ID].toString() == nodeId)
            return;

    std::vector<juce::ValueTree> connections;
    std::vector<juce::ValueTree> pending { data };

    while (! pending.empty())
    {
        auto t = pending.back();
        pending.pop_back();

        for (auto c : t)
        {
            if (c.hasType (PropertyIds::Connection) && c[PropertyIds::NodeId].toString() == nodeId)
                connections.push_back (c);
            else
                pending.push_back (c);
        }
    }

    auto* um = getUndoManager (false);

    for (auto& c : connections)
        if (auto parentTree = c.getParent(); parentTree.isValid())
            parentTree.removeChild (c, um);
}

bool DspNetwork::isConnectedToRoot (const NodeBase* n) const
{
    if (root == nullptr || n == nullptr)
        return false;

    if (n == root.get())
        return true;

    return n->getValueTree().isAChildOf (root->getValueTree());
}

//==============================================================================
juce::var DspNetwork::create (const juce::String& factoryPath, const juce::String& nodeId)
{
    if (auto* existing = findNodeById (nodeId))
        return juce::var (existing);

    auto newId = nodeId;

    if (newId.isEmpty())
    {
        UsedIds unused;
        newId = makeUniqueId (factoryPath.containsChar ('.') ? factoryPath.fromFirstOccurrenceOf (".", false, false) : factoryPath, unused);
    }

    juce::ValueTree t (PropertyIds::Node);
    t.setProperty (PropertyIds::ID, newId, nullptr);
    t.setProperty (PropertyIds::FactoryPath, factoryPath, nullptr);

    if (auto* n = createFromValueTree (polyphonic, t, false))
        return juce::var (n);

    return {};
}

juce::var DspNetwork::createAndAdd (const juce::String& factoryPath, const juce::String& nodeId, const juce::var& parent)
{
    auto r = create (factoryPath, nodeId);

    if (auto* n = dynamic_cast<NodeBase*> (r.getObject()))
        n->setParent (parent, -1);

    return r;
}

juce::var DspNetwork::createFromJSON (const juce::var& object, const juce::var& parent)
{
    if (! object.isObject())
        return false;

    auto r = createAndAdd (object["FactoryPath"].toString(), object["ID"].toString(), parent);
    auto* node = dynamic_cast<NodeBase*> (r.getObject());

    if (node == nullptr)
        return juce::var::undefined();

    // A node that did not get into its parent (the nesting limit, a move into itself) ends
    // the object's branch: an object may hold itself.
    const auto parentTarget = parent.getObject() == this ? juce::var (root.get()) : parent;

    if (auto* parentNode = dynamic_cast<NodeBase*> (get (parentTarget).getObject()))
        if (node->getValueTree().getParent().getParent() != parentNode->getValueTree())
            return juce::var::undefined();

    if (auto* children = object["Nodes"].getArray())
        for (auto& c : *children)
            if (! createFromJSON (c, r).isObject())
                return juce::var::undefined();

    return r;
}

bool DspNetwork::setParameterDataFromJSON (const juce::var& object)
{
    if (auto* obj = object.getDynamicObject())
    {
        for (auto& nv : obj->getProperties())
        {
            const auto name = nv.name.toString();
            const auto nodeId = name.upToFirstOccurrenceOf (".", false, false);
            const auto parameterId = name.fromFirstOccurrenceOf (".", false, false);

            if (nodeId.isEmpty() || parameterId.isEmpty())
                continue;

            if (auto* n = findNodeById (nodeId))
            {
                if (auto* p = n->getParameterFromName (parameterId))
                {
                    p->getTreeData().setProperty (PropertyIds::Value, (double) nv.value, getUndoManager (false));
                    p->isMarked = true;
                }
            }
        }
    }

    return true;
}

void DspNetwork::clear (bool removeNodesFromSignalChain, bool removeUnusedNodes)
{
    if (removeNodesFromSignalChain && root != nullptr)
    {
        auto* um = getUndoManager (false);
        root->getValueTree().getOrCreateChildWithName (PropertyIds::Nodes, um).removeAllChildren (um);
        root->getParameterTree().removeAllChildren (um);
    }

    if (removeUnusedNodes)
    {
        for (int i = 0; i < nodes.size();)
        {
            auto* n = nodes.getObjectPointer (i);

            if (! n->isActive (true) && removeNodeIfUnused (n->getValueTree()[PropertyIds::ID].toString()))
                continue;

            ++i;
        }
    }

    // the processor's filter data objects still list the filters of the nodes gone
    if (auto* dataHolder = dynamic_cast<kurn::ExternalDataHolder*> (getScriptProcessor()))
        dataHolder->removeDeadFilterSources();
}

juce::StringArray DspNetwork::getAllModuleIds()
{
    juce::StringArray paths;

    for (auto& f : factoryRefs)
    {
        if (auto* factory = f.get())
        {
            factory->setNetworkToUse (this);

            for (auto& item : factory->getMonoNodes())
                paths.add (factory->getId().toString() + "." + item.id.toString());
        }
    }

    return paths;
}

//==============================================================================
void DspNetwork::addToSelection (NodeBase* node, int modifierFlags)
{
    if (node == nullptr)
        return;

    const auto anyModifier = (modifierFlags & (shiftModifier | commandModifier | altModifier)) != 0;

    if (anyModifier)
        for (auto* p = node->getParentNode(); p != nullptr; p = p->getParentNode())
            if (selection->isSelected (p))
                return;

    if (selection->getNumSelected() == 1 && selection->isSelected (node))
    {
        selection->deselectAll();
        return;
    }

    if ((modifierFlags & shiftModifier) != 0)
        selection->addToSelection (node);
    else if ((modifierFlags & commandModifier) != 0)
    {
        if (selection->isSelected (node))
            selection->deselect (node);
        else
            selection->addToSelection (node);
    }
    else
        selection->selectOnly (node);
}

void DspNetwork::deselect (NodeBase* node)
{
    selection->deselect (node);
}

juce::ValueTree DspNetwork::copyTreeWithNewIds (const juce::ValueTree& tree, IdChanges& changes, bool replaceConnections)
{
    auto copy = tree.createCopy();

    // each entry: a tree of the copy still to visit
    std::vector<juce::ValueTree> pending { copy };
    std::vector<juce::ValueTree> nodeTrees;

    while (! pending.empty())
    {
        auto t = pending.back();
        pending.pop_back();

        if ((bool) t[PropertyIds::Automated])
            t.removeProperty (PropertyIds::Automated, nullptr);

        if (t.hasType (PropertyIds::Node))
            nodeTrees.push_back (t);

        for (int i = t.getNumChildren(); --i >= 0;)
            pending.push_back (t.getChild (i));
    }

    UsedIds usedIds;

    for (auto* n : nodes)
        usedIds.insert (n->getValueTree()[PropertyIds::ID].toString());

    for (auto& c : changes)
        usedIds.insert (c.second);

    // the copy's trees belong to no node: the index of the nodes holds for the whole walk
    const IndexedLoadScope indexed (*this);

    for (auto& t : nodeTrees)
    {
        const auto oldId = t[PropertyIds::ID].toString();

        if (findNodeById (oldId) == nullptr)
            continue;

        const auto newId = makeUniqueId (oldId, usedIds);
        changes.add ({ oldId, newId });
        t.setProperty (PropertyIds::ID, newId, nullptr);
    }

    if (replaceConnections)
        for (auto& c : changes)
            replaceNodeIdInTree (copy, c.first, c.second, nullptr);

    return copy;
}

void DspNetwork::replaceNodeIdInTree (juce::ValueTree tree, const juce::String& oldId, const juce::String& newId, juce::UndoManager* um)
{
    static const juce::Identifier referenceTypes[] = { "Connection", "ModulationTarget", "SwitchTarget" };
    static const juce::Identifier nodeIdProperty ("NodeId");

    std::vector<juce::ValueTree> pending { tree };

    while (! pending.empty())
    {
        auto t = pending.back();
        pending.pop_back();

        for (const auto& type : referenceTypes)
            if (t.hasType (type) && t[nodeIdProperty].toString() == oldId)
                t.setProperty (nodeIdProperty, newId, um);

        if (t.hasType (PropertyIds::Property) && t[PropertyIds::ID].toString() == "Connection"
            && t[PropertyIds::Value].toString() == oldId)
            t.setProperty (PropertyIds::Value, newId, um);

        for (auto c : t)
            pending.push_back (c);
    }
}

Parameter* DspNetwork::findParameterForTarget (NodeBase* node, const parameter::dynamic_base::Ptr& target)
{
    Parameter* found = nullptr;

    if (node == nullptr || target == nullptr)
        return nullptr;

    node->forEach ([&] (juce::WeakReference<NodeBase> w)
    {
        if (auto* n = w.get())
        {
            for (int i = 0; i < n->getNumParameters(); ++i)
            {
                if (auto* p = n->getParameterFromIndex (i); p != nullptr && p->getDynamicParameter() == target)
                {
                    found = p;
                    return true;
                }
            }
        }

        return false;
    });

    return found;
}

juce::Array<parameter::dynamic_base::Ptr> DspNetwork::collectCloneTargets (Parameter* p)
{
    juce::Array<parameter::dynamic_base::Ptr> targets;
    auto* owner = p != nullptr ? p->getParentNode() : nullptr;
    CloneNode* clone = nullptr;

    for (auto* n = owner != nullptr ? owner->getParentNode() : nullptr; n != nullptr && clone == nullptr; n = n->getParentNode())
        clone = dynamic_cast<CloneNode*> (n);

    if (clone == nullptr)
        return targets;

    const auto path = clone->getIndexPath (p->getTreeData());
    errorHandler.removeError (clone, Error::CloneMismatch);

    if (path.isEmpty() || path.getFirst() != 0)
    {
        errorHandler.addError (clone, (uint32_t) Error::CloneMismatch, "You need to connect the first clone");
        return targets;
    }

    for (int i = 0; i < clone->getTotalNumClones(); ++i)
    {
        const auto tree = clone->followPath (path, i);

        if (! tree.isValid())
            continue;

        Parameter* equivalent = nullptr;

        clone->forEach ([&] (juce::WeakReference<NodeBase> w)
        {
            if (auto* n = w.get())
                for (int k = 0; k < n->getNumParameters() && equivalent == nullptr; ++k)
                    if (auto* candidate = n->getParameterFromIndex (k); candidate != nullptr && candidate->getTreeData() == tree)
                        equivalent = candidate;

            return equivalent != nullptr;
        });

        if (equivalent != nullptr)
            targets.add (equivalent->getDynamicParameter());
    }

    return targets;
}

juce::Array<juce::WeakReference<NodeBase>> DspNetwork::getNodesOfPath (const juce::String& factoryPath, bool includeUnusedNodes) const
{
    const auto wanted = factoryPath.replace (".", "::");
    const auto rootTree = root != nullptr ? root->getValueTree() : juce::ValueTree();
    juce::Array<juce::WeakReference<NodeBase>> list;

    for (auto* n : nodes)
    {
        const auto tree = n->getValueTree();

        if (tree[PropertyIds::FactoryPath].toString().replace (".", "::") != wanted)
            continue;

        if (includeUnusedNodes || n == root.get() || (rootTree.isValid() && tree.isAChildOf (rootTree)))
            list.add (n);
    }

    return list;
}

juce::StringArray DspNetwork::getFactoryIdsWithNodes() const
{
    juce::StringArray ids;

    for (auto& f : factoryRefs)
        if (auto* factory = f.get(); factory != nullptr && ! factory->getMonoNodes().isEmpty())
            ids.add (factory->getId().toString());

    return ids;
}

juce::Array<juce::WeakReference<NodeBase>> DspNetwork::getUnusedNodes() const
{
    juce::Array<juce::WeakReference<NodeBase>> list;

    for (auto* n : nodes)
        if (! n->getValueTree().getParent().isValid())
            list.add (n);

    return list;
}

juce::StringArray DspNetwork::getUnusedNodeIds() const
{
    juce::StringArray ids;

    for (auto& w : getUnusedNodes())
        if (auto* n = w.get())
            ids.add (n->getValueTree()[PropertyIds::ID].toString());

    return ids;
}

void DspNetwork::sortNodeList()
{
    if (root == nullptr)
        return;

    std::unordered_map<const NodeBase*, int> positions;
    positions[root.get()] = 0;

    if (auto* nc = dynamic_cast<NodeContainer*> (root.get()))
    {
        int i = 1;

        for (auto& w : nc->getChildNodesRecursive())
            positions.emplace (w.get(), i++);
    }

    struct Comparator
    {
        const std::unordered_map<const NodeBase*, int>* positions;

        int positionOf (const NodeBase* n) const
        {
            auto it = positions->find (n);
            return it != positions->end() ? it->second : -1;
        }

        int compareElements (NodeBase* a, NodeBase* b) const
        {
            return positionOf (a) - positionOf (b);
        }
    } comparator { &positions };

    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* h = getParentHolder())
        sl.emplace (h->getConnectionLock(), true);

    nodes.sort (comparator, true);
    invalidateIdIndex();
}

//==============================================================================
void DspNetwork::setChannelCount (int numChannels)
{
    if (numChannels == specs.numChannels)
        return;

    specs.numChannels = juce::jlimit (0, (int) BlockData::maxChannels, numChannels);
    prepareToPlay (lastSampleRate, (double) lastBlockSize);
}

void DspNetwork::prepareToPlay (double sampleRate, double blockSize)
{
    runLateInitialisers();

    if (! (sampleRate > 0.0))
        return;

    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* h = getParentHolder())
        sl.emplace (h->getConnectionLock(), prepared.load());

    lastSampleRate = sampleRate;
    specs.sampleRate = sampleRate;
    // compared as doubles: converting a huge or non-finite size to int first is undefined
    lastBlockSize = blockSize >= (double) maxBlockSize ? maxBlockSize
                                                       : (blockSize >= 1.0 ? (int) blockSize : 1);
    // modulated parameters are processed in chunks of the modulation block size
    specs.blockSize = externalModulation.getModulationBlockSize (lastBlockSize);

    if (specs.numChannels == 0)
        return;

    if (root == nullptr)
    {
        prepared.store (true);
        return;
    }

    specs.voiceIndex = &voiceIndexHandler;

    // the first thread to prepare renders until another one does
    int64_t noThread = 0;
    renderingThread.compare_exchange_strong (noThread, VoiceIndexHandler::getCurrentThreadId());
    applyHandedOverValues();

    try
    {
        root->prepare (specs);
        runLateInitialisers();
        root->reset();
        prepared.store (true);
    }
    catch (Error& e)
    {
        errorHandler.addError (root.get(), e);
        prepared.store (true);
    }
    catch (juce::String&)
    {
        // a text exception ends the preparation; the prepared state stays as it was
    }
}

void DspNetwork::process (BlockData& d, int startOffset) noexcept
{
    // the holder's audio path: a script on another thread may no longer process
    audioPathThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    processRoot (d, startOffset);
}

void DspNetwork::processNetworkWithExtraModulation (BlockData& d, int startOffset) noexcept
{
    auto* h = getParentHolder();
    const auto chunk = externalModulation.getModulationBlockSize (d.numSamples);

    if (chunk >= d.numSamples || chunk <= 0)
    {
        if (h != nullptr)
            h->applyExternalModulation (*this, startOffset);

        root->process (d);
        return;
    }

    float* channels[BlockData::maxChannels] = {};
    const auto numChannels = juce::jmin (d.numChannels, (int) BlockData::maxChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = d.channels[c];

    int eventIndex = 0;

    for (int offset = 0; offset < d.numSamples; offset += chunk)
    {
        const auto n = juce::jmin (chunk, d.numSamples - offset);
        const auto firstEvent = eventIndex;

        // the chunk's events, with timestamps from the chunk's start
        while (eventIndex < d.numEvents && d.events[eventIndex].getTimeStamp() < offset + n)
            d.events[eventIndex++].addToTimeStamp (-offset);

        BlockData sub { channels, d.events != nullptr ? d.events + firstEvent : nullptr, n, eventIndex - firstEvent, numChannels };

        if (h != nullptr)
            h->applyExternalModulation (*this, startOffset + offset);

        root->process (sub);

        for (int i = firstEvent; i < eventIndex; ++i)
            d.events[i].addToTimeStamp (offset);

        for (int c = 0; c < numChannels; ++c)
            channels[c] += n;
    }
}

bool DspNetwork::processRoot (BlockData& d, int startOffset) noexcept
{
    if (! prepared.load() || root == nullptr)
        return false;

    if (processingRoot.exchange (true, std::memory_order_acquire))
        return false;

    auto* h = getParentHolder();
    orvo::SpinReadWriteLock* lock = h != nullptr ? &h->getConnectionLock() : nullptr;
    bool held = false;

    // inside the holder's withAudioNetwork() the thread already holds a read count
    if (lock != nullptr && ! h->isReadByThisThread())
    {
        held = lock->tryEnterRead();

        if (! held && ! lock->isWriteLockedByCurrentThread())
        {
            processingRoot.store (false, std::memory_order_release);
            return false;
        }
    }

    beginRender();

    if (errorHandler.isOk())
    {
        if (resetPending.exchange (false))
            root->reset();

        const bool metered = isSignalDisplayEnabled();
        const bool profiled = isCpuProfilingEnabled();

        if (metered)
            root->measureSignalPeaks (0, d);

        // the root's time is the whole block's, all modulation chunks together
        const auto start = profiled ? juce::Time::getMillisecondCounterHiRes() : 0.0;

        processNetworkWithExtraModulation (d, startOffset);

        if (profiled)
            root->setProcessingTime ({ root->getCurrentSpecs().sampleRate, d.numSamples,
                                       juce::Time::getMillisecondCounterHiRes() - start });

        if (metered)
            root->measureSignalPeaks (1, d);
    }

    if (held)
        lock->exitRead();

    processingRoot.store (false, std::memory_order_release);
    return true;
}

void DspNetwork::process (juce::AudioBuffer<float>& buffer, orvo::OrvoEvent* events, int numEvents, int startOffset) noexcept
{
    const auto numChannels = juce::jmin (buffer.getNumChannels(), (int) BlockData::maxChannels);

    for (int c = 0; c < numChannels; ++c)
        channelPointers[c] = buffer.getWritePointer (c);

    BlockData d { channelPointers, events, buffer.getNumSamples(), numEvents, numChannels };
    process (d, startOffset);
}

void DspNetwork::processScriptBuffers (const juce::var& data) noexcept
{
    auto* list = data.getArray();

    if (list == nullptr)
        return;

    if (auto* audioThread = audioPathThread.load (std::memory_order_relaxed);
        audioThread != nullptr && audioThread != juce::Thread::getCurrentThreadId())
        return;

    // the script's own channel list: the audio path's stays its own
    float* scriptChannels[BlockData::maxChannels] = {};
    int numChannels = 0;
    int numSamples = -1;

    for (const auto& element : *list)
    {
        auto* b = juce::VariantBuffer::getBuffer (element);

        // Elements that are not buffers have no samples to hand on; the network's slots hold
        // as many channels as a block can have.
        if (b == nullptr || numChannels == BlockData::maxChannels)
            continue;

        if (numSamples < 0)
            numSamples = b->size;
        else if (b->size != numSamples)
            continue; // "Buffer mismatch": the script-error hook takes no action

        if (numSamples <= 0)
            return;

        // A buffer flagged clear reads as zeros whatever its memory holds: make that true
        // before its samples count as not silent.
        if (b->buffer.hasBeenCleared())
            juce::FloatVectorOperations::clear (b->buffer.getWritePointer (0), numSamples);

        scriptChannels[numChannels++] = b->buffer.getWritePointer (0);
    }

    // The nodes are prepared for the holder's channels and largest block; a script may pass
    // anything, and a larger block would run past the nodes' buffers, so it is skipped.
    if (numChannels == 0 || numSamples > lastBlockSize || numChannels > specs.numChannels)
        return;

    BlockData d { scriptChannels, nullptr, numSamples, 0, numChannels };
    processRoot (d, 0);
}

void DspNetwork::reset()
{
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* h = getParentHolder())
        sl.emplace (h->getConnectionLock(), true);

    applyHandedOverValues();

    if (root != nullptr)
        root->reset();
}

namespace
{
/** One attempt at a read count of the holder's lock, as processing takes it: held, or the
    calling thread is the writer (or there is no holder), or the caller must stay away.
*/
struct AudioThreadAccess
{
    explicit AudioThreadAccess (NetworkHolder* h) noexcept
        : lock (h != nullptr && ! h->isReadByThisThread() ? &h->getConnectionLock() : nullptr)
    {
        // no holder, or inside its withAudioNetwork(), which holds a read count already
        if (lock == nullptr)
            return;

        held = lock->tryEnterRead();
        allowed = held || lock->isWriteLockedByCurrentThread();
    }

    ~AudioThreadAccess() noexcept
    {
        if (held)
            lock->exitRead();
    }

    orvo::SpinReadWriteLock* lock;
    bool held = false;
    bool allowed = true;

    JUCE_DECLARE_NON_COPYABLE (AudioThreadAccess)
};
} // namespace

void DspNetwork::handleOrvoEvent (orvo::OrvoEvent& e) noexcept
{
    if (root == nullptr)
        return;

    // The events walk the containers' child lists, which an edit rebuilds under the holder's
    // write lock: an event that meets an edit is dropped, as a block that meets one is.
    AudioThreadAccess access (getParentHolder());

    if (access.allowed)
    {
        if (prepared.load())
            beginRender();

        root->handleOrvoEvent (e);
    }
}

void DspNetwork::resetWithoutWaiting() noexcept
{
    if (root == nullptr)
        return;

    AudioThreadAccess access (getParentHolder());

    if (access.allowed)
    {
        if (prepared.load())
            beginRender();

        root->reset();
    }
}

//==============================================================================
bool DspNetwork::mustHandValuesOver() const noexcept
{
    const auto t = renderingThread.load (std::memory_order_acquire);

    if (t == 0 || t == VoiceIndexHandler::getCurrentThreadId())
        return false;

    if (auto* h = getParentHolder())
        return ! h->getConnectionLock().isWriteLockedByCurrentThread();

    return true;
}

void DspNetwork::addParameterForHandOver (Parameter* p)
{
    const juce::ScopedLock sl (handOverListLock);
    p->nextInNetwork.store (nullptr, std::memory_order_relaxed);
    p->previousInNetwork = lastHandOverParameter;

    if (lastHandOverParameter != nullptr)
        lastHandOverParameter->nextInNetwork.store (p, std::memory_order_release);
    else
        firstHandOverParameter.store (p, std::memory_order_release);

    lastHandOverParameter = p;
}

void DspNetwork::removeParameterForHandOver (Parameter* p)
{
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> writer;

    if (auto* h = getParentHolder())
        writer.emplace (h->getConnectionLock(), true);

    const juce::ScopedLock sl (handOverListLock);

    // Each parameter knows the one before it: a walk from the start to find it made tearing
    // down a network of many parameters quadratic.
    auto* previous = p->previousInNetwork;
    auto* next = p->nextInNetwork.load (std::memory_order_relaxed);

    if (previous == nullptr && firstHandOverParameter.load (std::memory_order_relaxed) != p)
        return;   // not in this list

    if (previous != nullptr)
        previous->nextInNetwork.store (next, std::memory_order_release);
    else
        firstHandOverParameter.store (next, std::memory_order_release);

    if (next != nullptr)
        next->previousInNetwork = previous;

    if (lastHandOverParameter == p)
        lastHandOverParameter = previous;

    p->nextInNetwork.store (nullptr, std::memory_order_relaxed);
    p->previousInNetwork = nullptr;
}

void DspNetwork::beginRender() noexcept
{
    const auto me = VoiceIndexHandler::getCurrentThreadId();

    if (renderingThread.load (std::memory_order_relaxed) != me)
        renderingThread.store (me, std::memory_order_release);

    applyHandedOverValues();
}

void DspNetwork::applyHandedOverValues() noexcept
{
    if (! anyValueHandedOver.load (std::memory_order_acquire))
        return;

    anyValueHandedOver.store (false, std::memory_order_release);

    // as a value set outside voice rendering does, it reaches every voice
    const VoiceIndexHandler::ScopedRenderingThread allVoices (&voiceIndexHandler);

    for (auto* p = firstHandOverParameter.load (std::memory_order_acquire); p != nullptr;
         p = p->nextInNetwork.load (std::memory_order_acquire))
        p->applyHandedOverValue();
}

void DspNetwork::runLateInitialisers()
{
    for (int i = 0; i < lateInitialisers.size();)
    {
        auto f = lateInitialisers[i];

        if (f())
        {
            lateInitialisers.remove (i);
            continue;
        }

        ++i;
    }
}

//==============================================================================
void DspNetwork::setUndoEnabled (bool shouldBeEnabled)
{
    undoEnabled = shouldBeEnabled;

    if (undoEnabled)
        startTimer (undoTransactionIntervalMs);
    else
        stopTimer();
}

juce::UndoManager* DspNetwork::getUndoManager (bool force)
{
    if (! undoEnabled)
        return nullptr;

    if (! force && undoManager.isPerformingUndoRedo())
        return nullptr;

    return &undoManager;
}

bool DspNetwork::undo()
{
    if (! undoEnabled)
        return false;

    return undoManager.undo();
}

void DspNetwork::timerCallback()
{
    undoManager.beginNewTransaction();
}

//==============================================================================
juce::var DspNetwork::getAssignedValue (int index) const
{
    if (auto* n = nodes.getObjectPointer (index))
        return juce::var (n);

    return {};
}

void DspNetwork::assign (int, const juce::var&)
{
    // "Can't assign to this expression" goes to the script-error hook, which does nothing
}

int DspNetwork::getCachedIndex (const juce::var& key) const
{
    if (key.isString())
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i]->getValueTree()[PropertyIds::ID].toString() == key.toString())
                return i;

    return (int) key;
}

} // namespace lattix
