/*
 * Gives scripts a live view of one element description and brings the page components built from
 * it up to date. Writes to text, id and attributes change the description and set a flag, and the
 * components follow in updateElement() or the destructor; value writes, child changes and markup
 * for a container act at once. The style property holds a StyleObject that refers back to its
 * element weakly, so the two don't keep each other alive. Components are reached through
 * forEachMatchingElement with the description as the key.
 */
#include "ui/multipage/Element.h"

#include "engine/foundation/helpers/Utf8Text.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "ui/multipage/HtmlConverter.h"
#include "ui/multipage/PropertyIds.h"
#include "ui/multipage/elements/Container.h"

#include <algorithm>
#include <cstring>

namespace orvo::multipage
{

namespace
{
    const juce::Identifier innerText ("innerText"), value ("value"), idProperty ("id"), innerHTML ("innerHTML"), style ("style");

    // The message is asynchronous, so its listeners run after the walk that called this has
    // finished with the components.
    void sendPageRefresh (Dialog& d, State& s)
    {
        d.currentPageBroadcaster.sendMessage (juce::sendNotificationAsync, s.getCurrentPageIndex());
    }

    /** Why the program's reader refused the markup: JUCE's parser's error text where the
        markup cannot lead that parser into a loop, an entity or deeper recursion than it has
        tags (valid UTF-8 with no processing instruction, no '&' and fewer tags than the
        reader's nesting limit), a plain description otherwise.
    */
    juce::String describeRefusedMarkup (const juce::String& markup)
    {
        const auto* raw = markup.toRawUTF8();
        // Counted in bytes, as both checks below work on raw UTF-8. A '<' byte can't be part of a
        // longer UTF-8 sequence, so counting bytes counts the characters.
        const auto numBytes = std::strlen (raw);

        // The number of '<' is an upper bound for the nesting: "<div><b>x</b></div>" has four of
        // them and is two levels deep.
        if (Utf8Text::isValid (raw, numBytes) && ! markup.contains ("<?") && ! markup.containsChar ('&')
            && std::count (raw, raw + numBytes, '<') <= XmlReader::maxDepth)
        {
            juce::XmlDocument document (markup);

            // JUCE's parser may accept what the program's reader refused. It has no error text
            // then, and the plain description is used.
            if (document.getDocumentElement() == nullptr && document.getLastParseError().isNotEmpty())
                return document.getLastParseError();
        }

        return "The innerHTML text is no well-formed XML, nests too deep or uses entities other than XML's own";
    }
}

juce::Identifier Element::getPropertyIdForAttribute (const juce::String& attribute)
{
    // The null identifier tells setAttribute and getAttribute that there is nothing to write or
    // read.
    if (attribute.isEmpty())
        return {};

    const HtmlConverter converter;
    const auto& table = converter.getAttributeTable();

    // Only names on side 0 of the table count as attributes, so a name known only from the other
    // side throws as well.
    if (table.getSide (attribute) != 0)
        throw juce::String ("Unknown attribute " + attribute);

    return table.getPartner (attribute);
}

Element::Element (State& s, const juce::var& description)
    : ApiObject (s),
      infoObject (description)
{
    // The base class's setProperty is called on purpose: the override would write these values
    // back into the description and mark the element as changed.
    DynamicObject::setProperty (innerText, description[PropertyId::Text]);
    DynamicObject::setProperty (idProperty, description[PropertyId::ID]);
    const auto idText = description[PropertyId::ID].toString();
    // The value is a snapshot of the global state at construction. An element without an ID has no
    // key there and starts with a void value.
    DynamicObject::setProperty (value, idText.isEmpty() ? juce::var() : s.getGlobalState()[juce::Identifier (idText)]);
    setProperty (style, juce::var (new StyleObject (s, *this)));

    addFunction ("addEventListener", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 2, "addEventListener needs 2 arguments (event type and function)");
        const auto type = a.arguments[0].toString();
        const auto function = a.arguments[1];

        forEachMatchingElement (infoObject, {}, [type, function] (Dialog::PageBase& p)
        {
            p.addEventListener (type, function);
        });

        return juce::var::undefined();
    }, "Adds an event listener to the element");

    addFunction ("removeEventListener", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 2);
        const auto type = a.arguments[0].toString();
        const auto function = a.arguments[1];

        forEachMatchingElement (infoObject, {}, [type, function] (Dialog::PageBase& p)
        {
            p.removeEventListener (type, function);
        });

        return juce::var::undefined();
    }, "Removes an event listener to the element");

    addFunction ("appendChild", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        auto* children = infoObject[PropertyId::Children].getArray();

        // Whether the description has a Children array decides if the element counts as a
        // container.
        if (children == nullptr)
            throw juce::String ("Can't append to non-container type");

        if (auto* child = dynamic_cast<Element*> (a.arguments[0].getDynamicObject()))
        {
            // The parent receives the same description object, not a copy, so later writes to the
            // child's description show up in the parent's too. An argument that is no Element is
            // ignored.
            children->add (child->infoObject);
            const auto childData = child->infoObject;

            forEachMatchingElement (infoObject, {}, [childData] (Dialog::PageBase& p)
            {
                if (auto* c = dynamic_cast<factory::Container*> (&p))
                {
                    // The built container gets just the new child, whereas replaceChildren makes
                    // it create all its children again.
                    c->addChildElement (childData, true);

                    if (auto* s = c->getRootDialog().getState())
                        sendPageRefresh (c->getRootDialog(), *s);
                }
            });
        }

        return true;
    }, "Appends a child to the element");

    addFunction ("replaceChildren", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        auto* children = infoObject[PropertyId::Children].getArray();

        if (children == nullptr)
            throw juce::String ("Can't replace children of non-container type");

        // The old children go before the argument is looked at, so a value that is neither an
        // array nor an Element empties the container. Array items that aren't Elements are
        // skipped.
        children->clear();

        if (auto* items = a.arguments[0].getArray())
        {
            for (const auto& item : *items)
                if (auto* e = dynamic_cast<Element*> (item.getDynamicObject()))
                    children->add (e->infoObject);
        }
        else if (auto* e = dynamic_cast<Element*> (a.arguments[0].getDynamicObject()))
        {
            children->add (e->infoObject);
        }

        rebuildContainers();
        return true;
    }, "Replaces all children with an array of new elements");

    addFunction ("updateElement", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 0);
        updateElement();
        return juce::var::undefined();
    }, "Refreshes the element (call this after you change any property).");

    addFunction ("setAttribute", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 2);
        const auto property = getPropertyIdForAttribute (a.arguments[0].toString());

        // Scripts see the inverse of Enabled: setting the attribute to true stores false, and
        // getAttribute turns that back into true.
        if (auto* obj = infoObject.getDynamicObject(); obj != nullptr && ! property.isNull())
            obj->setProperty (property, property == PropertyId::Enabled ? juce::var (! (bool) a.arguments[1]) : a.arguments[1]);

        // Nothing is rebuilt here, so a script can set several attributes and pay for one update.
        changed = true;
        return 0;
    }, "Sets an attribute (using HTML ids)");

    addFunction ("getAttribute", [this] (const juce::var::NativeFunctionArgs& a)
    {
        expectArguments (a, 1);
        const auto property = getPropertyIdForAttribute (a.arguments[0].toString());

        if (property.isNull())
            return juce::var();

        const auto v = infoObject[property];
        return property == PropertyId::Enabled ? juce::var (! (bool) v) : v;
    }, "Returns an attribute (using HTML ids)");
}

