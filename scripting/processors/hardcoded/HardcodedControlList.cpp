#include "scripting/processors/hardcoded/HardcodedControlList.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    const juce::Identifier contentId ("Content");
    const juce::Identifier controlId ("Control");
    const juce::Identifier typeId ("type");
    const juce::Identifier idId ("id");
    const juce::Identifier valueId ("value");
    const juce::Identifier dataId ("data");
}

HardcodedControlList::Control::Control (Kind k, const juce::Identifier& controlName)
    : kind (k), name (controlName)
{
}

juce::var HardcodedControlList::Control::getProperty (const juce::Identifier& id, const juce::var& fallback) const
{
    if (auto* v = properties.getVarPointer (id))
        return *v;

    return fallback;
}

HardcodedControlList::Control& HardcodedControlList::Control::set (const juce::Identifier& id, const juce::var& newValue)
{
    properties.set (id, newValue);
    return *this;
}

bool HardcodedControlList::Control::limitValue (double& v) const
{
    if (! std::isfinite (v))
        return false;

    auto* minimum = properties.getVarPointer ("min");
    auto* maximum = properties.getVarPointer ("max");

    if (minimum != nullptr && maximum != nullptr && (double) *minimum <= (double) *maximum)
        v = juce::jlimit ((double) *minimum, (double) *maximum, v);
    else
        v = juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);

    return true;
}

void HardcodedControlList::Control::setPosition (int x, int y)
{
    position = { x, y };
    properties.set ("x", x);
    properties.set ("y", y);
}

float HardcodedControlList::Control::getTableValue (float x) const
{
    auto* t = getTable();

    if (t == nullptr)
        return 1.0f;

    const auto size = t->getTableSize();
    auto* data = t->getReadPointer();

    if (size <= 0 || data == nullptr)
        return 1.0f;

    const auto pos = juce::jlimit (0.0f, 1.0f, x) * (float) (size - 1);
    const auto i0 = (int) pos;
    const auto i1 = juce::jmin (size - 1, i0 + 1);
    const auto alpha = pos - (float) i0;
    return data[i0] + alpha * (data[i1] - data[i0]);
}

float HardcodedControlList::Control::getSliderPackValue (int index) const noexcept
{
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
HardcodedControlList::HardcodedControlList() = default;
HardcodedControlList::~HardcodedControlList() = default;

HardcodedControlList::Control& HardcodedControlList::add (Kind kind, const juce::String& name, int x, int y)
{
    const juce::Identifier id (name);

    auto* c = findControl (id);

    if (c == nullptr)
        c = controls.add (new Control (kind, id));

    c->setPosition (x, y);
    return *c;
}

HardcodedControlList::Control* HardcodedControlList::findControl (const juce::Identifier& name) const noexcept
{
    for (auto* c : controls)
        if (c->getName() == name)
            return c;

    return nullptr;
}

int HardcodedControlList::indexOf (const juce::Identifier& name) const noexcept
{
    return controls.indexOf (findControl (name));
}

juce::String HardcodedControlList::getKindName (Kind k)
{
    switch (k)
    {
        case Kind::Knob:        return "ScriptSlider";
        case Kind::Button:      return "ScriptButton";
        case Kind::ComboBox:    return "ScriptComboBox";
        case Kind::Table:       return "ScriptTable";
        case Kind::SliderPack:  return "ScriptSliderPack";
        case Kind::Panel:       return "ScriptPanel";
        case Kind::Label:       return "ScriptLabel";
    }

    return {};
}

juce::ValueTree HardcodedControlList::exportState() const
{
    juce::ValueTree v (contentId);

    for (auto* c : controls)
    {
        if (! c->isSavedInPreset() || c->getKind() == Kind::Panel || c->getKind() == Kind::Label)
            continue;

        juce::ValueTree child (controlId);
        child.setProperty (typeId, getKindName (c->getKind()), nullptr);
        child.setProperty (idId, c->getName().toString(), nullptr);
        child.setProperty (valueId, c->getValue(), nullptr);

        if (auto* p = c->getSliderPack())
            child.setProperty (dataId, p->toBase64String(), nullptr);
        else if (auto* t = c->getTable())
            child.setProperty (dataId, t->toBase64String(), nullptr);

        v.appendChild (child, nullptr);
    }

    return v;
}

void HardcodedControlList::restoreFromValueTree (const juce::ValueTree& contentTree)
{
    for (const auto& child : contentTree)
    {
        const auto name = child.getProperty (idId).toString();

        if (name.isEmpty())
            continue;

        auto* c = findControl (juce::Identifier (name));

        if (c == nullptr)
            continue;

        const auto& value = child.getProperty (valueId);

        // A stored state is outside input: its numbers are limited before any callback
        // converts them.
        if (value.isDouble() || value.isInt() || value.isInt64() || value.isBool())
            if (auto v = (double) value; c->limitValue (v))
                c->setValue (v);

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
