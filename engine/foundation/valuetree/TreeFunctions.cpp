/*
 * Walks value trees with callbacks and converts them to and from object values that can be stored
 * as JSON. forEach passes a true result up through its nested calls, so one match ends the whole
 * walk. toJSON chooses between two layouts for the children of each tree, and fromJSON tells them
 * apart by the ChildId property. Both conversions call themselves for nested trees, and trees are
 * built without an undo manager.
 */
#include "engine/foundation/valuetree/TreeFunctions.h"

namespace orvo::valuetree
{

namespace Ids
{
    static const juce::Identifier ChildId ("ChildId");
    static const juce::Identifier Children ("Children");
}

void forEachParentFirst (juce::ValueTree tree, const std::function<void (juce::ValueTree&)>& f)
{
    // Runs before the children are looked at, so f may change the children of the tree it gets. It
    // must not add or remove that tree's siblings, since the caller's loop is iterating over them.
    f (tree);

    for (auto c : tree)
        forEachParentFirst (c, f);
}

bool forEach (juce::ValueTree v, const std::function<bool (juce::ValueTree&)>& f, IterationType type)
{
    const auto backwards = type == IterationType::ParentFirstBackwards
                        || type == IterationType::ChildrenFirstBackwards
                        || type == IterationType::OnlyChildrenBackwards;

    auto forEachChild = [&] (auto&& visit)
    {
        const auto num = v.getNumChildren();

        for (int i = 0; i < num; ++i)
        {
            // With three children, backwards visits indexes 2, 1, 0, so f may remove the child it
            // is given without shifting those still to come.
            auto c = v.getChild (backwards ? num - 1 - i : i);

            if (visit (c))
                return true;
        }

        return false;
    };

    auto walkChild = [&] (juce::ValueTree& c) { return forEach (c, f, type); };

    switch (type)
    {
        case IterationType::ParentFirst:
        case IterationType::ParentFirstBackwards:
            // The short circuit skips the children once f returns true for the tree itself.
            return f (v) || forEachChild (walkChild);

        case IterationType::ChildrenFirst:
        case IterationType::ChildrenFirstBackwards:
            return forEachChild (walkChild) || f (v);

        case IterationType::OnlyChildren:
        case IterationType::OnlyChildrenBackwards:
            return forEachChild ([&] (juce::ValueTree& c) { return f (c); });
    }

    return false;
}

bool forEachParent (juce::ValueTree tree, const std::function<bool (juce::ValueTree&)>& f)
{
    for (auto t = tree; t.isValid(); t = t.getParent())
        if (f (t))
            return true;

    return false;
}

juce::ValueTree findParentWithType (juce::ValueTree tree, const juce::Identifier& type)
{
    // Starts at the parent, so a tree that has the type itself is not its own result.
    for (auto p = tree.getParent(); p.isValid(); p = p.getParent())
        if (p.hasType (type))
            return p;

    return {};
}

bool isChildOf (juce::ValueTree tree, juce::ValueTree possibleAncestor)
{
    if (! tree.isValid())
        return false;

    // Trees compare equal when they refer to the same node, so a separate tree with equal content
    // does not match.
    return forEachParent (tree, [&] (juce::ValueTree& t) { return t == possibleAncestor; });
}

//==============================================================================
namespace
{
    bool isEmptyTree (const juce::ValueTree& t)
    {
        return t.getNumProperties() == 0 && t.getNumChildren() == 0;
    }

    juce::var emptyObject()
    {
        return juce::var (new juce::DynamicObject());
    }
}

juce::var toJSON (const juce::ValueTree& tree)
{
    auto* obj = new juce::DynamicObject();
    // Owns the object by reference count; obj stays usable while result lives.
    juce::var result (obj);

    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto id = tree.getPropertyName (i);
        obj->setProperty (id, tree[id]);
    }

    if (tree.getNumChildren() == 0)
        return result;

    // A single child counts as one common type too, so it takes the ChildId layout.
    const auto firstType = tree.getChild (0).getType();
    bool sameType = true;

    for (const auto& c : tree)
        sameType &= c.getType() == firstType;

    if (sameType)
    {
        obj->setProperty (Ids::ChildId, firstType.toString());

        juce::Array<juce::var> children;

        for (const auto& c : tree)
        {
            if (isEmptyTree (c))
                obj->setProperty (c.getType(), emptyObject());
            else
                children.add (toJSON (c));
        }

        obj->setProperty (Ids::Children, children);
    }
    else
    {
        for (const auto& c : tree)
            obj->setProperty (c.getType(), isEmptyTree (c) ? emptyObject() : toJSON (c));
    }

    return result;
}

juce::ValueTree fromJSON (const juce::var& v, const juce::Identifier& type, bool unwrap)
{
    const auto source = unwrap ? v[type] : v;
    juce::ValueTree tree (type);

    auto* obj = source.getDynamicObject();

    // Anything but an object, including a missing property when unwrapping, gives a valid tree
    // with no content.
    if (obj == nullptr)
        return tree;

    const auto& props = obj->getProperties();

    if (props.contains (Ids::ChildId))
    {
        const auto childType = props[Ids::ChildId].toString();

        for (const auto& nv : props)
            if (nv.name != Ids::ChildId && nv.name != Ids::Children)
                tree.setProperty (nv.name, nv.value, nullptr);

        // Array elements do not carry their type, so it comes from ChildId: "A" with [{x: 1}, {x:
        // 2}] gives two A children. An Identifier must not be empty, hence the check on childType.
        if (auto* children = props[Ids::Children].getArray(); children != nullptr && childType.isNotEmpty())
            for (const auto& c : *children)
                tree.appendChild (fromJSON (c, juce::Identifier (childType)), nullptr);

        return tree;
    }

    for (const auto& nv : props)
    {
        if (nv.value.isArray())
            continue;

        // In this layout {n: 2, A: {x: 1}} gives the property n and a child A with x = 1.
        if (nv.value.isObject())
            tree.appendChild (fromJSON (nv.value, nv.name), nullptr);
        else
            tree.setProperty (nv.name, nv.value, nullptr);
    }

    return tree;
}

} // namespace orvo::valuetree