// The order matters. Dropping the style releases the StyleObject, which writes its declarations
// into the description through its weak reference; the update then builds with the new style.
// Clearing the weak references first would lose those declarations. A StyleObject that a script
// still holds outlives this and finds no owner later.
Element::~Element()
{
    setProperty (style, juce::var::undefined());

    if (changed)
        updateElement();

    masterReference.clear();
}

// Each branch passes the value on to where it takes effect; the last line then stores it on this
// object, so that the script reads back what it wrote. Names without a branch are only stored
// there and don't reach the description.
void Element::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    auto* obj = infoObject.getDynamicObject();

    if (name == innerHTML && infoObject[PropertyId::Children].isArray())
    {
        // Markup from a script: JUCE's parser never returns from some texts and overflows
        // the stack on others, so the program's reader takes it.
        const auto markup = "<div>" + newValue.toString() + "</div>";
        auto root = XmlReader::parse (markup);

        // Thrown before anything has changed: the old children and the stored property stay as
        // they were.
        if (root == nullptr)
            throw describeRefusedMarkup (markup);

        HtmlConversionContext context;
        const auto converted = HtmlConverter().convert (*root, nullptr, context);

        // The swap leaves the old children in the converted description, which releases them at
        // the end of the branch.
        if (auto* children = infoObject[PropertyId::Children].getArray())
            if (auto* newChildren = converted[PropertyId::Children].getArray())
                children->swapWith (*newChildren);

        rebuildContainers();
    }
    else if (name == innerText || name == innerHTML)
    {
        if (obj != nullptr)
            obj->setProperty (PropertyId::Text, newValue);

        changed = true;
    }
    else if (name == value)
    {
        const auto idText = infoObject[PropertyId::ID].toString();

        // The global state is keyed by ID, so without one the value stays on this object alone.
        if (idText.isNotEmpty())
        {
            auto globalState = state.getGlobalState();

            if (auto* g = globalState.getDynamicObject())
                g->setProperty (idText, newValue);

            forEachMatchingElement (infoObject, {}, [globalState] (Dialog::PageBase& p) { p.check (globalState); });
        }
    }
    else if (name == idProperty)
    {
        // Later value writes use the new ID as their key; what was stored under the old one isn't
        // moved.
        if (obj != nullptr)
            obj->setProperty (PropertyId::ID, newValue);

        changed = true;
    }

    DynamicObject::setProperty (name, newValue);
}

