#include "scripting/components/ScriptedLookAndFeel.h"

#include "engine/main_controller/dialogs/DialogLookAndFeel.h"

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/PooledFileReference.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/PathObject.h"
#include "scripting/components/ScriptedLookAndFeelDrawLocks.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "language/interpreter/autocomplete/TokenProvider.h"
#include "language/interpreter/debug/SettableDebugInfo.h"
#include "ui/controls/GlobalLookAndFeelReset.h"
#include "ui/css/Parser.h"

#include <optional>

namespace orvo::ScriptingObjects
{

namespace
{
    bool isCallable (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
    }

}

juce::Font ScriptedLookAndFeel::createBuiltInFont (MainController* mc)
{
    if (mc != nullptr)
        return mc->getBuiltInFont (defaultFontHeight);

    return juce::Font (defaultFontHeight);
}

//==============================================================================
ScriptedLookAndFeel::ScriptedLookAndFeel (ScriptEngineOwner* owner, MainController* mc, bool shouldBeGlobal)
    : ConstScriptingObject (owner, 0),
      ControlledObject (mc),
      globalFont (createBuiltInFont (mc)),
      functions (new juce::DynamicObject()),
      isGlobal (shouldBeGlobal && mc != nullptr),
      additionalProperties (additionalPropertiesId),
      controller (mc)
{
    registerScriptMethods();

    if (mc != nullptr)
        mc->addScriptCompileListener (this, false);

    if (isGlobal)
    {
        mc->setCurrentScriptLookAndFeelObject (this);

        installLafForController (mc);
    }
}

void ScriptedLookAndFeel::installLafForController (MainController* mc)
{
    // Components read the controller's look-and-feel on the message thread: it changes there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        juce::MessageManager::callAsync ([weakController = juce::WeakReference<MainController> (mc)]
        {
            if (auto* c = weakController.get())
                installLafForController (c);
        });

        return;
    }

    // Every engine component that draws with the global look-and-feel follows the global
    // object from now on. A Laf already installed does that by itself.
    if (getGlobal (mc) == nullptr || dynamic_cast<Laf*> (mc->getGlobalLookAndFeel()) != nullptr)
        return;

    auto previous = mc->replaceGlobalLookAndFeel (std::make_unique<Laf> (mc));

    // Components may still paint with it during this message-loop pass.
    if (previous != nullptr)
        juce::MessageManager::callAsync ([p = std::shared_ptr<juce::LookAndFeel> (std::move (previous))] {});
}

ScriptedLookAndFeel::~ScriptedLookAndFeel()
{
    // The last local look-and-feel may let go of this object after the controller is gone.
    auto* mc = controller.get();

    if (mc != nullptr)
        mc->removeScriptCompileListener (this);

    {
        // No draw function may run while the functions and graphics objects go, and no
        // look-and-feel may find this object half destroyed.
        ScriptedLookAndFeelDrawLocks::ScopedWriter writer (ScriptedLookAndFeelDrawLocks::getRenderLock (mc));

        masterReference.clear();
        functions = juce::var();
        graphics.clear();
        loadedImages.clear();
    }

    additionalProperties = juce::ValueTree();
}

juce::Identifier ScriptedLookAndFeel::getObjectName() const
{
    static const juce::Identifier id ("ScriptLookAndFeel");
    return id;
}

