/*
 * Implements the node that wraps a DSP object: it builds the object's parameters from their
 * descriptions, makes its extra editor and works out the box the node takes in the canvas. The box
 * starts from the knobs, as a plain grid or as tabbed pages, and grows by the editor's size, which
 * is measured once and then cached. Parameters and connections live in the node's value tree, and
 * what is missing there is created through the undo manager. Editors can also be looked up by
 * factory path through one process-wide function, which may be unset.
 */
#include "lattix/core/WrapperNode.h"

#include "lattix/core/ConnectionBase.h"
#include "lattix/core/ConnectionSourceManager.h"
#include "lattix/core/DspNetwork.h"
#include "engine/main_controller/MainController.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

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
    // A function-local static is built on first use, so a lookup registered during static
    // initialisation finds it ready.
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

WrapperNode::EditorEntry WrapperNode::findEditor (const juce::String& factoryPath, bool isModulationSource)
{
    if (auto lookup = editorLookup().load())
        return lookup (factoryPath, isModulationSource);

    return {};
}

// The caller owns the returned component. It is null without a factory or an edited object.
juce::Component* WrapperNode::makeExtraComponent()
{
    if (extraComponentFactory == nullptr)
        return nullptr;

    auto* object = getEditedObjectPtr();

    if (object == nullptr)
        return nullptr;

    // The offset counts bytes from the start of the object, hence the detour through an integer.
    auto* address = reinterpret_cast<void*> (reinterpret_cast<std::intptr_t> (object) + (std::intptr_t) editorDataOffset);

    // Stays null when a link of the chain below is missing; the factory is called all the same.
    orvo::PooledUIUpdater* updater = nullptr;

    if (auto* n = getRootNetwork())
        if (auto* owner = n->getScriptProcessor())
            if (auto* mc = owner->getMainControllerForScripts())
                updater = mc->getGlobalUIUpdater();

    return extraComponentFactory (address, updater);
}

juce::Rectangle<int> WrapperNode::getExtraComponentBounds() const
{
    // Measuring builds a real editor and throws it away, so it is done once and only on the
    // message thread; another thread gets the cached bounds, empty until then.
    if (! extraComponentMeasured && extraComponentFactory != nullptr
         && juce::MessageManager::existsAndIsCurrentThread())
    {
        // Set before the editor is built, so that a query made during its construction does not
        // build another, and a null editor is not tried again.
        extraComponentMeasured = true;
        std::unique_ptr<juce::Component> editor (const_cast<WrapperNode*> (this)->makeExtraComponent());
        extraComponentBounds = editor != nullptr ? editor->getLocalBounds() : juce::Rectangle<int>();
    }

    return extraComponentBounds;
}

void WrapperNode::setExtraComponentBounds (juce::Rectangle<int> editorBounds) noexcept
{
    // Only the size matters to the canvas box. Marking it as measured spares the temporary editor.
    extraComponentBounds = editorBounds.withZeroOrigin();
    extraComponentMeasured = true;
}

void WrapperNode::resetExtraComponentBounds() noexcept
{
    extraComponentBounds = {};
    extraComponentMeasured = false;
}

// The order of the tests decides: 20 knobs give 5 columns although 4 divides them too, and 12 give
// 4 rather than 3. A larger count that nothing divides, such as 11, gets 5 with a last row that is
// not full.
int WrapperNode::getNumCanvasColumns (int n) noexcept
{
    if (n == 6)  return 3;
    if (n == 7)  return 4;
    if (n % 5 == 0) return 5;
    if (n % 4 == 0) return 4;
    if (n % 3 == 0) return 3;
    if (n % 2 == 0) return 2;
    return n == 1 ? 1 : 5;
}

juce::Rectangle<int> WrapperNode::getDefaultCanvasBounds (int n, juce::Point<int> topLeft) noexcept
{
    juce::Rectangle<int> r;

    if (n == 0)       r = { 276, 44 };
    else if (n == 6)  r = { 320, 186 };
    else if (n == 7)  r = { 420, 186 };
    else
    {
        // The row count is rounded up: 8 knobs in 4 columns need 2 rows, so the box is 420 by 186;
        // 11 knobs in 5 columns need 3 rows, so 520 by 262.
        const auto c = getNumCanvasColumns (n);
        r = { juce::jmin (n, c) * 100 + 20, ((n + c - 1) / c) * 76 + 34 };
    }

    return r.withPosition (topLeft);
}

