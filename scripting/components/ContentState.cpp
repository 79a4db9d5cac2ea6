/*
 * Saves and restores the values of a script interface's components, and builds the component list
 * itself from a property tree. The export gathers one child per saved component; that tree is
 * written to a preset file under the owner's processor id, or carried across a rebuild. There are
 * two ways back: restoreState() hands the stored values to the components, while
 * restoreFromValueTree() does that first and then runs the control callbacks and moves the
 * connected macros. Both find a component's entry by its name, so a renamed component loses its
 * stored value. A compile can hold the values meanwhile, which the export detects through a
 * counter.
 */
#include "scripting/components/Content.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptButton.h"
#include "scripting/components/ScriptComboBox.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptLabel.h"
#include "scripting/components/ScriptMultipageDialog.h"
#include "scripting/components/ScriptImage.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptedViewport.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/components/ScriptAudioWaveform.h"
#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/components/ScriptFloatingTile.h"
#include "scripting/components/ScriptWebView.h"
#include "scripting/components/ScriptSliderPack.h"
#include "scripting/components/ScriptTable.h"

namespace orvo
{
namespace ScriptingApi
{

namespace StateIds
{
    static const juce::Identifier preset ("Preset");
    static const juce::Identifier processor ("Processor");
    static const juce::Identifier fileName ("FileName");
    static const juce::Identifier macroControl ("macroControl");
    static const juce::Identifier min ("min");
    static const juce::Identifier max ("max");
    static const juce::Identifier x ("x");
    static const juce::Identifier y ("y");
    static const juce::Identifier width ("width");
    static const juce::Identifier height ("height");
    static const juce::Identifier parentComponent ("parentComponent");
    static const juce::String labelType ("ScriptLabel");
    static const juce::String sliderPackType ("ScriptSliderPack");
    static const juce::String jsonPrefix ("JSON");
}

namespace ContentStateHelpers
{
    // Macro controls run from 0 to 127, so a normalised component value is multiplied by this
    // before it is sent.
    constexpr int maxMacroValue = 127;
    constexpr int consoleWarningLevel = 1;

