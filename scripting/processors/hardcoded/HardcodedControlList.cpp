/*
 * Creates, finds, saves and restores controls that live as components of a script content. The
 * list stores no controls itself: lookups go to the content by name or index. Saving takes two
 * steps: the content exports its tree first, then addDataToState() writes the table and slider
 * pack data into the tree's children. Restoring walks such children, limits each number and passes
 * the data text to the linked object. Names without a control are skipped both ways, so the
 * controls must exist before a state is restored.
 */
#include "scripting/processors/hardcoded/HardcodedControlList.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    const juce::Identifier dataId ("data");
    const juce::Identifier minId ("min");
    const juce::Identifier maxId ("max");

    bool isNumber (const juce::var& v) noexcept
    {
        // Strings are left out although a var would convert them, so text in a stored state never
        // turns into a value by accident. Booleans count as 0 or 1.
        return v.isDouble() || v.isInt() || v.isInt64() || v.isBool();
    }
}

HardcodedControlList::Control::Control (ScriptingApi::Content* parentContent, Kind k, const juce::Identifier& controlName)
    : ScriptComponent (parentContent != nullptr ? parentContent->getContentOwner() : nullptr, controlName), kind (k)
{
}

double HardcodedControlList::Control::getNumber() const
{
    const auto v = getValue();
    return isNumber (v) ? (double) v : 0.0;
}

juce::var HardcodedControlList::Control::getProperty (const juce::Identifier& id, const juce::var& fallback) const
{
    auto v = getScriptObjectProperty (id);
    return v.isVoid() ? fallback : v;
}

HardcodedControlList::Control& HardcodedControlList::Control::set (const juce::Identifier& id, const juce::var& newValue)
{
    // The null undo manager means that property changes are not undoable.
    propertyTree.setProperty (id, newValue, nullptr);

    // The host reads its own copy of the name.
    if (id == getIdFor ((int) Properties::pluginParameterName))
        updateHostParameterName();

    return *this;
}

bool HardcodedControlList::Control::isSavedInPreset() const
{
    return kind != Kind::Panel && kind != Kind::Label && ScriptComponent::isSavedInPreset();
}

bool HardcodedControlList::Control::limitValue (double& v) const
{
    // NaN must be refused here: it fails every comparison, so jlimit would pass it on to callbacks
    // that convert the value to int.
    if (! std::isfinite (v))
        return false;

    // Only a range the processor set counts: the common defaults (0 to 1) are no range of a
    // hardcoded control.
    const auto minimum = propertyTree.getProperty (minId);
    const auto maximum = propertyTree.getProperty (maxId);

    // With "min" 1 and "max" 16, a value of 20 becomes 16. A missing bound, or a minimum above the
    // maximum, counts as no range and falls to the int limits.
    if (isNumber (minimum) && isNumber (maximum) && (double) minimum <= (double) maximum)
        v = juce::jlimit ((double) minimum, (double) maximum, v);
    else
        v = juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);

    return true;
}

void HardcodedControlList::Control::setPosition (int x, int y)
{
    position = { x, y };
    set ("x", x);
    set ("y", y);
}

float HardcodedControlList::Control::getTableValue (float x) const
{
    auto* t = getTable();

    if (t == nullptr)
        return 1.0f;

    // A release trigger reads its curve on the audio thread: the scope keeps the buffer whole
    // beside an edit, which writes the other one and waits for this one before rewriting it.
    const auto size = t->getTableSize();
    const Table::ReadScope read (*t);
    auto* data = read.get();

    if (size <= 0 || data == nullptr)
        return 1.0f;

    // Linear interpolation between neighbours: with 512 entries, x = 0.5 gives position 255.5, the
    // mean of entries 255 and 256. At x = 1 both indices are 511, so nothing is read past the end.
    const auto pos = juce::jlimit (0.0f, 1.0f, x) * (float) (size - 1);
    const auto i0 = (int) pos;
    const auto i1 = juce::jmin (size - 1, i0 + 1);
    const auto alpha = pos - (float) i0;
    return data[i0] + alpha * (data[i1] - data[i0]);
}

