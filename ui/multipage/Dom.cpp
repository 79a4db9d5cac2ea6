/*
 * Fills a script object with native functions that find, create and change dialog elements and
 * reach the clipboard, text files, pages, actions and events. The constructor registers them as
 * lambdas, which mostly pass their arguments on to the shared State or to the first dialog it
 * lists. ID lookups run through getElementById, which wraps the matching description in an Element
 * and keeps it in elementCache. The two lambdas that can run after their script call has ended, in
 * navigate and bindCallback, hold the State weakly and test it first.
 */
#include "ui/multipage/Dom.h"

#include "ui/multipage/Element.h"
#include "ui/multipage/HtmlConverter.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Action.h"
#include "ui/multipage/elements/DisplayElements.h"

namespace orvo::multipage
{

namespace
{
    // Walks depth first, a parent before its children, and stops at the first call that returns
    // true. Arrays and objects each use up a depth step: an object at 0 has its Children array at
    // 1 and the objects in it at 2, so objects up to 32 levels below the start are visited.
    bool iterateJSON (const juce::var& v, const std::function<bool (const juce::var&)>& f, int depth = 0)
    {
        // Descriptions are shared objects, so one can end up among its own descendants; the limit
        // ends the walk in that case too.
        if (depth > 64)
            return false;

        if (auto* a = v.getArray())
        {
            for (const auto& item : *a)
                if (iterateJSON (item, f, depth + 1))
                    return true;

            return false;
        }

        if (! v.isObject())
            return false;

        if (f (v))
            return true;

        // A missing Children property reads as a void var, which is neither array nor object, so
        // the next call returns false and a leaf needs no test of its own.
        return iterateJSON (v[PropertyId::Children], f, depth + 1);
    }

    Dialog* firstDialog (State& s)
    {
        Dialog* first = nullptr;
        // The callback can't stop the walk, so the null test is what keeps the first dialog.
        // Without dialogs the result stays null, and callers have to check for it.
        s.forEachDialog ([&] (Dialog& d) { if (first == nullptr) first = &d; });
        return first;
    }

    // Variables are resolved before the callers test for an absolute path, so that the test sees
    // the final text.
    juce::String expandPath (const juce::var& v, State& s)
    {
        return factory::MarkdownText::resolveStateVariables (v.toString(), s);
    }
}

Dom::Dom (State& s)
    : ApiObject (s)
{
    addFunction ("getElementById", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        return getElementById (a.arguments[0].toString());
    }, "Returns the first element that matches the given ID");

