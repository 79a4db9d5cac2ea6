/*
 * Keeps the settings of a scripted panel in two places at once: the component's property store and
 * one content data object in the layout form of a floating tile. Property writes pass through
 * setScriptObjectPropertyWithChangeMessage, which first copies the panel-related ones into the
 * content data under dataLock and then lets the base class store the value and notify.
 * setContentData goes the other way: it takes a whole object from the script and then rewrites the
 * type property to make the view rebuild. updateFromFloatingTile reads a live tile back into the
 * properties through the first path, and getContentData hands out a copy.
 */
#include "scripting/components/ScriptFloatingTile.h"

#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"

#include "engine/foundation/helpers/JsonReader.h"
#include "engine/main_controller/MainController.h"
#include "language/interpreter/ValueNesting.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/FloatingTileContent.h"
#include "ui/floating_tiles/PanelTypeRegistry.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace TileIds
    {
        // Font, FontSize and itemColour3 are property ids and also keys in the content data, so
        // renaming one changes both the property and the stored layout.
        const juce::Identifier itemColour3 ("itemColour3");
        const juce::Identifier updateAfterInit ("updateAfterInit");
        const juce::Identifier ContentType ("ContentType");
        const juce::Identifier Font ("Font");
        const juce::Identifier FontSize ("FontSize");
        const juce::Identifier Data ("Data");
    }

    using Props = Content::ScriptComponent::Properties;

    // The cast is unchecked, so this may be called only with the object whose constructor
    // registered the script function.
    Content::ScriptFloatingTile& tileOf (ApiClass* c)   { return *static_cast<Content::ScriptFloatingTile*> (c); }

    /** The content data key of a colour property; null for any other id. */
    juce::Identifier colourKeyFor (const Content::ScriptComponent& c, const juce::Identifier& id)
    {
        // This colour alone changes its name on the way: the property itemColour is stored under
        // the panel's itemColour1 key, while the ones below keep their own id.
        if (id == c.getIdFor (Props::itemColour))
            return PanelPropertyIds::itemColour1;

        for (const auto index : { (int) Props::bgColour, (int) Props::textColour, (int) Props::itemColour2 })
            if (id == c.getIdFor (index))
                return id;

        if (id == TileIds::itemColour3)
            return id;

        // A null identifier fails the caller's isValid() test, so the property goes on to the
        // remaining branches.
        return {};
    }
}

void registerFloatingTileAddMethod (Content& content)
{
    content.setMethod ("addFloatingTile", Content::createAddMethod<Content::ScriptFloatingTile>());
}

//==============================================================================
Content::ScriptFloatingTile::ScriptFloatingTile (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                                 int x, int y, int width, int height)
    : ScriptComponent (contentOwner, componentName, 0)
{
    // The size passed in is ignored: a tile asked for at 300 x 50 still starts with the defaults
    // of 200 x 100 below. Only x and y are taken over.
    juce::ignoreUnused (parentContent, width, height);

    // The ids are added in the order of FloatingTileProperties, whose values serve as their
    // indices in the setDefaultValue calls below. A new property needs the same position in both.
    for (const auto& id : { TileIds::itemColour3, TileIds::updateAfterInit, TileIds::ContentType,
                            TileIds::Font, TileIds::FontSize, TileIds::Data })
        addPropertyId (id);

    // A whole property object picks the panel before the settings that belong to it.
    priorityProperties.add (TileIds::ContentType);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 200);
    setDefaultValue (Properties::height, 100);
    setDefaultValue (Properties::saveInPreset, false);
    setDefaultValue (itemColour3, 0);
    setDefaultValue (updateAfterInit, true);
    setDefaultValue (ContentType, "Empty");
    setDefaultValue (Font, "Default");
    setDefaultValue (FontSize, 14.0);
    setDefaultValue (Data, "{\n}");

    handleDefaultDeactivatedProperties();

    addFunction1 ("setContentData", [] (ApiClass* c, V data) -> V { tileOf (c).setContentData (data); return V::undefined(); });
}