    // Gives the first child whose id property equals the name, or an invalid tree when there is
    // none. Callers test isValid() to tell a component without an entry from one with an entry.
    juce::ValueTree findValueChild (const juce::ValueTree& values, const juce::Identifier& name)
    {
        return values.getChildWithProperty (Content::idProperty, name.toString());
    }
}

//==============================================================================
const juce::Array<juce::Identifier>& Content::getNumericPropertyIds()
{
    // Identifiers are case-sensitive, so "fontSize" and "FontSize" are two properties and both
    // have to be listed.
    static const juce::Array<juce::Identifier> ids {
        "x", "y", "width", "height", "min", "max", "stepSize", "middlePosition", "defaultValue",
        "numStrips", "scaleFactor", "mouseSensitivity", "radioGroup", "fontSize", "FontSize",
        "sliderAmount", "alpha", "offset", "scale", "borderSize", "borderRadius" };

    return ids;
}

// Turns a stored preset value into what a component or callback takes. Text with the JSON prefix
// is parsed, so "JSON[1,2]" becomes the array [1,2]; other text is kept for a label; everything
// else is read as a number, so "0.5" becomes 0.5 for a slider. The prefix is tested before the
// label case.
juce::var Content::convertStoredValue (const juce::var& storedValue, bool isLabel)
{
    if (storedValue.isString())
    {
        const auto text = storedValue.toString();

        if (text.startsWith (StateIds::jsonPrefix))
        {
            // Outside input: the guarded reader refuses what would crash JUCE's parser, and a
            // text that holds no object or array gives 0, as the component's own restore does.
            juce::var parsed;

            if (JsonReader::parse (text.fromFirstOccurrenceOf (StateIds::jsonPrefix, false, false), parsed).wasOk()
                 && (parsed.isObject() || parsed.isArray()))
                return parsed;

            return 0.0;
        }

        if (isLabel)
            return storedValue;
    }

    // The number passes through float because the sanitizer works on a float reference. Precision
    // is therefore that of a float: a stored 0.1 comes back as the double equal to 0.1f.
    auto v = (float) storedValue;
    FloatSanitizers::sanitizeFloatNumber (v);
    return (double) v;
}

// The tree is taken by value, but a ValueTree is a handle to shared data, so the caller's tree is
// changed in place, along with all its descendants. The null undo manager keeps these writes out
// of any undo history.
void Content::sanitizeNumericProperties (juce::ValueTree tree)
{
    for (const auto& id : getNumericPropertyIds())
    {
        // Without this test a missing property would read as 0 and then be added, giving every
        // node an "x", a "min" and so on that it never had.
        if (tree.hasProperty (id))
        {
            auto v = (float) tree.getProperty (id);
            FloatSanitizers::sanitizeFloatNumber (v);
            tree.setProperty (id, (double) v, nullptr);
        }
    }

    for (auto child : tree)
        sanitizeNumericProperties (child);
}

//==============================================================================
juce::ValueTree Content::exportState() const
{
    // Mid-compile the components hold undefined until the compile restores the taken values:
    // those are the state. The live values count only when no compile took them meanwhile.
    for (;;)
    {
        // An odd count means that a compile has taken the values, an even one that the components
        // hold them. The count is read before and after the live export to notice a compile that
        // starts in between: with 4 before and 5 after, the tree may mix real and undefined
        // values, so it is dropped and the next round sees the odd count.
        const auto before = valuesTakenCount.load();

        // The taken tree is used only if it has the content type; otherwise the live values below
        // have to do. It is copied because callers write to the result, as
        // storeAllControlsAsPreset() does with the processor id.
        if ((before & 1u) != 0)
            if (auto* o = getContentOwner())
                if (const auto taken = o->getRestoredContentValues(); taken.hasType (contentId))
                    return taken.createCopy();

        juce::ValueTree v (contentId);

        for (auto* c : components)
            if (c->isSavedInPreset())
                v.appendChild (c->exportState(), nullptr);

        // With an odd count and no taken tree the live values are returned at once, since
        // repeating would spin until the compile is over. With an even count the tree is valid
        // only if the count hasn't moved.
        if ((before & 1u) != 0 || valuesTakenCount.load() == before)
            return v;
    }
}

// Three cases for each saved component: an entry with a type is restored, an entry without a type
// leaves the component as it is, and a missing entry resets it to its default. An empty tree
// therefore resets every saved component.
void Content::restoreState (const juce::ValueTree& v)
{
    for (auto* c : components)
    {
        if (! c->isSavedInPreset())
            continue;

        const auto child = ContentStateHelpers::findValueChild (v, c->getName());

        if (child.isValid() && child.getProperty (typeId).toString().isNotEmpty())
            c->restoreState (child);
        else if (! child.isValid())
            c->resetValueToDefault();
    }
}

// Works in two passes. The first sets all components, the second runs the callbacks in list order,
// so a callback that reads a component further down the list already finds its restored value
// there and not the old one.
void Content::restoreFromValueTree (const juce::ValueTree& v)
{
    restoreState (v);

    // Needed before getFirst() below, which has no component to ask for the macro names when the
    // list is empty.
    if (components.isEmpty())
        return;

    auto* o = getContentOwner();
    auto* processor = o != nullptr ? o->getContentProcessor() : nullptr;
    auto* mc = o != nullptr ? o->getMainControllerForScripts() : nullptr;
    const auto macroNames = components.getFirst()->getOptionsForProperty (StateIds::macroControl);

    for (int i = 0; i < components.size(); ++i)
    {
        // The list may change under a callback (a component made in it); the index is the
        // attribute, so it is read again each time.
        ScriptComponent::Ptr c = components[i];

        // The counted pointer keeps the component alive during its own callback, even if that
        // callback removes it from the list.
        if (c == nullptr || ! c->isSavedInPreset())
            continue;

        const auto type = c->getObjectName().toString();
        const auto isLabel = type == StateIds::labelType;
        const auto child = ContentStateHelpers::findValueChild (v, c->getName());

        juce::var value;

        // A component without an entry still gets its callback, with the default value it was just
        // reset to, so the script's own state follows the interface.
        if (child.isValid())
        {
            value = convertStoredValue (child.getProperty (valueId), isLabel);
        }
        else
        {
            c->resetValueToDefault();
            value = c->getValue();
        }

        if (isLabel)
        {
            // A label's text can't travel as a float attribute, so it goes straight to the
            // callback.
            if (o != nullptr)
                o->controlCallback (c.get(), value);
        }
        else if (type == StateIds::sliderPackType)
        {
            // The pack reads its data from its own entry, and the callback below gets the value
            // read back from the component, not the converted one. Keep that order, or the
            // callback sees the data from before this restore.
            if (child.isValid())
                c->restoreState (child);

            if (o != nullptr)
                o->controlCallback (c.get(), c->getValue());
        }
        else if (! value.isObject())
        {
            // The attribute index comes from the owner because it need not equal the position in
            // the list. A processor was obtained through the owner, so the owner is not null in
            // this branch.
            if (processor != nullptr)
                processor->setAttribute (o->getAttributeIndexForComponent (i), (float) value, dispatch::DispatchType::async);
            else if (o != nullptr)
            {
                // Without a processor there is no attribute to carry the value, so it is stored in
                // the component first and the callback is run by hand.
                c->setValue (value);
                o->controlCallback (c.get(), value);
            }
        }
        else if (o != nullptr)
        {
            // An object parsed from JSON doesn't fit into a float attribute either and is passed
            // to the callback whole.
            o->controlCallback (c.get(), value);
        }

        // Position 0 in the list of names, or a name not found (-1), means no macro. Position 1 is
        // the first macro, whose index is 0, hence the n - 1 below.
        const auto n = macroNames.indexOf (c->getScriptObjectProperty (StateIds::macroControl).toString());

        if (n >= 1 && mc != nullptr && mc->getMainSynthChain() != nullptr)
        {
            const auto start = (double) c->getScriptObjectProperty (StateIds::min);
            const auto end = (double) c->getScriptObjectProperty (StateIds::max);
            const auto span = end - start;
            // Maps the component's range to 0..1: with min 0, max 10 and value 5 the result is
            // 0.5, sent as 63.5. A range of zero width gives 0 instead of a division by zero, and
            // a value outside the range is clamped. The value is read from the component after its
            // callback, so a change made there counts.
            const auto normalised = span != 0.0 ? juce::jlimit (0.0, 1.0, ((double) c->getValue() - start) / span) : 0.0;
            mc->getMainSynthChain()->setMacroControl (n - 1, (float) (normalised * ContentStateHelpers::maxMacroValue), juce::sendNotification);
        }
    }
}

//==============================================================================
void Content::setPropertiesFromJSON (const juce::Identifier& componentName, const juce::var& jsonData)
{
    // The loop doesn't stop at the first match, and a name that no component has changes nothing.
    for (auto* c : components)
        if (c->getName() == componentName)
            c->setPropertiesFromObject (jsonData);
}

//==============================================================================
juce::ValueTree Content::parseControlPreset (const juce::String& text)
{
    auto xml = XmlReader::parse (text);

    // Text that is not XML gives an invalid tree, which mergeIntoControlPreset() takes as a sign
    // to give up.
    if (xml == nullptr)
        return {};

    return juce::ValueTree::fromXml (*xml);
}

// The folder for preset names that are not absolute paths; an empty File when there is no main
// controller.
juce::File Content::getControlPresetFolder() const
{
    auto* o = getContentOwner();
    auto* mc = o != nullptr ? o->getMainControllerForScripts() : nullptr;

    if (mc == nullptr)
        return {};

    return mc->getSampleManager().getFileHandler().getSubDirectory (FileHandlerBase::UserPresets);
}

// The key under which a preset stores this interface's values. Saving and loading must both use
// it, or the entry is not found again.
juce::String Content::getOwnerProcessorId() const
{
    auto* o = getContentOwner();
    auto* p = o != nullptr ? o->getContentProcessor() : nullptr;
    return p != nullptr ? p->getId() : juce::String();
}

// Puts the values into the preset read from the existing text, or into a new one when that text is
// empty. One preset can hold entries of several processors; those of the others stay untouched. An
// invalid result means that the existing text could not be read and must not be replaced.
juce::ValueTree Content::mergeIntoControlPreset (const juce::String& existingText, const juce::ValueTree& values,
                                                const juce::ValueTree& automationData)
{
    juce::ValueTree preset;

    if (existingText.isNotEmpty())
    {
        preset = parseControlPreset (existingText);

        // A file that is not a preset is left as it is.
        if (! preset.isValid())
            return {};

        auto existing = preset.getChildWithProperty (StateIds::processor, values.getProperty (StateIds::processor));

        // The old entry's properties and children are replaced as a whole, so values of components
        // that no longer exist go away with them.
        if (existing.isValid())
            existing.copyPropertiesAndChildrenFrom (values, nullptr);
        else
            preset.appendChild (values.createCopy(), nullptr);
    }
    else
    {
        // Copies are added because a ValueTree node can have only one parent, and the caller's
        // tree may already belong to another.
        preset = juce::ValueTree (StateIds::preset);
        preset.appendChild (values.createCopy(), nullptr);
    }

    if (automationData.isValid())
        preset.appendChild (automationData.createCopy(), nullptr);

    return preset;
}

void Content::storeAllControlsAsPreset (const juce::String& fileName, const juce::ValueTree& automationData)
{
    // An absolute path is used as it is; any other name is looked up in the user preset folder.
    const auto target = juce::File::isAbsolutePath (fileName) ? juce::File (fileName)
                                                              : getControlPresetFolder().getChildFile (fileName);

    auto values = exportState();
    // Must be set before the merge, which searches the existing preset for an entry with this id.
    values.setProperty (StateIds::processor, getOwnerProcessorId(), nullptr);

    const auto existingText = target.existsAsFile() ? target.loadFileAsString() : juce::String();

    // An existing file that reads as nothing (empty, or not XML) is not overwritten.
    if (target.existsAsFile() && existingText.isEmpty())
        return;

    // The complete preset is built in memory before the file is touched, so a failed merge leaves
    // the file on disk unchanged.
    const auto preset = mergeIntoControlPreset (existingText, values, automationData);

    if (! preset.isValid())
        return;

    if (auto xml = preset.createXml())
    {
        juce::XmlElement::TextFormat format;
        format.lineWrapLength = 60;
        format.newLineChars = "\n";
        // The folder is made first because the text can't be written into one that doesn't exist.
        // For an existing folder the call does nothing.
        target.getParentDirectory().createDirectory();
        target.replaceWithText (xml->toString (format));
    }
}

// Reads from the frontend handler's preset collection, not from disk. With any other file handler
// the collection is an invalid tree, the loop below finds nothing, and the call ends with a
// console message and false.
bool Content::restoreAllControlsFromPreset (const juce::String& fileName)
{
    auto* owner = getContentOwner();
    auto* controller = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    auto* frontend = controller != nullptr ? dynamic_cast<const FrontendHandler*> (&controller->getSampleManager().getFileHandler())
                                           : nullptr;

    const auto collection = frontend != nullptr ? frontend->getPresetCollection() : juce::ValueTree();
    const auto processorId = getOwnerProcessorId();

    bool fileFound = false;
    juce::ValueTree values;

    for (const auto& preset : collection)
    {
        if (preset.getProperty (StateIds::fileName).toString() != fileName)
            continue;

        fileFound = true;
        const auto entry = preset.getChildWithProperty (StateIds::processor, processorId);

        // The search goes on after a match: if several presets have this file name, the last one
        // with an entry for this processor wins.
        if (entry.isValid())
            values = entry;
    }

    // Restoring nothing would reset every saved control and run its callback: a name that
    // finds no values leaves the interface as it is and says so.
    if (! values.isValid())
    {
        // A controller was only reached through the owner, so the owner can be used here without a
        // test. The flag tells an unknown preset name from a preset that lacks this processor.
        if (controller != nullptr)
            controller->getCodeHandler().postConsoleMessage (fileFound ? "restoreAllControlsFromPreset: the preset " + fileName + " holds no values of " + processorId
                                                                       : "restoreAllControlsFromPreset: no preset named " + fileName,
                                                             ContentStateHelpers::consoleWarningLevel, owner->getContentProcessor());
        return false;
    }

    restoreFromValueTree (values);
    return true;
}

//==============================================================================
Content::ScriptComponent* Content::createComponentFromValueTree (const juce::ValueTree& v)
{
    // Returns a new component that nobody holds yet, or null. The caller must put it into a
    // counted pointer at once.
    const auto typeName = v.getProperty (typeId).toString();
    const auto idText = v.getProperty (idProperty).toString();

    // Tested before the identifiers are made, as a juce::Identifier must not be built from an
    // empty string.
    if (typeName.isEmpty() || idText.isEmpty())
        return nullptr;

    const juce::Identifier type (typeName), componentName (idText);
    // A missing position or size reads as 0.
    const int x = v.getProperty (StateIds::x), y = v.getProperty (StateIds::y);
    const int w = v.getProperty (StateIds::width), h = v.getProperty (StateIds::height);

    // A type outside the component classes builds nothing.
    if (type == ScriptSlider::getStaticObjectName())    return new ScriptSlider (owner, this, componentName, x, y, w, h);
    if (type == ScriptButton::getStaticObjectName())    return new ScriptButton (owner, this, componentName, x, y, w, h);
    if (type == ScriptLabel::getStaticObjectName())     return new ScriptLabel (owner, this, componentName, x, y, w, h);
    if (type == ScriptComboBox::getStaticObjectName())  return new ScriptComboBox (owner, this, componentName, x, y, w, h);
    if (type == ScriptedViewport::getStaticObjectName()) return new ScriptedViewport (owner, this, componentName, x, y, w, h);
    if (type == ScriptPanel::getStaticObjectName())     return new ScriptPanel (owner, this, componentName, x, y, w, h);
    if (type == ScriptImage::getStaticObjectName())     return new ScriptImage (owner, this, componentName, x, y, w, h);

    // The complex-data components.
    if (type == ScriptTable::getStaticObjectName())          return new ScriptTable (owner, this, componentName, x, y, w, h);
    if (type == ScriptSliderPack::getStaticObjectName())     return new ScriptSliderPack (owner, this, componentName, x, y, w, h);
    if (type == ScriptAudioWaveform::getStaticObjectName())  return new ScriptAudioWaveform (owner, this, componentName, x, y, w, h);

    if (type == ScriptWebView::getStaticObjectName())        return new ScriptWebView (owner, this, componentName, x, y, w, h);
    if (type == ScriptFloatingTile::getStaticObjectName())   return new ScriptFloatingTile (owner, this, componentName, x, y, w, h);
    if (type == ScriptMultipageDialog::getStaticObjectName()) return new ScriptMultipageDialog (owner, this, componentName, x, y, w, h);
    if (type == ScriptDynamicContainer::getStaticObjectName()) return new ScriptDynamicContainer (owner, this, componentName, x, y, w, h);

    return nullptr;
}

// Walks the tree depth first and adds each parent before its children, so the order of the list is
// the order in which the nodes appear in the tree.
void Content::createComponentsFromValueTree (const juce::ValueTree& v)
{
    // The lambda calls itself through this variable, which it captures by reference, so it may
    // only be used while this method runs.
    std::function<void (const juce::ValueTree&, const juce::ValueTree&)> build;

    build = [this, &build] (const juce::ValueTree& tree, const juce::ValueTree& parentTree)
    {
        if (tree.hasType (componentId))
        {
            try
            {
                ScriptComponent::Ptr c (createComponentFromValueTree (tree));

                // A node that builds no component also ends its branch: its children are not
                // visited.
                if (c == nullptr)
                    return;

                // The var takes shared ownership of the object, so the raw pointer is valid as
                // long as the var lives and nothing leaks if something below throws.
                auto* componentProperties = new juce::DynamicObject();
                juce::var object (componentProperties);

                // A child of the root has a parent node that is not a component, which gives
                // undefined. This is set before the node's own properties, so an explicit
                // "parentComponent" in the tree replaces it.
                componentProperties->setProperty (StateIds::parentComponent, parentTree.hasType (componentId) ? parentTree.getProperty (idProperty)
                                                                                                     : juce::var::undefined());

                for (int i = 0; i < tree.getNumProperties(); ++i)
                {
                    const auto id = tree.getPropertyName (i);
                    componentProperties->setProperty (id, tree.getProperty (id));
                }

                // Added before its properties are applied, which is why a component stays in the
                // list when one of them throws.
                addToComponentList (c.get());

                const ScriptComponent::ScriptChangeRecordingSuspender noRecording (c.get());
                c->setPropertiesFromObject (object);
            }
            catch (const juce::String&)
            {
                // The component stays as far as it was built; its children are skipped.
                return;
            }
        }

        // Nodes that are no components, such as the root, come straight here and only pass the
        // walk on.
        for (const auto& child : tree)
            build (child, tree);
    };

    build (v, {});
}

// Replaces all components by new ones made from the property tree. The values are exported before
// the old list is released and restored by name afterwards; a component that is new in the tree
// gets its default.
void Content::rebuildComponents()
{
    // A rebuild requested while one is running is dropped, since it would release the list that
    // the outer call is still filling. The scoped setter below clears the flag on every way out.
    if (isRebuilding)
        return;

    const juce::ScopedValueSetter<bool> rebuilding (isRebuilding, true);

    const auto values = exportState();

    cleanScriptReferences();
    releaseComponentList (contentPropertyData.getNumChildren());

    createComponentsFromValueTree (contentPropertyData);
    restoreState (values);

    // The listeners are views: they hear of it on the message thread.
    sendRebuildMessage();

    // The index that one more component would get is also the number of attributes in use,
    // including those that lie before the components.
    if (auto* o = getContentOwner())
        if (auto* p = o->getContentProcessor())
            p->getDispatcher().setNumAttributes ((juce::uint16) o->getAttributeIndexForComponent (getNumComponents()));
}

juce::Result Content::resetContentProperties (const juce::ValueTree& newProperties, bool rebuild)
{
    // The watcher is bound to the old tree, so it goes before the tree is exchanged, and a new one
    // is made for the new tree below.
    updateWatcher = nullptr;

    {
        // The lock covers only the exchange. It is released before the new watcher, which is given
        // the same lock, is made.
        const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
        contentPropertyData = newProperties;
    }

    updateWatcher = std::make_unique<ValueTreeUpdateWatcher> (contentPropertyData, this, propertyLock);

    cleanScriptReferences();
    releaseComponentList();

    if (rebuild)
        rebuildComponents();

    return juce::Result::ok();
}

} // namespace ScriptingApi
} // namespace orvo