namespace
{
    const juce::Identifier currentPageIndexId ("CurrentPageIndex");
}

juce::Rectangle<int> WrapperNode::getPageCanvasBounds (const juce::ValueTree& parameters, juce::Point<int> topLeft)
{
    struct SubGroup { juce::String name; int numParameters = 0; };
    struct Page { juce::String name; std::vector<SubGroup> subGroups; };
    std::vector<Page> pages;

    // Pages and groups are matched by name, so parameters of one group are counted together even
    // when others stand between them in the tree.
    for (const auto& p : parameters)
    {
        const auto pageName = p[PropertyIds::Page].toString();
        const auto subGroupName = p[PropertyIds::SubGroup].toString();

        auto page = std::find_if (pages.begin(), pages.end(), [&] (const Page& pg) { return pg.name == pageName; });

        // insert() may move the vector's storage, so the iterator it returns replaces the one
        // found before.
        if (page == pages.end())
            page = pages.insert (pages.end(), Page { pageName, {} });

        auto sub = std::find_if (page->subGroups.begin(), page->subGroups.end(), [&] (const SubGroup& g) { return g.name == subGroupName; });

        if (sub == page->subGroups.end())
            sub = page->subGroups.insert (page->subGroups.end(), SubGroup { subGroupName, 0 });

        ++sub->numParameters;
    }

    // each group is one row of knobs (with its title strip when it has a name), as the page
    // view gives a tab its height; the box fits the fullest row and the tallest tab
    int widest = 0, tallest = 0;

    // A page with an unnamed group of 3 knobs and a named one of 2 is 86 + 116 = 202 high, and its
    // fullest row makes the box 3 * 100 + 20 = 320 wide.
    for (const auto& page : pages)
    {
        int h = 0;

        for (const auto& g : page.subGroups)
        {
            widest = juce::jmax (widest, g.numParameters);
            h += g.name.isNotEmpty() ? 116 : 86;
        }

        tallest = juce::jmax (tallest, h);
    }

    return { topLeft.x, topLeft.y, widest * 100 + 20, 24 + 10 + pageTabBarHeight + tallest };
}

bool WrapperNode::isShowingPages (const juce::ValueTree& nodeTree)
{
    // as the node's view reads it: without an index every knob is shown
    if ((int) nodeTree.getProperty (currentPageIndexId, -1) == -1)
        return false;

    // An index alone is not enough: when no parameter names a page or group, the plain grid is
    // used.
    for (const auto& p : nodeTree.getChildWithName (PropertyIds::Parameters))
        if (p[PropertyIds::Page].toString().isNotEmpty() || p[PropertyIds::SubGroup].toString().isNotEmpty())
            return true;

    return false;
}

juce::Rectangle<int> WrapperNode::getPositionInCanvas (juce::Point<int> topLeft) const
{
    const auto n = getNumParameters();
    const auto tree = getValueTree();
    const bool pages = isShowingPages (tree);
    auto r = pages ? getPageCanvasBounds (tree.getChildWithName (PropertyIds::Parameters), topLeft)
                   : getDefaultCanvasBounds (n, topLeft);

    // the editor keeps its own width inside the 10-pixel margins, and the knobs keep their
    // rows below it and its 10-pixel gap
    const auto editor = getExtraComponentBounds();

    if (! editor.isEmpty())
    {
        // With 2 knobs (220 by 110) and an editor of 300 by 100, the width becomes 320 and the
        // height 110 + 100 + 10 = 220.
        r.setWidth (juce::jmax (r.getWidth(), editor.getWidth() + 20));
        r.setHeight (r.getHeight() + editor.getHeight() + (n > 0 ? 10 : 0));
    }

    return r;
}

// Adds the child tree on first use, so this getter can change the stored node.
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

    // The source is the index of an output among the SwitchTargets children. A missing
    // SwitchTargets tree or an index out of range gives an invalid output, and the result is a
    // void var with nothing changed.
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

        // The IDs are compared by position: a stored A, B against described B, A is reported. A
        // stored list that is too short differs as well, since a child out of range reads as an
        // empty ID. The report does not stop the loading below.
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
        // Here the lookup is by ID, so a stored parameter keeps its tree and values wherever it
        // stands, and only a missing one is created from its description. The node's parameters
        // are added in the order of the descriptions.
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