Content::ScriptFloatingTile::~ScriptFloatingTile()
{
    // Makes weak references to this tile read as null before its members, such as the lock and the
    // content data, are destroyed.
    masterReference.clear();
}

//==============================================================================
juce::StringArray Content::ScriptFloatingTile::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id == TileIds::ContentType)
    {
        PanelTypeRegistry registry;
        registry.registerFrontendPanelTypes();

        juce::StringArray options;

        for (const auto& typeId : registry.getTypeIds())
            options.add (typeId.toString());

        return options;
    }

    if (id == TileIds::Font)
    {
        juce::StringArray names { "Default", "Oxygen", "Source Code Pro" };

        if (auto* mc = getMainControllerOf (*this))
            mc->getCustomFontNames (names);

        names.addArray (juce::Font::findAllTypefaceNames());
        return names;
    }

    return ScriptComponent::getOptionsForProperty (id);
}

ScriptCreatedComponentWrapper* Content::ScriptFloatingTile::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createFloatingTileWrapper (*this, index);
}

// The content data is updated before the base class call, so whoever hears of the change already
// finds the new value there. Each branch holds the lock only in its own scope, so the notification
// runs without it.
void Content::ScriptFloatingTile::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == TileIds::ContentType)
    {
        const juce::ScopedLock sl (dataLock);
        getOrCreateDataObject()->setProperty (PanelPropertyIds::Type, newValue.toString());
    }
    else if (id == TileIds::Data)
    {
        // A text that is not a JSON object is stored as the property but merges nothing. The
        // text may come from restored state, so it is read as text from outside.
        const auto parsed = JsonReader::parse (newValue.toString());

        if (auto* settings = parsed.getDynamicObject(); settings != nullptr && ! parsed.isArray())
        {
            const juce::ScopedLock sl (dataLock);
            auto* data = getOrCreateDataObject();

            // This merges and does not replace: keys missing from the text keep their old value.
            // With {"a":1,"b":2} in the content data, the text {"b":3} leaves a at 1 and sets b to
            // 3. Removing a key from the text therefore doesn't remove it from the content data.
            for (const auto& p : settings->getProperties())
                data->setProperty (p.name, p.value);
        }
    }
    else if (const auto key = colourKeyFor (*this, id); key.isValid())
    {
        const juce::ScopedLock sl (dataLock);
        auto* data = getOrCreateDataObject();
        auto colours = data->getProperty (PanelPropertyIds::ColourData);

        if (colours.getDynamicObject() == nullptr || colours.isArray())
        {
            colours = juce::var (new juce::DynamicObject());
            // Both vars refer to the same counted object, so the colour written below through the
            // local one also appears in the content data.
            data->setProperty (PanelPropertyIds::ColourData, colours);
        }

        colours.getDynamicObject()->setProperty (key, newValue);
    }
    else if (id == TileIds::Font || id == TileIds::FontSize)
    {
        const juce::ScopedLock sl (dataLock);
        getOrCreateDataObject()->setProperty (id, newValue);
    }

    ScriptComponent::setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

void Content::ScriptFloatingTile::handleDefaultDeactivatedProperties()
{
    // This list replaces the base's; the colour properties stay: they are the panel's colours.
    deactivatedProperties.clearQuick();

    for (const auto index : { (int) Properties::saveInPreset, (int) Properties::macroControl, (int) Properties::isPluginParameter,
                              (int) Properties::min, (int) Properties::max, (int) Properties::defaultValue,
                              (int) Properties::pluginParameterName, (int) Properties::text, (int) Properties::tooltip,
                              (int) Properties::useUndoManager, (int) Properties::processorId, (int) Properties::parameterId,
                              (int) Properties::isMetaParameter, (int) Properties::linkedTo, (int) Properties::automationID,
                              (int) Properties::deferControlCallback, (int) Properties::pluginParameterGroup })
        deactivatedProperties.add (getIdFor (index));
}