// Writes the description instead of this object's own properties, which include functions and the
// style object. Without a description object the output is "null", which keeps the surrounding
// JSON valid.
void Element::writeAsJSON (juce::OutputStream& out, int indentLevel, bool allOnOneLine, int maximumDecimalPlaces)
{
    if (auto* obj = infoObject.getDynamicObject())
        obj->writeAsJSON (out, indentLevel, allOnOneLine, maximumDecimalPlaces);
    else
        out << "null";
}

// The walks hold no reference to the state: an Element may be released while the state
// destroys its script engine.
void Element::updateElement()
{
    forEachMatchingElement (infoObject, {}, [] (Dialog::PageBase& p)
    {
        p.postInit();

        auto& d = p.getRootDialog();
        d.getBody().rebuildLayout();

        if (auto* s = d.getState())
            sendPageRefresh (d, *s);
    });
}

void Element::rebuildContainers()
{
    forEachMatchingElement (infoObject, {}, [] (Dialog::PageBase& p)
    {
        // Matching elements that aren't containers have no children to create and are passed over.
        if (auto* c = dynamic_cast<factory::Container*> (&p))
        {
            c->recreateChildren();

            if (auto* s = c->getRootDialog().getState())
                sendPageRefresh (c->getRootDialog(), *s);
        }
    });
}

//==============================================================================
Element::StyleObject::StyleObject (State& s, Element& element)
    : ApiObject (s),
      owner (&element)
{
    // The quote character keeps a semicolon inside double quotes from splitting a declaration.
    auto tokens = juce::StringArray::fromTokens (element.getInfoObject()[PropertyId::Style].toString(), ";", "\"");

    for (const auto& t : tokens)
    {
        // Only the first colon separates name and value, so a value may contain colons: "src: a:b"
        // gives "src" and "a:b".
        const auto name = t.upToFirstOccurrenceOf (":", false, false).trim();
        const auto v = t.fromFirstOccurrenceOf (":", false, false).trim();

        // Drops the empty piece after a final semicolon and declarations without a value. Storing
        // through the base class leaves the changed flag unset, so reading the text alone causes
        // no write-back.
        if (name.isNotEmpty() && v.isNotEmpty())
            DynamicObject::setProperty (name, v);
    }
}

Element::StyleObject::~StyleObject()
{
    if (changed)
        writeStyleBack();
}

// Only records the write. The description and the components get it when this object is released.
void Element::StyleObject::setProperty (const juce::Identifier& name, const juce::var& newValue)
{
    DynamicObject::setProperty (name, newValue);
    changed = true;
}

void Element::StyleObject::writeStyleBack()
{
    juce::String text;

    // All properties are written, so declarations the script didn't touch survive. The text is
    // normalised on the way: "color: red" becomes "color:red;".
    for (const auto& p : getProperties())
        text << p.name.toString() << ":" << p.value.toString() << ";";

    // The owner is null once the element has been destroyed, and the text is then dropped.
    if (auto* e = owner.get())
    {
        if (auto* obj = e->infoObject.getDynamicObject())
            obj->setProperty (PropertyId::Style, text);

        forEachMatchingElement (e->infoObject, {}, [] (Dialog::PageBase& p) { p.updateStyleSheetInfo (true); });
    }
}

} // namespace orvo::multipage