//==============================================================================
int ScriptedLookAndFeel::getNumChildElements() const
{
    if (auto* obj = functions.getDynamicObject())
        return obj->getProperties().size();

    return 0;
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptedLookAndFeel::getChildElement (int index)
{
    auto* obj = functions.getDynamicObject();

    if (obj == nullptr || ! juce::isPositiveAndBelow (index, obj->getProperties().size()))
        return nullptr;

    auto* info = new SettableDebugInfo();
    info->name = "%PARENT%." + obj->getProperties().getName (index).toString();
    info->codeToInsert = info->name;
    info->value = obj->getProperties().getValueAt (index).toString();

    if (auto* d = dynamic_cast<DebugableObjectBase*> (obj->getProperties().getValueAt (index).getObject()))
        info->location = d->getLocation();

    return info;
}

DebugableObjectBase::Location ScriptedLookAndFeel::getLocation() const
{
    if (auto* obj = functions.getDynamicObject())
        for (const auto& p : obj->getProperties())
            if (auto* d = dynamic_cast<DebugableObjectBase*> (p.value.getObject()))
                if (auto l = d->getLocation(); l.fileName.isNotEmpty() || l.charNumber != 0)
                    return l;

    return {};
}

void ScriptedLookAndFeel::registerScriptMethods()
{
    using V = juce::var;

    addFunction2 ("registerFunction", [] (ApiClass* a, V name, V f) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->registerFunction (name, f);
        return {};
    });
    addFunction2 ("setGlobalFont", [] (ApiClass* a, V name, V size) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->setGlobalFont (name.toString(), (float) size);
        return {};
    });
    addFunction2 ("loadImage", [] (ApiClass* a, V file, V prettyName) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->loadImage (file.toString(), prettyName.toString());
        return {};
    });
    addFunction0 ("unloadAllImages", [] (ApiClass* a) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->unloadAllImages();
        return {};
    });
    addFunction1 ("isImageLoaded", [] (ApiClass* a, V prettyName) -> V
    {
        return static_cast<ScriptedLookAndFeel*> (a)->isImageLoaded (prettyName.toString());
    });
    addFunction1 ("setInlineStyleSheet", [] (ApiClass* a, V code) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->setInlineStyleSheet (code.toString());
        return {};
    });
    addFunction1 ("setStyleSheet", [] (ApiClass* a, V fileName) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->setStyleSheet (fileName.toString());
        return {};
    });
    addFunction3 ("setStyleSheetProperty", [] (ApiClass* a, V id, V value, V type) -> V
    {
        static_cast<ScriptedLookAndFeel*> (a)->setStyleSheetProperty (id.toString(), value, type.toString());
        return {};
    });
}

//==============================================================================
juce::var ScriptedLookAndFeel::createGlobal (ScriptEngineOwner* owner, MainController* mc)
{
    if (auto* existing = getGlobal (mc))
        return juce::var (existing);

    return juce::var (new ScriptedLookAndFeel (owner, mc, true));
}

juce::var ScriptedLookAndFeel::createLocal (ScriptEngineOwner* owner, MainController* mc)
{
    return juce::var (new ScriptedLookAndFeel (owner, mc, false));
}

ScriptedLookAndFeel* ScriptedLookAndFeel::getGlobal (MainController* mc)
{
    return mc != nullptr ? dynamic_cast<ScriptedLookAndFeel*> (mc->getGlobalScriptedLookAndFeel()) : nullptr;
}

std::unique_ptr<juce::LookAndFeel> ScriptedLookAndFeel::createLookAndFeelForController (MainController* mc)
{
    if (getGlobal (mc) != nullptr)
        return std::make_unique<Laf> (mc);

    return std::make_unique<AlertWindowLookAndFeel>();
}

void ScriptedLookAndFeel::installControlHooks()
{
    static const bool installed = []
    {
        ScriptedLookAndFeelHooks::setOverlayFactory (&createLookAndFeelForController);

        // The engine's dialogs (the background-task windows) take the project's look as well;
        // without one they keep the interface's dialog look.
        DialogLookAndFeel::setScriptedFactory ([] (MainController* mc) -> std::unique_ptr<juce::LookAndFeel>
        {
            if (getGlobal (mc) == nullptr)
                return {};

            return std::make_unique<Laf> (mc);
        });

        // The editor offers the registration of each draw function of a look-and-feel object.
        OrvoJavascriptEngine::TokenProvider::setDrawFunctionNames ([] (DebugableObjectBase* o) -> const juce::Array<juce::Identifier>*
        {
            return dynamic_cast<ScriptedLookAndFeel*> (o) != nullptr ? &getAllFunctionNames() : nullptr;
        });

        ScriptedLookAndFeelHooks::setNumberTagFactory ([] (MainController* mc) -> std::unique_ptr<juce::LookAndFeel>
        {
            if (getGlobal (mc) == nullptr)
                return {};

            return std::make_unique<Laf> (mc);
        });

        GlobalLookAndFeelReset::setScriptedLookAndFeelTest ([] (juce::LookAndFeel& laf)
        {
            return dynamic_cast<LafBase*> (&laf) != nullptr;
        });

        return true;
    }();

    juce::ignoreUnused (installed);
}

//==============================================================================
void ScriptedLookAndFeel::registerFunction (const juce::var& functionName, const juce::var& function)
{
    if (! isCallable (function))
        return;

    const auto name = functionName.toString();

    if (name.isEmpty())
        return;

    functionsRegistered = true;
    addDebugReference (function);

    if (auto* obj = functions.getDynamicObject())
        obj->setProperty (juce::Identifier (name), function);

    functionEngine = getScriptEngine();
}