void Content::ScriptFloatingTile::setValue (const juce::var& newValue)
{
    // Goes past the base class's setValue, so that only the stored value changes.
    setValueDirectly (newValue);
}

juce::var Content::ScriptFloatingTile::getValue() const
{
    return ScriptComponent::getValue();
}

//==============================================================================
void Content::ScriptFloatingTile::setContentData (const juce::var& data)
{
    // The layout check follows only the "Content" children; the copies made of the data
    // follow every level.
    ValueNesting::throwUnlessTree (data);

    // Both checks come before the assignment, so refused data raises a script error and leaves the
    // previous content data in place.
    if (const auto layout = FloatingTile::checkLayoutData (data); layout.failed())
        throw layout.getErrorMessage();

    {
        // The inner scope gives the lock back before the property writes below, the second of
        // which notifies.
        const juce::ScopedLock sl (dataLock);
        contentData = data;
    }

    // A value without an object, such as a number or undefined, is still stored above, but the
    // type property stays as it was and no notification is sent.
    if (data.getDynamicObject() == nullptr)
        return;

    // Straight to the store: the content data just set must not be written again.
    setScriptObjectPropertyByIndex (ContentType, "", false);
    // With "Type" X already set, the property goes from X to empty to X, so this write counts as a
    // change. Data without a "Type" gives a void value here, which is notified too.
    setScriptObjectPropertyByIndex (ContentType, data.getProperty (PanelPropertyIds::Type, {}), true);
}

juce::var Content::ScriptFloatingTile::getContentData() const
{
    const juce::ScopedLock sl (dataLock);

    // The script still holds the object it set and may since have made it hold itself; the
    // copy would follow it down for ever. Such data shows as no content.
    if (ValueNesting::getShape (contentData, ValueNesting::getDepthLimitForThisThread()) != ValueNesting::Shape::tree)
        return juce::var::undefined();

    return contentData.clone();
}

juce::DynamicObject* Content::ScriptFloatingTile::getOrCreateDataObject()
{
    // Whatever else was held is dropped: after setContentData (5), the next colour or font write
    // starts from an empty object. The returned pointer is kept alive by contentData, so it must
    // not be used once the lock is released.
    if (contentData.getDynamicObject() == nullptr || contentData.isArray())
        contentData = juce::var (new juce::DynamicObject());

    return contentData.getDynamicObject();
}

bool Content::ScriptFloatingTile::updateFromFloatingTile (FloatingTile& tile)
{
    auto* panel = tile.getContent();

    if (panel == nullptr)
        return true;

    const std::pair<int, int> colours[] = { { FloatingTileContent::bgColour, Properties::bgColour },
                                            { FloatingTileContent::itemColour1, Properties::itemColour },
                                            { FloatingTileContent::itemColour2, Properties::itemColour2 },
                                            { FloatingTileContent::textColour, Properties::textColour } };

    // The wider integer keeps the unsigned ARGB value positive: opaque white is stored as
    // 4294967295, where a 32-bit int would give -1. The call also puts the colour into the content
    // data's colour object.
    for (const auto& [panelColour, property] : colours)
        setScriptObjectPropertyWithChangeMessage (getIdFor (property), (juce::int64) panel->getPanelColour (panelColour).getARGB(), true);

    auto settings = panel->storeToObject();

    if (auto* o = settings.getDynamicObject())
    {
        // These keys must go before the text is written, because setting "Data" merges its keys
        // into the content data. A "ColourData" left in the text would replace the whole colour
        // object that the loop above has just filled.
        for (const auto index : { (int) FloatingTileContent::ColourData, (int) FloatingTileContent::StyleData,
                                  (int) FloatingTileContent::LayoutData, (int) FloatingTileContent::Font,
                                  (int) FloatingTileContent::FontSize, (int) FloatingTileContent::Type })
            o->removeProperty (panel->getDefaultPropertyId (index));
    }

    setScriptObjectPropertyWithChangeMessage (TileIds::Data, juce::JSON::toString (settings, false, 8), true);
    return true;
}

} // namespace ScriptingApi
} // namespace orvo