    addFunction ("getElementByTagName", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        juce::Array<juce::var> found;
        const auto type = a.arguments[0].toString();

        if (auto* d = firstDialog (state))
        {
            callRecursive<Dialog::PageBase> (d, [&] (Dialog::PageBase* p)
            {
                // The comparison is exact and case-sensitive. The array receives the descriptions
                // themselves, not Element wrappers as getElementById returns.
                if (p->getInfoObject().getProperty (PropertyId::Type, "").toString() == type)
                    found.add (p->getInfoObject());

                return false;
            });
        }

        return juce::var (found);
    }, "Returns an array with all elements that match the given Type.");

    addFunction ("getStyleData", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 0);

        if (auto* d = firstDialog (state))
            return d->getStyleData().toDynamicObject();

        return juce::var::undefined();
    }, "Returns the global markdown style data.");

    addFunction ("setStyleData", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        MarkdownStyleData data;
        data.fromDynamicObject (a.arguments[0], [this] (const juce::String& name) { return state.loadFont (name); });
        // The data is read once and handed to every dialog, whereas getStyleData reads from the
        // first one only.
        state.forEachDialog ([&data] (Dialog& d) { d.setStyleData (data); });
        return juce::var::undefined();
    }, "Sets the global markdown style data");

    addFunction ("getClipboardContent", [] (const juce::var::NativeFunctionArgs&)
    {
        return juce::var (juce::SystemClipboard::getTextFromClipboard());
    }, "Returns the current clipboard content");

    addFunction ("copyToClipboard", [] (const juce::var::NativeFunctionArgs& a)
    {
        // With any other number of arguments the clipboard keeps its content; the script gets
        // undefined in both cases.
        if (a.numArguments == 1)
            juce::SystemClipboard::copyTextToClipboard (a.arguments[0].toString());

        return juce::var::undefined();
    }, "Copies the string to the system clipboard");

    addFunction ("writeFile", [this] (const juce::var::NativeFunctionArgs& a)
    {
        // A wrong argument count, a relative path and a failed write all answer false, so a script
        // can't tell them apart.
        if (a.numArguments != 2)
            return juce::var (false);

        const auto path = expandPath (a.arguments[0], state);

        if (! juce::File::isAbsolutePath (path))
            return juce::var (false);

        // Logged before the write, so the attempt shows in the log even when the write fails.
        state.logMessage (MessageType::FileOperation, "write " + path + " from JS");
        const juce::File f (path);
        // replaceWithText doesn't create missing folders, so they have to exist before it runs.
        f.getParentDirectory().createDirectory();
        // The flags select UTF-8 without a byte order mark, and line ends are written as a plain
        // newline on every platform.
        return juce::var (f.replaceWithText (a.arguments[1].toString(), false, false, "\n"));
    }, "Writes the string content to the file");

    addFunction ("readFile", [this] (const juce::var::NativeFunctionArgs& a)
    {
        if (a.numArguments != 1)
            return juce::var (juce::String());

        const auto path = expandPath (a.arguments[0], state);

        if (! juce::File::isAbsolutePath (path))
            return juce::var (juce::String());

        state.logMessage (MessageType::FileOperation, "load " + path + " into JS");
        // A file that can't be read gives an empty string, just like an empty file or a refused
        // path.
        return juce::var (juce::File (path).loadFileAsString());
    }, "Loads string content of the file");

    addFunction ("navigate", [this] (const juce::var::NativeFunctionArgs& a)
    {
        if (a.numArguments == 0)
            return juce::var (false);

        const auto& first = a.arguments[0];
        const auto page = (first.isInt() || first.isInt64()) ? (int) first : 0;
        // Submitting is the default: navigate(2) submits, navigate(2, false) only shows the page.
        const auto submit = a.numArguments == 1 || (bool) a.arguments[1];
        auto* d = firstDialog (state);

        // The range is tested in negated form so that NaN, which fails both comparisons, is
        // refused as well. With three pages the accepted range starts at 0 and ends below 3.
        if (d == nullptr || ! ((double) first >= 0.0 && (double) first < (double) d->getNumPages()))
            return juce::var (false);

        juce::WeakReference<State> safeState (&state);

        // The page change waits for the message loop, so the script goes on before it happens. By
        // then the state may be gone, hence the weak reference.
        juce::MessageManager::callAsync ([safeState, page, submit]
        {
            auto* st = safeState.get();

            if (st == nullptr)
                return;

            const auto shownIndex = st->getCurrentPageIndex();
            st->setCurrentPageIndex (page);

            st->forEachDialog ([st, submit, shownIndex] (Dialog& dialog)
            {
                if (submit)
                {
                    // navigate (true) moves on from the current index, so the index is set one
                    // before the target: for page 3 it becomes 2, for page 0 it becomes -1.
                    st->setCurrentPageIndex (st->getCurrentPageIndex() - 1);

                    // A page that fails its check stays, and so does its index (a page that
                    // waits for its jobs moves on from the index later).
                    if (! dialog.navigate (true) && ! st->getNavigateOnFinish())
                        st->setCurrentPageIndex (shownIndex);
                }
                else
                {
                    // Without a submit the index set above is already the final one and the dialog
                    // only has to show it.
                    dialog.refreshCurrentPage();
                }
            });
        });

        // True means that the request was accepted, not that the page has changed.
        return juce::var (true);
    }, "Navigates to the page with the given index");

    addFunction ("createElement", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        const auto tag = a.arguments[0].toString();
        juce::var description;

        // XmlElement needs a valid tag name. Other text leaves the description void, and the
        // script still gets an Element, one with no description object behind it.
        if (juce::XmlElement::isValidXmlName (tag))
        {
            juce::XmlElement e (tag);
            HtmlConversionContext context;
            description = HtmlConverter().convert (e, nullptr, context);
        }

        return juce::var (new Element (state, description));
    }, "Creates an element");

    addFunction ("callAction", [this] (const juce::var::NativeFunctionArgs& a)
    {
        if (a.numArguments == 0)
            return juce::var::undefined();

        const juce::String id (a.arguments[0].toString());

        if (id.isEmpty())
            return juce::var::undefined();

        const auto onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        juce::String failure;

        forEachMatchingElement ({}, id, [&failure, onMessageThread] (Dialog::PageBase& p)
        {
            // The call fails at the first action that is not manual: the ones after it stay
            // untouched, as the script that gets the failure expects.
            if (auto* action = dynamic_cast<factory::Action*> (&p); action != nullptr && failure.isEmpty())
            {
                if (action->getEventTrigger() == factory::Action::EventTrigger::OnCall)
                    action->perform();
                else if (onMessageThread)
                    failure = "Only manual actions can be called";
            }
        });

        // Thrown only after the walk, so that the exception doesn't pass through
        // forEachMatchingElement.
        if (failure.isNotEmpty())
            throw failure;

        return juce::var::undefined();
    }, "Calls the action for the given ID");

    addFunction ("bindCallback", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 2);
        const auto name = a.arguments[0].toString();
        const auto function = a.arguments[1];
        juce::WeakReference<State> safeState (&state);

        // The returned function can be stored by the script and called later. It offers each call
        // to the native function of that name first and runs the script function only if none took
        // it.
        return juce::var (juce::var::NativeFunction ([safeState, name, function] (const juce::var::NativeFunctionArgs& args)
        {
            auto* st = safeState.get();

            if (st == nullptr)
                return juce::var();

            juce::var result;

            if (st->callNativeFunction (name, args, &result))
                return result;

            auto r = juce::Result::ok();
            return st->getJavascriptEngine().callFunctionObject (args.thisObject.getDynamicObject(), function, args, &r);
        }));
    }, "Registers an external function");

    addFunction ("addEventListener", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 2);
        state.addEventListener (a.arguments[0].toString(), a.arguments[1]);
        return juce::var::undefined();
    }, "Adds a event listener to a global event");

    addFunction ("removeEventListener", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 2);
        state.removeEventListener (a.arguments[0].toString(), a.arguments[1]);
        return juce::var::undefined();
    }, "Removes the event listener.");

    addFunction ("clearEventListeners", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        state.clearEventListeners (a.arguments[0].toString());
        return juce::var::undefined();
    }, "Clears all listeners with the given group ID");
}