void ScriptedLookAndFeel::setGlobalFont (const juce::String& fontName, float fontSize)
{
    // A script's number reaches the font and every text drawn with it: NaN or a size no text
    // can have is kept to the range a font accepts.
    if (! std::isfinite (fontSize))
        fontSize = defaultFontHeight;

    fontSize = juce::jlimit (minimumFontHeight, maximumFontHeight, fontSize);

    if (auto* mc = getMainController())
    {
        auto newFont = mc->createFontByName (fontName, fontSize);

        const juce::SpinLock::ScopedLockType sl (fontLock);
        std::swap (globalFont, newFont);
    }
}

void ScriptedLookAndFeel::loadImage (const juce::String& imageFile, const juce::String& prettyName)
{
    loadedImages.load (getMainController(), imageFile, prettyName);
}

void ScriptedLookAndFeel::unloadAllImages()
{
    loadedImages.clear();
}

bool ScriptedLookAndFeel::isImageLoaded (const juce::String& prettyName) const
{
    return loadedImages.contains (prettyName);
}

juce::Image ScriptedLookAndFeel::getLoadedImage (const juce::String& prettyName) const
{
    return loadedImages.get (prettyName);
}

void ScriptedLookAndFeel::setInlineStyleSheet (const juce::String& cssCode)
{
    {
        const juce::SpinLock::ScopedLockType sl (styleSheetTextLock);
        currentStyleSheetFile = "inline_" + juce::String ((juce::uint64) cssCode.hashCode64());
    }

    parseStyleSheet (cssCode);
}

void ScriptedLookAndFeel::setStyleSheet (const juce::String& fileName)
{
    // A name without ".css" is still looked up: the script is not stopped.
    {
        const juce::SpinLock::ScopedLockType sl (styleSheetTextLock);
        currentStyleSheetFile = fileName;
    }

    juce::String code;

    if (auto* owner = getScriptProcessor())
        code = owner->getEmbeddedScript (fileName);

    if (code.isEmpty())
        if (auto* mc = getMainController())
            code = mc->getEmbeddedScript (fileName);

    parseStyleSheet (code);
}

void ScriptedLookAndFeel::setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type)
{
    if (variableId.isEmpty())
        return;

    auto converted = ScriptValueConversion::convertForProperty (value, type);

    if (type == "color")
        converted = "#" + juce::String::toHexString ((juce::int64) ScriptValueConversion::toColour (value)).paddedLeft ('0', 8).toUpperCase();

    // A path goes to the sheet as its text, which the sheet's path values read; the script
    // object itself never reaches the tree the message thread reads.
    if (type == "path")
        if (auto* pathObject = dynamic_cast<PathObject*> (value.getObject()))
            converted = pathObject->toBase64();

    propertyWatchers->set (additionalProperties, juce::Identifier (variableId), converted);
}

int ScriptedLookAndFeel::StyleSheetPropertyWatchers::add (const juce::ValueTree& properties, const Callback& now, Callback later)
{
    const juce::ScopedLock sl (lock);

    for (int i = 0; i < properties.getNumProperties(); ++i)
    {
        const auto name = properties.getPropertyName (i);
        now (name, properties[name]);
    }

    callbacks.emplace_back (nextId, std::move (later));
    return nextId++;
}

void ScriptedLookAndFeel::StyleSheetPropertyWatchers::remove (int id)
{
    Callback removed;

    {
        const juce::ScopedLock sl (lock);

        for (auto it = callbacks.begin(); it != callbacks.end(); ++it)
        {
            if (it->first == id)
            {
                removed = std::move (it->second);
                callbacks.erase (it);
                break;
            }
        }
    }
}

void ScriptedLookAndFeel::StyleSheetPropertyWatchers::set (juce::ValueTree& properties, const juce::Identifier& id,
                                                          const juce::var& value)
{
    const juce::ScopedLock sl (lock);
    properties.setProperty (id, value, nullptr);

    for (auto& c : callbacks)
        c.second (id, value);
}

void ScriptedLookAndFeel::parseStyleSheet (const juce::String& code)
{
    {
        const juce::SpinLock::ScopedLockType sl (styleSheetTextLock);
        currentStyleSheet = code;
    }

    simple_css::Parser parser (code);
    parser.parse();
    auto newCollection = parser.getCSSValues();

    ScriptedLookAndFeelDrawLocks::ScopedWriter writer (getRenderLock());
    graphics.clear();
    css = std::move (newCollection);
}

