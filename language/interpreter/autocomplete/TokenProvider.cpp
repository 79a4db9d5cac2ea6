/*
 * Fills the autocomplete list of a script editor with keywords, the engine's debug entries and
 * their children, and the methods of the API documentation tree. The provider works on its own
 * copy of the engine's debug list, guarded by debugListLock. When the engine changes its list,
 * debugListChanged() swaps the copy, raises listGeneration, waits for a running fill and asks for
 * a rebuild. addTokens() holds fillLock for the whole fill, notes the generation through
 * startUpdate() and stops between steps once the two numbers differ.
 */
#include "language/interpreter/autocomplete/TokenProvider.h"

#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/parser/ScriptTokeniser.h"

namespace orvo
{

namespace
{
    const juce::Identifier nameId ("name");
    const juce::Identifier argumentsId ("arguments");
    const juce::Identifier descriptionId ("description");

    const juce::String& getFunctionBodyTemplate()
    {
        static const juce::String body ("\n{\n\t \n}");
        return body;
    }

    // Pairs a name to look for with the parameter list of the function written in its place. In
    // the first table the name is a documented parameter, in the second a method.
    struct CallbackParameter
    {
        const char* name;
        const char* parameters;
    };

    // Names are matched as parts of the argument text, so a name that begins another row's name
    // would have to stand after that row.
    const CallbackParameter callbackParameters[] = {
        { "timerCallback", "" },
        { "paintFunction", "g" },
        { "mouseCallbackFunction", "event" },
        { "loadingCallback", "isPreloading" },
        { "loadCallback", "obj" },
        { "saveCallback", "" },
        { "loadingFunction", "" },
        { "displayFunction", "displayValue" },
        { "contentFunction", "changedIndex" },
        { "testFunction", "currentValue, index, arr" },
        { "errorCallback", "state, message" },
        { "playbackCallback", "timestamp, playState" },
        { "updateCallback", "index, value" },
        { "presetPreCallback", "presetData" },
        { "presetPostCallback", "presetFile" },
        { "newProcessFunction", "fftData, startIndex" },
        { "backgroundTaskFunction", "thread" },
        { "newFinishCallback", "isFinished, wasCancelled" },
    };

    // These methods are known by their own name, because their documented parameter is just "f".
    const CallbackParameter transportListeners[] = {
        { "setOnBeatChange", "beatIndex, isNewBar" },
        { "setOnSignatureChange", "nom, denom" },
        { "setOnTempoChange", "newTempo" },
        { "setOnTransportChange", "isPlaying" },
    };

    // The parameters "g" give "function(g)" followed by the body template; an empty text gives
    // "function()".
    juce::String createFunction (const char* parameters)
    {
        return "function(" + juce::String (parameters) + ")" + getFunctionBodyTemplate();
    }

    bool takesCallback (const juce::String& methodName)
    {
        // These parts match anywhere in the name, with case, so "setOn" covers all the transport
        // listeners above.
        for (auto* part : { "Callback", "setPaintRoutine", "setErrorFunction", "setOn" })
            if (methodName.contains (part))
                return true;

        // Short common words are compared whole, or "map" would also match inside longer method
        // names.
        for (auto* exact : { "find", "filter", "map", "some" })
            if (methodName == exact)
                return true;

        return false;
    }

    /** A named colour given as a number, a boolean or a text ("0x..." hexadecimal). */
    juce::Colour getColourFromValue (const juce::var& v)
    {
        if (v.isString())
        {
            auto s = v.toString();

            // Read as 64 bits, since an opaque colour exceeds a signed 32-bit number: "0xff0000ff"
            // becomes 4278190335, an opaque blue.
            if (s.startsWith ("0x"))
                return juce::Colour ((juce::uint32) s.substring (2).getHexValue64());

            return juce::Colour ((juce::uint32) s.getLargeIntValue());
        }

        // The cast keeps the low 32 bits, so a colour stored as a negative integer comes out
        // right: -16776961 is 0xff0000ff again.
        return juce::Colour ((juce::uint32) (juce::int64) v);
    }