// Searches the cache, then the page descriptions, then the built components. The cache compares
// the present ID, so an element whose id was changed is found under its new one. Cached elements
// stay referenced until the Dom goes, so their destructors can't apply pending changes before
// that.
juce::var Dom::getElementById (const juce::String& id)
{
    for (const auto& cached : elementCache)
        if (auto* e = dynamic_cast<Element*> (cached.getDynamicObject()))
            if (e->getInfoObject()[PropertyId::ID].toString() == id)
                return cached;

    juce::Array<juce::var> candidates;

    forEachDescriptionOnPage ([&] (const juce::var& description)
    {
        // When several descriptions share an ID, the first in walking order is the one returned.
        if (description[PropertyId::ID].toString() == id)
            candidates.add (juce::var (new Element (state, description)));

        return false;
    });

    // Components may only be touched on the message thread; on other threads the search ends with
    // the descriptions.
    if (candidates.isEmpty() && juce::MessageManager::getInstance()->isThisTheMessageThread() && id.isNotEmpty())
    {
        forEachMatchingElement ({}, id, [&] (Dialog::PageBase& p)
        {
            candidates.add (juce::var (new Element (state, p.getInfoObject())));
        });
    }

    if (candidates.isEmpty())
        return juce::var::undefined();

    // Only hits are cached, so an ID that is missing now can still be found once its element has
    // been added.
    elementCache.add (candidates.getFirst());
    return candidates.getFirst();
}

bool Dom::forEachDescriptionOnPage (const std::function<bool (const juce::var&)>& f)
{
    auto* d = firstDialog (state);

    if (d == nullptr)
        return false;

    const auto index = state.getCurrentPageIndex();

    // An index outside the pages, such as -1, leads to the walk over the dialog's components
    // below.
    if (juce::isPositiveAndBelow (index, d->getNumPages()))
        return iterateJSON (d->getPageData (index), f);

    return callRecursive<Dialog::PageBase> (d, [&f] (Dialog::PageBase* p) { return f (p->getInfoObject()); });
}

} // namespace orvo::multipage