simple_css::StyleSheet::Collection ScriptedLookAndFeel::createStyleSheetCollectionCopy() const
{
    // Waits out a parse that swaps the sheets at this moment (it holds the lock only for that).
    std::optional<SpinReadWriteLock::ScopedReadLock> sl;

    if (auto* l = getRenderLock())
        sl.emplace (*l);

    auto sheets = css.getSheets();
    return simple_css::StyleSheet::Collection (sheets);
}

void ScriptedLookAndFeel::clearScriptFunctions()
{
    ScriptedLookAndFeelDrawLocks::ScopedWriter writer (getRenderLock());
    functions = juce::var (new juce::DynamicObject());
    graphics.clear();
    functionEngine = nullptr;
}

void ScriptedLookAndFeel::onScriptCompiled (JavascriptProcessorBase*)
{
    // Functions of an engine that no longer exists can't be called, and their scopes may hold
    // this object: let them go.
    if (functionsRegistered && functionEngine.get() == nullptr && functions.getDynamicObject() != nullptr
        && ! functions.getDynamicObject()->getProperties().isEmpty())
        clearScriptFunctions();
}

//==============================================================================
const juce::Array<juce::Identifier>& ScriptedLookAndFeel::getAllFunctionNames()
{
    static const juce::Array<juce::Identifier> names = []
    {
        juce::Array<juce::Identifier> list;

        for (auto* n : { "drawAlertWindow", "getAlertWindowMarkdownStyleData", "drawAlertWindowIcon", "drawPopupMenuBackground",
                         "drawPopupMenuItem", "drawToggleButton", "drawRotarySlider", "drawLinearSlider", "drawDialogButton",
                         "drawComboBox", "drawNumberTag", "createPresetBrowserIcons", "drawPresetBrowserBackground",
                         "drawPresetBrowserDialog", "drawPresetBrowserColumnBackground", "drawPresetBrowserListItem",
                         "drawPresetBrowserSearchBar", "drawPresetBrowserTag", "drawWavetableBackground", "drawWavetablePath",
                         "drawTableBackground", "drawTablePath", "drawTablePoint", "drawTableMidPoint", "drawTableRuler",
                         "drawScrollbar", "drawMidiDropper", "drawThumbnailBackground", "drawThumbnailText", "drawThumbnailPath",
                         "drawThumbnailRange", "drawThumbnailRuler", "getThumbnailRenderOptions", "drawAhdsrBackground",
                         "drawAhdsrBall", "drawAhdsrPath", "drawKeyboardBackground", "drawWhiteNote", "drawBlackNote",
                         "drawSliderPackBackground", "drawSliderPackFlashOverlay", "drawSliderPackRightClickLine",
                         "drawSliderPackTextPopup", "getIdealPopupMenuItemSize", "drawTableRowBackground", "drawTableCell",
                         "drawTableHeaderBackground", "drawTableHeaderColumn", "drawFilterDragHandle", "drawFilterBackground",
                         "drawFilterPath", "drawFilterGridLines", "drawAnalyserBackground", "drawAnalyserPath", "drawAnalyserGrid",
                         "drawMatrixPeakMeter", "getModulatorDragData", "drawModulationDragBackground", "drawModulationDragger",
                         "drawFlexAhdsrBackground", "drawFlexAhdsrCurvePoint", "drawFlexAhdsrFullPath", "drawFlexAhdsrPosition",
                         "drawFlexAhdsrSegment", "drawFlexAhdsrText" })
            list.add (juce::Identifier (n));

        return list;
    }();

    return names;
}

//==============================================================================
SpinReadWriteLock* ScriptedLookAndFeel::getRenderLock() const
{
    return ScriptedLookAndFeelDrawLocks::getRenderLock (const_cast<MainController*> (getMainController()));
}

OrvoJavascriptEngine* ScriptedLookAndFeel::getScriptEngine() const
{
    if (auto* owner = dynamic_cast<ContentOwner*> (getScriptProcessor()))
        return owner->getContentScriptEngine();

    return nullptr;
}

juce::var ScriptedLookAndFeel::getCallableFunction (const juce::Identifier& functionName) const
{
    if (auto* obj = functions.getDynamicObject())
    {
        const auto f = obj->getProperty (functionName);

        if (isCallable (f))
            return f;
    }

    return {};
}

bool ScriptedLookAndFeel::isFunctionDefined (const juce::Identifier& functionName)
{
    ScriptedLookAndFeelDrawLocks locks (getMainController());

    if (locks.isHeld())
        return ! getCallableFunction (functionName).isVoid();

    // The functions may change under the script lock, the recordings only under the write side.
    return locks.canReadRecordings() && hasLastDrawing (functionName);
}

