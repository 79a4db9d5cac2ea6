#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/BroadcasterMapBodies.h"
#include "engine/main_controller/MainController.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "ui/controls/PrefferedSizeWrapper.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"
#include "scripting/components/debug_views/ComponentPropertyMapItem.h"
#include "scripting/components/debug_views/ComponentValueDisplay.h"
#include "scripting/components/debug_views/PrimitiveArrayDisplay.h"

// Which body shows which item's debug children in the broadcaster's display.

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using Factory = ComponentWithPreferredSize::BodyFactory;

    template <typename Body>
    std::unique_ptr<juce::Component> asComponent (std::unique_ptr<Body> b)
    {
        return std::unique_ptr<juce::Component> (b.release());
    }

    void registerPropertyMap (Factory& factory)
    {
        factory.registerCreator ([] (const juce::var& v) { return ComponentPropertyMapItem::create (v); });
    }

    void registerValueDisplay (Factory& factory)
    {
        factory.registerCreator ([] (const juce::var& v) -> std::unique_ptr<juce::Component>
        {
            if (auto* sc = dynamic_cast<ScriptingApi::Content::ScriptComponent*> (v.getObject()))
                return std::make_unique<ComponentValueDisplay> (sc);

            return {};
        });
    }
}

void ScriptBroadcaster::ScriptTarget::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    auto* updater = context.updater;
    auto* lock = context.scriptLock;

    factory.registerCreator ([updater, lock] (const juce::var& v) -> std::unique_ptr<juce::Component>
    {
        if (PrimitiveArrayDisplay::isPrimitiveArray (v))
            return std::make_unique<PrimitiveArrayDisplay> (updater, v, lock);

        return {};
    });
}

void ScriptBroadcaster::ComponentPropertyItem::registerSpecialBodyItems (Factory& factory, const BodyContext&) const
{
    registerPropertyMap (factory);
}

void ScriptBroadcaster::ComponentPropertyListener::registerSpecialBodyItems (Factory& factory, const BodyContext&) const
{
    registerPropertyMap (factory);
}

void ScriptBroadcaster::ComponentVisibilityListener::registerSpecialBodyItems (Factory& factory, const BodyContext&) const
{
    registerPropertyMap (factory);
}

void ScriptBroadcaster::ComponentValueItem::registerSpecialBodyItems (Factory& factory, const BodyContext&) const
{
    registerValueDisplay (factory);
}

void ScriptBroadcaster::ComponentValueListener::registerSpecialBodyItems (Factory& factory, const BodyContext&) const
{
    registerValueDisplay (factory);
}

void ScriptBroadcaster::ComplexDataListener::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    auto* mc = context.mainController;

    // { processorId, type ("Table.Content"), index }: the editor of that data object.
    factory.registerCreator ([mc] (const juce::var& v) -> std::unique_ptr<juce::Component>
    {
        if (mc == nullptr || v.getDynamicObject() == nullptr)
            return {};

        auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (findProcessorWithId (mc->getMainSynthChain(), v["processorId"].toString()));

        if (holder == nullptr)
            return {};

        const auto typeName = v["type"].toString().upToFirstOccurrenceOf (".", false, false);

        if (typeName.isEmpty())
            return {};

        const auto type = kurn::ExternalData::getDataTypeFromId (juce::Identifier (typeName), false);

        if (type == kurn::ExternalData::DataType::numDataTypes)
            return {};

        auto* object = holder->getData (type, (int) v["index"]).obj;

        if (object == nullptr)
            return {};

        std::unique_ptr<juce::Component> editor (kurn::ExternalDataEditorFactory::createEditor (object));

        if (editor == nullptr)
            return {};

        return std::make_unique<PrefferedSizeWrapper> (std::move (editor), 200, 100);
    });
}

void ScriptBroadcaster::ComponentRefreshItem::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    auto* updater = context.updater;
    factory.registerCreator ([updater] (const juce::var& v) { return asComponent (RefreshBlinkComponent::create (updater, v)); });
}

void ScriptBroadcaster::RadioGroupListener::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    auto* updater = context.updater;
    factory.registerCreator ([updater] (const juce::var& v) { return asComponent (RadioButtonItem::create (updater, v)); });
}

void ScriptBroadcaster::ModuleParameterListener::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    auto* mc = context.mainController;

    factory.registerCreator ([mc] (const juce::var& v) -> std::unique_ptr<juce::Component>
    {
        if (mc == nullptr)
            return {};

        return asComponent (ModuleConnectionViewer::create (mc, v));
    });
}

void ScriptBroadcaster::ProcessingSpecSource::registerSpecialBodyItems (Factory& factory, const BodyContext&) const
{
    factory.registerCreator ([] (const juce::var& v) { return asComponent (SpecViewer::create (v)); });
}

void ScriptBroadcaster::ScriptCallListener::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    auto* updater = context.updater;
    factory.registerCreator ([updater] (const juce::var& v) { return asComponent (CallItem::create (updater, v)); });
}

void ScriptBroadcaster::DebugableObjectListener::registerSpecialBodyItems (Factory& factory, const BodyContext& context) const
{
    juce::WeakReference<OrvoJavascriptEngine> engine (context.engine);
    factory.registerCreator ([engine] (const juce::var& v) { return asComponent (DebugableObjectItem::create (engine.get(), v)); });
}

} // namespace ScriptingObjects
} // namespace orvo