    // Replaces the priority that the token's constructor set, for the children of the entry named
    // "Colours".
    constexpr int namedColourPriority = 60;
}

//==============================================================================
OrvoJavascriptEngine::TokenProvider::ApiToken::ApiToken (const juce::String& className, const juce::ValueTree& methodNode)
    : TokenWithDot (className + "." + methodNode[nameId].toString() + methodNode[argumentsId].toString(), className)
{
    // The token's text joins name and arguments as they stand, so the "arguments" property has to
    // bring its own brackets. Unlike in an ObjectMethodToken, callback parameters are not written
    // out as functions.
    priority = apiPriority;
    colour = juce::Colour (0xff66aacc);
    description = methodNode[descriptionId].toString();
    link = createApiMethodLink (className, methodNode[nameId].toString());
    appendDocReference (link);
}

OrvoJavascriptEngine::TokenProvider::ObjectMethodToken::ObjectMethodToken (const juce::ValueTree& methodNode,
                                                                            DebugInformationBase::Ptr objectInfo)
    : TokenWithDot (createApiMethodCode (objectInfo->getTextForName(), methodNode), objectInfo->getTextForName()),
      methodTree (methodNode.createCopy()),
      debugInfo (objectInfo)
{
    priority = ApiToken::apiPriority;
    colour = juce::Colour (0xffee88cc);
    description = methodNode[descriptionId].toString();
    // The class name is the type of the method's parent node. It is read from the given node,
    // because the copy kept in methodTree has no parent.
    link = createApiMethodLink (methodNode.getParent().getType().toString(), methodNode[nameId].toString());
    appendDocReference (link);
}

OrvoJavascriptEngine::TokenProvider::KeywordToken::KeywordToken (const juce::String& keyword)
    : Token (keyword)
{
    priority = keywordPriority;
    colour = juce::Colour (0x88ee55cc);
    description = "OrvoScript keyword";
}

bool OrvoJavascriptEngine::TokenProvider::KeywordToken::matches (const juce::String& input, const juce::String& previousToken,
                                                                 int lineNumber) const
{
    juce::ignoreUnused (lineNumber);
    // Any previous token rules keywords out, whatever the input is.
    return previousToken.isEmpty() && matchesInput (input, text);
}

static juce::String getEntryText (const DebugInformationBase& entry, const DebugInformationBase* parent)
{
    auto t = entry.getTextForName();

    // With the parent "Panel", the entry text "%PARENT%.data" becomes "Panel.data"; anything
    // before the placeholder is dropped. Without a parent the text stays as it is, placeholder
    // included.
    if (parent != nullptr && t.contains ("%PARENT%"))
        return parent->getTextForName() + t.fromFirstOccurrenceOf ("%PARENT%", false, false);

    return t;
}

OrvoJavascriptEngine::TokenProvider::DebugInformationToken::DebugInformationToken (DebugInformationBase::Ptr entry,
                                                                                    const juce::ValueTree& apiTree,
                                                                                    juce::Colour tokenColour,
                                                                                    DebugInformationBase::Ptr parent)
    : TokenWithDot (getEntryText (*entry, parent.get()), parent != nullptr ? parent->getTextForName() : juce::String()),
      info (entry),
      tree (apiTree)
{
    const auto typeName = entry->getTextForDataType();
    bool isApiClass = false;

    // An entry without a data type name gets no link and is described like a plain value.
    if (typeName.isNotEmpty())
    {
        link = MarkdownLink::createWithoutRoot ("/scripting/scripting-api/" + MarkdownLink::getSanitizedFilename (typeName));
        isApiClass = isApiClassName (typeName);
    }

    priority = debugPriority;
    colour = tokenColour;

    // API classes are described by a documentation link alone, everything else by its type and its
    // own description.
    if (! isApiClass)
    {
        description << "**Type:** `" << entry->getTextForType() << "`  \n";

        const auto descriptionText = entry->getDescription().getText();

        if (descriptionText.isNotEmpty())
            description << descriptionText;
    }
    else if (link.getType() != MarkdownLink::Invalid)
    {
        link.setType (MarkdownLink::Folder);
        description << " [Doc Reference](" << getDocumentationUrl (link) << ")";
    }
}

bool OrvoJavascriptEngine::TokenProvider::DebugInformationToken::isApiClassName (const juce::String& typeName)
{
    // Whole names, with case. A class that is not listed here is described by its type instead of
    // the documentation link.
    static const juce::StringArray names { "Engine", "Console", "Content", "Colours", "Sampler", "Synth", "Math",
                                           "Settings", "Server", "FileSystem", "Message", "Threads", "Date" };
    return names.contains (typeName);
}

//==============================================================================
OrvoJavascriptEngine::TokenProvider::TokenProvider (OrvoJavascriptEngine* engineToUse, const juce::ValueTree& apiDocumentationTree)
    : engine (engineToUse),
      apiTree (apiDocumentationTree)
{
    // Without an engine the debug list stays empty, and a fill offers the keywords and every
    // documented class by name.
    if (engineToUse == nullptr)
        return;

    // Registering first means no rebuild between the copy and the registration is missed; a
    // list the engine sent meanwhile is newer than this copy and stays.
    const auto generationBefore = listGeneration.load();
    engineToUse->getAutocompleteBroadcaster().addListener (*this, debugListChanged, false);

    auto initialList = copyDebugList (*engineToUse);

    const juce::ScopedLock sl (debugListLock);

    // Compared under the lock that debugListChanged() holds while it swaps and counts. If the
    // number went from 0 to 1 since it was read, the engine's list is already in place and this
    // copy is dropped; otherwise a later change replaces the copy.
    if (listGeneration.load() == generationBefore)
        debugList.swapWith (initialList);
}

OrvoJavascriptEngine::TokenProvider::~TokenProvider()
{
    // The engine may be sending on its own thread: leaving its broadcaster takes the list's
    // write side, which waits for a delivery under way, and no later one reaches this provider.
    if (auto* e = engine.get())
        e->getAutocompleteBroadcaster().removeListener (this);

    masterReference.clear();
}

DebugInformationBase::List OrvoJavascriptEngine::TokenProvider::copyDebugList (OrvoJavascriptEngine& e)
{
    DebugInformationBase::List list;

    // Missing entries are left out, so positions in the copy need not match the engine's. The copy
    // holds references, which keep its entries alive after the engine has rebuilt its list.
    for (int i = 0; i < e.getNumDebugObjects(); ++i)
        if (auto entry = e.getDebugInformationAt (i))
            list.add (entry);

    return list;
}

DebugInformationBase::List OrvoJavascriptEngine::TokenProvider::startUpdate()
{
    const juce::ScopedLock sl (debugListLock);
    // Number and list are taken under one lock, so they belong together. If 4 is noted here and
    // the engine then raises listGeneration to 5, the update counts as cancelled until the next
    // startUpdate().
    updateGeneration.store (listGeneration.load());
    return debugList;
}

void OrvoJavascriptEngine::TokenProvider::debugListChanged (TokenProvider& provider, bool listIsValid)
{
    // The engine calls on its own thread, right after it rebuilt or cleared its list, so it is
    // alive here; the old copy is released outside the lock.
    DebugInformationBase::List newList;

    // For an invalid list newList stays empty, and the swap below empties the provider's list.
    if (listIsValid)
        if (auto* e = provider.engine.get())
            newList = copyDebugList (*e);

    {
        const juce::ScopedLock sl (provider.debugListLock);
        provider.debugList.swapWith (newList);
        ++provider.listGeneration;
    }

    // The running fill sees the cancel at its next step. Waiting for it here, and not only
    // through the collection's restart (which does nothing while the collection is disabled,
    // has a restart pending or rebuilds on its owner's thread), keeps the engine from going on
    // to clear or delete the objects that the fill is reading.
    {
        // Taken and released at once, just to wait. The number must have been raised before, or
        // the fill would run to its end, and debugListLock must be free, because a fill takes it
        // in startUpdate() while holding fillLock. A fill that starts after this works on the new
        // list.
        const juce::ScopedLock sl (provider.fillLock);
    }

    // A cleared list takes the script's tokens away, a rebuilt one brings the new ones.
    provider.signalRebuild();
}

bool OrvoJavascriptEngine::TokenProvider::isUpdateCancelled() const noexcept
{
    return listGeneration.load() != updateGeneration.load();
}

bool OrvoJavascriptEngine::TokenProvider::shouldAbortRebuild (juce::Thread* t) const
{
    // Adds the changed debug list to the base class's reasons for giving up a rebuild.
    return Provider::shouldAbortRebuild (t) || isUpdateCancelled();
}

bool OrvoJavascriptEngine::TokenProvider::shouldStop() const
{
    if (isUpdateCancelled())
        return true;

    // On a thread that JUCE did not start, such as the message thread, there is no thread object,
    // and only a changed list stops the fill.
    auto* t = juce::Thread::getCurrentThread();
    return t != nullptr && t->threadShouldExit();
}

//==============================================================================
const juce::StringArray& OrvoJavascriptEngine::TokenProvider::getKeywords()
{
    using namespace TokenTypes;

    // Built once from the constants in TokenTypes, so the spellings are not repeated here.
    static const juce::StringArray keywords { if_, do_, in, var, for_, new_, register_var, else_, null_, true_, case_,
                                              while_, break_, false_, const_, local_, return_, typeof_, switch_, inline_,
                                              global_, extern_, default_, include_, continue_, function, undefined,
                                              namespace_, isDefined };
    return keywords;
}

juce::Colour OrvoJavascriptEngine::TokenProvider::getColourForDebugType (int type)
{
    // The badge colours of the debug views, so that a token's marker matches its entry's badge.
    juce::Colour colour;
    // The call needs a place for the letter, which is not used here.
    char letter = 0;
    OrvoJavascriptEngine::getColourAndLetterForEntryType (type, colour, letter);
    return colour;
}

juce::String OrvoJavascriptEngine::TokenProvider::createApiMethodCode (const juce::String& objectPrefix,
                                                                      const juce::ValueTree& methodNode)
{
    const auto name = methodNode[nameId].toString();
    auto code = objectPrefix + "." + name;
    auto arguments = methodNode[argumentsId].toString();

    // Other methods get at most an empty function for a parameter called "var callback", and no
    // closing semicolon.
    if (! takesCallback (name))
        return code + arguments.replace ("var callback", "function()\n{\t \n}");

    // For the object "Panel", the method "setPaintRoutine" with "(var paintFunction)" becomes
    // "Panel.setPaintRoutine(function(g) ...);", with the body template in place of the dots.
    for (auto& c : callbackParameters)
    {
        const auto parameter = juce::String ("var ") + c.name;

        if (arguments.contains (parameter))
            arguments = arguments.replace (parameter, createFunction (c.parameters));
    }

    // "var f" also begins every parameter whose name starts with f, so it is replaced only when
    // the code names one of these methods.
    for (auto& t : transportListeners)
        if (code.contains (t.name))
            arguments = arguments.replace ("var f", createFunction (t.parameters));

    return code + arguments + ";";
}

//==============================================================================
static std::atomic<OrvoJavascriptEngine::TokenProvider::DrawFunctionNames>& getDrawFunctionNamesSource()
{
    // One source for all providers. It is atomic because it may be set while a fill reads it on
    // another thread.
    static std::atomic<OrvoJavascriptEngine::TokenProvider::DrawFunctionNames> source { nullptr };
    return source;
}

void OrvoJavascriptEngine::TokenProvider::setDrawFunctionNames (DrawFunctionNames f) noexcept
{
    // A null function turns the look-and-feel tokens off.
    getDrawFunctionNamesSource().store (f);
}

// Adds what belongs to the entry's object: its draw functions, its documented methods and, for an
// API class, its constants. True means that it was an API class, whose constants are done, so
// addChildTokens() does not enter it again. False can still mean that tokens were added.
bool OrvoJavascriptEngine::TokenProvider::addObjectTokens (DebugInformationBase::Ptr entry, mcl::TokenCollection::List& tokens,
                                                          const juce::ValueTree& tree, bool includeStringMethods) const
{
    if (entry == nullptr)
        return false;

    auto* object = entry->getObject();

    if (object == nullptr)
        object = entry->getDebugableObject();

    const auto className = object != nullptr ? object->getObjectName().toString() : juce::String();

    if (object != nullptr)
    {
        // Loaded once into a local, so that the pointer tested is the one called even if it is
        // replaced in between.
        if (auto drawFunctions = getDrawFunctionNamesSource().load())
        {
            if (auto* names = drawFunctions (object))
            {
                const auto objectName = entry->getTextForName();

                for (const auto& name : *names)
                {
                    if (shouldStop())
                        break;

                    tokens.add (new LookAndFeelToken (objectName, name.toString()));
                }
            }
        }
    }

    if (className.isNotEmpty() && (includeStringMethods || className != "String"))
    {
        // A class without documentation gives an invalid tree, and the loop runs zero times.
        const auto classTree = tree.getChildWithName (className);

        for (const auto& method : classTree)
        {
            if (shouldStop())
                break;

            tokens.add (new ObjectMethodToken (method, entry));
        }
    }

    auto* api = dynamic_cast<ApiClass*> (object);

    if (api == nullptr)
        return false;

    const auto objectName = entry->getTextForName();

    for (int i = 0; i < api->getNumConstants(); ++i)
    {
        const auto constantName = api->getConstantName (i);

        // A slot without a name has nothing to offer and is passed over.
        if (constantName.isNull())
            continue;

        const auto& value = api->getConstantValue (i);

        if (value.isObject())
        {
            juce::WeakReference<DebugableObjectBase> weakApi (api);

            // The entry can outlive the API object, so it keeps a weak reference and the index and
            // reads the constant anew; once the object is gone the value is void. The empty object
            // name is handled apart, because an Identifier must not be made from an empty text.
            DebugInformationBase::Ptr constantEntry (new LambdaValueInformation ([weakApi, i]
            {
                if (auto* a = dynamic_cast<ApiClass*> (weakApi.get()))
                    return a->getConstantValue (i);

                return juce::var();
            }, constantName, objectName.isNotEmpty() ? juce::Identifier (objectName) : juce::Identifier(),
               DebugInformation::Constants, {}));

            tokens.add (new DebugInformationToken (constantEntry, tree, juce::Colour (0xffffffff), entry));
            addChildTokens (constantEntry, tokens, juce::Colour (0xffffffff), tree, false);
        }
        else
        {
            // A plain constant has no children, so one token with its value is enough.
            tokens.add (new ObjectConstantToken (objectName, constantName.toString(), value));
        }
    }

    return true;
}

void OrvoJavascriptEngine::TokenProvider::addChildTokens (DebugInformationBase::Ptr entry, mcl::TokenCollection::List& tokens,
                                                         juce::Colour colour, const juce::ValueTree& tree,
                                                         bool includeStringMethods) const
{
    // A call from outside starts with an empty path and a count of zero, which all levels of this
    // walk then share.
    ChildWalk walk;
    addChildTokens (entry, tokens, colour, tree, includeStringMethods, walk, 0);
}

/** One address per object an entry shows, whichever base class pointer it is reached by; null
    for plain values. A list is named by its element storage, which its copies share.
*/
static const void* getChildWalkIdentity (const DebugInformationBase& entry)
{
    const auto v = entry.getVariantCopy();

    if (auto* a = v.getArray())
        return a;

    if (auto* o = v.getObject())
        return dynamic_cast<const void*> (o);

    // An entry whose value is neither list nor object may still stand for a debuggable object,
    // which then names it.
    if (auto* d = entry.getObject())
        return dynamic_cast<const void*> (d);

    return nullptr;
}

void OrvoJavascriptEngine::TokenProvider::addChildTokens (DebugInformationBase::Ptr entry, mcl::TokenCollection::List& tokens,
                                                         juce::Colour colour, const juce::ValueTree& tree,
                                                         bool includeStringMethods, ChildWalk& walk, int depth) const
{
    // The parent's colour plays no part: a child is coloured by its own type or, below "Colours",
    // by its own value.
    juce::ignoreUnused (colour);

    if (entry == nullptr || ! entry->isAutocompleteable())
        return;

    // An object that holds itself (o.me = o) would be walked for ever, and one held many times
    // over exponentially long: an object already above is not entered again, and the walk has
    // a depth and a number of entries it never passes.
    if (depth > DebugHelpers::maxSearchDepth)
        return;

    const auto* identity = getChildWalkIdentity (*entry);

    // Only the way down from the root counts, so one object may appear under two siblings but not
    // below itself. With o.me = o, the token for "o.me" is added and the walk ends there. Plain
    // values have no identity and are not checked.
    if (identity != nullptr && walk.path.contains (identity))
        return;

    // Added even when it is null, so that the removeLast() at the end always takes off this
    // level's own entry.
    walk.path.add (identity);

    const bool isColours = entry->getTextForName() == "Colours";

    for (int i = 0; i < entry->getNumChildElements(); ++i)
    {
        // Counted before the test, so exactly maxSearchEntries children pass, missing ones
        // included. Leaving the loop instead of returning lets the path be restored below.
        if (shouldStop() || ++walk.numVisited > DebugHelpers::maxSearchEntries)
            break;

        auto child = entry->getChildElement (i);

        if (child == nullptr)
            continue;

        auto childColour = getColourForDebugType (child->getType());

        // The colour shown is the one the entry names. An entry with a void value gives it as text
        // instead.
        if (isColours)
            childColour = getColourFromValue (child->getVariantCopy().isVoid() ? juce::var (child->getTextForValue())
                                                                               : child->getVariantCopy());

        auto* token = new DebugInformationToken (child, tree, childColour, entry);

        // Set before the token goes into the list.
        if (isColours)
            token->priority = namedColourPriority;

        tokens.add (token);

        // An API class has already had its constants listed by addObjectTokens(); anything else is
        // entered one level deeper.
        if (! addObjectTokens (child, tokens, tree, includeStringMethods))
            addChildTokens (child, tokens, childColour, tree, includeStringMethods, walk, depth + 1);
    }

    walk.path.removeLast();
}

//==============================================================================
void OrvoJavascriptEngine::TokenProvider::addTokens (mcl::TokenCollection::List& tokens)
{
    // Held until the fill ends, on every way out: debugListChanged() waits for it before the
    // engine goes on to change the objects read here.
    const juce::ScopedLock sl (fillLock);

    for (auto& k : getKeywords())
        tokens.add (new KeywordToken (k));

    // The local list keeps the entries referenced for the whole fill, even when the provider's own
    // list is swapped meanwhile.
    const auto list = startUpdate();
    juce::StringArray objectClasses;

    for (auto* entry : list)
    {
        // Leaves the tokens incomplete. If the list changed, debugListChanged() asks for a rebuild
        // once this fill has let go of the lock.
        if (shouldStop())
            return;

        auto* object = entry->getObject();

        // Skipped before its class is noted, so the class's documented methods are still offered
        // by class name below, unless another entry shows the same class.
        if (object != nullptr && object->isHiddenFromAutocomplete())
            continue;

        if (object != nullptr)
            objectClasses.add (object->getObjectName().toString());

        const auto colour = getColourForDebugType (entry->getType());
        tokens.add (new DebugInformationToken (entry, apiTree, colour));
        // The result is not used here: children of a listed entry are walked even when it is an
        // API class. String methods are included at this level, unlike below object constants.
        addObjectTokens (entry, tokens, apiTree, true);
        addChildTokens (entry, tokens, colour, apiTree, true);
    }

    // The documented classes that no object of the list stands for (the types of values that
    // scripts receive) are offered by their class name.
    for (const auto& classTree : apiTree)
    {
        const auto className = classTree.getType().toString();

        // If an entry's object reports the class "Engine", its methods were added above under the
        // entry's own name, and offering them by class name too would list them twice.
        if (objectClasses.contains (className))
            continue;

        for (const auto& method : classTree)
        {
            if (shouldStop())
                return;

            tokens.add (new ApiToken (className, method));
        }
    }
}

} // namespace orvo