bool ScriptedLookAndFeel::hasLastDrawing (const juce::Identifier& functionName) const
{
    if (lastResult.failed())
        return false;

    for (auto& e : graphics)
        if (e.functionName == functionName)
            return true;

    return false;
}

bool ScriptedLookAndFeel::paintLastDrawing (juce::Graphics& g, const juce::Identifier& functionName, juce::Component* c)
{
    if (lastResult.failed())
        return false;

    for (auto& e : graphics)
    {
        if (e.isFor (functionName, c))
        {
            DrawActions::Handler::Iterator it (&e.graphics->getDrawHandler());

            if (c != nullptr)
            {
                it.render (g, c);
            }
            else
            {
                while (auto* action = it.getNextAction())
                    action->perform (g);
            }

            return true;
        }
    }

    return false;
}

GraphicsObject& ScriptedLookAndFeel::getGraphicsObject (const juce::Identifier& functionName, juce::Component* c)
{
    for (auto& e : graphics)
    {
        if (e.isFor (functionName, c))
            return *e.graphics;

        // The entry of a deleted component: its drawing is not this component's.
        if (e.functionName == functionName && e.component == c)
        {
            e.graphics = new GraphicsObject (getScriptProcessor(), this);
            e.watched = c;
            return *e.graphics;
        }
    }

    graphics.push_back ({ new GraphicsObject (getScriptProcessor(), this), functionName, c, c });
    return *graphics.back().graphics;
}

bool ScriptedLookAndFeel::callWithGraphics (juce::Graphics& g, const juce::Identifier& functionName, juce::var argsObject,
                                            juce::Component* c)
{
    // Made before the locks and released after them: the caller holds a reference, so this
    // one never is the last, but it must not go while the read count is held either.
    const juce::var thisObject (this);

    // The script thread may run this object's engine or change its functions at this moment:
    // without both locks the function is not called. Its last drawing stays valid while the
    // read side is held; without that the caller draws built-in for this paint.
    ScriptedLookAndFeelDrawLocks locks (getMainController());

    if (! locks.isHeld())
        return locks.canReadRecordings() && paintLastDrawing (g, functionName, c);

    if (lastResult.failed())
        return false;

    const auto function = getCallableFunction (functionName);

    if (function.isVoid())
        return false;

    auto* engine = getScriptEngine();

    if (engine == nullptr)
        return false;

    auto& graphicsObject = getGraphicsObject (functionName, c);

    if (auto* obj = argsObject.getDynamicObject(); obj != nullptr && c != nullptr)
    {
        if (auto* parent = c->getParentComponent())
            obj->setProperty ("parentName", parent->getName());

        for (const auto& p : c->getProperties())
        {
            if (obj->hasProperty (p.name) || p.name.toString().contains ("jcclr"))
                continue;

            obj->setProperty (p.name, p.value);
        }
    }

    const juce::var arguments[2] = { juce::var (&graphicsObject), argsObject };
    const juce::var::NativeFunctionArgs args (thisObject, arguments, 2);

    lastResult = juce::Result::ok();
    engine->callExternalFunctionWithTimeLimit (function, args, &lastResult, juce::RelativeTime::milliseconds (drawCallTimeLimitMs));

    // A failed call keeps the last good drawing; from the next call on this object draws
    // built-in.
    if (lastResult.wasOk())
        graphicsObject.getDrawHandler().flush();

    DrawActions::Handler::Iterator it (&graphicsObject.getDrawHandler());

    if (c != nullptr)
    {
        it.render (g, c);
    }
    else
    {
        while (auto* action = it.getNextAction())
            action->perform (g);
    }

    return true;
}

juce::var ScriptedLookAndFeel::callWithoutGraphics (const juce::Identifier& functionName, const juce::var* args, int numArgs)
{
    const juce::var thisObject (this);
    ScriptedLookAndFeelDrawLocks locks (getMainController());

    if (! locks.isHeld())
        return {};

    const auto function = getCallableFunction (functionName);

    if (function.isVoid())
        return {};

    auto* engine = getScriptEngine();

    if (engine == nullptr)
        return {};

    const juce::var::NativeFunctionArgs a (thisObject, args, numArgs);

    auto r = juce::Result::ok();
    auto result = engine->callExternalFunctionWithTimeLimit (function, a, &r, juce::RelativeTime::milliseconds (drawCallTimeLimitMs));
    return r.wasOk() ? result : juce::var();
}

} // namespace orvo::ScriptingObjects