float HardcodedControlList::Control::getSliderPackValue (int index) const noexcept
{
    // The pack is held by a weak reference, so one that has been deleted reads as null and gives
    // 0.
    auto* p = getSliderPack();

    if (p == nullptr || ! juce::isPositiveAndBelow (index, p->getNumSliders()))
        return 0.0f;

    return p->getValue (index);
}

int HardcodedControlList::Control::getNumSliders() const noexcept
{
    auto* p = getSliderPack();
    return p != nullptr ? p->getNumSliders() : 0;
}

//==============================================================================
HardcodedControlList::HardcodedControlList (ScriptingApi::Content* contentToUse)
    : content (contentToUse)
{
}

HardcodedControlList::~HardcodedControlList() = default;

HardcodedControlList::Control& HardcodedControlList::add (Kind kind, const juce::String& name, int x, int y)
{
    const juce::Identifier id (name);
    auto* c = findControl (id);

    // An existing control keeps its value, items and kind; the kind passed in counts only for a
    // new one. This lets onInit() run again on a restore without losing state or leaving stale
    // control pointers.
    if (c == nullptr)
        c = static_cast<Control*> (content->addComponent (new Control (content, kind, id)));

    c->setPosition (x, y);
    return *c;
}

int HardcodedControlList::getNumControls() const noexcept
{
    return content->getNumComponents();
}

HardcodedControlList::Control* HardcodedControlList::getControl (int index) const noexcept
{
    // Every component of a hardcoded processor's content is one of its controls.
    return static_cast<Control*> (content->getComponentByIndex (index));
}

HardcodedControlList::Control* HardcodedControlList::findControl (const juce::Identifier& name) const noexcept
{
    return static_cast<Control*> (content->getComponentById (name));
}

int HardcodedControlList::indexOf (const juce::Identifier& name) const noexcept
{
    return content->getComponentIndex (name);
}

int HardcodedControlList::indexOf (const Control* c) const noexcept
{
    // The lookup goes by name, not by pointer; null gives -1.
    return c != nullptr ? content->getComponentIndex (c->getName()) : -1;
}

namespace
{
    /** A saved control names its component by "id" ("Control" trees); older states used the
        tree's type.
    */
    juce::Identifier getSavedControlName (const juce::ValueTree& child)
    {
        const auto id = child.getProperty (ScriptingApi::Content::idProperty).toString();
        return id.isNotEmpty() ? juce::Identifier (id) : child.getType();
    }
}

void HardcodedControlList::addDataToState (juce::ValueTree& contentTree) const
{
    // The child is a copy of a reference-counted handle, so setting a property on it changes the
    // caller's tree.
    for (auto child : contentTree)
    {
        if (auto* c = findControl (getSavedControlName (child)))
        {
            if (auto* p = c->getSliderPack())
                child.setProperty (dataId, p->toBase64String(), nullptr);
            else if (auto* t = c->getTable())
                child.setProperty (dataId, t->toBase64String(), nullptr);
        }
    }
}

void HardcodedControlList::restoreFromValueTree (const juce::ValueTree& contentTree)
{
    for (const auto& child : contentTree)
    {
        auto* c = findControl (getSavedControlName (child));

        if (c == nullptr)
            continue;

        // A stored state is outside input: its numbers are limited before any callback
        // converts them, anything else is skipped.
        const auto& value = child.getProperty (ScriptingApi::Content::valueId);

        // A missing or non-numeric value leaves the control's current value as it is. A stored 300
        // for a knob from 0 to 127 is set as 127.
        if (isNumber (value))
            if (auto v = (double) value; c->limitValue (v))
                c->setValue (v);

        // Independent of the value above: a child may carry only data. Without the property, the
        // linked pack or table keeps its contents.
        if (child.hasProperty (dataId))
        {
            if (auto* p = c->getSliderPack())
                p->fromBase64String (child.getProperty (dataId).toString());
            else if (auto* t = c->getTable())
                t->fromBase64String (child.getProperty (dataId).toString());
        }
    }
}

} // namespace orvo
