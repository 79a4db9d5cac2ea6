/*
 * Builds the popup's candidate rows, filters them against the typed token, and handles keys,
 * clicks and drawing for them. rebuild() fills allInfo, which owns the rows, and ends in
 * setInput(), which refills visibleInfo with weak references to the rows that match. The list box
 * reads visibleInfo by index, and selectRow() passes a row on to the info box and the
 * documentation link. The editor offers each key to handleKeyPress(), which moves the selection,
 * refilters, rebuilds, or asks the editor to close the popup. Since that call deletes the popup,
 * it has to be the last use of any member.
 */
#include "script_editor/AutoCompletePopup.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/foundation/variant/VariantBuffer.h"

namespace orvo
{

namespace
{
    using Popup = JavascriptCodeEditor::AutoCompletePopup;

    juce::Font codeFont (float height)
    {
        return juce::Font ("Consolas", height, juce::Font::plain);
    }

    // Names a value's type for rows that have no debug information of their own. The order
    // matters: the buffer test runs before the general object test, so a buffer is reported as
    // "Buffer" and not as some object. Whatever matches no test, such as a void value, ends as
    // "undefined".
    juce::String typeNameOf (const juce::var& v)
    {
        if (v.isArray())                            return "Array";
        if (v.isBool())                             return "bool";
        if (v.isInt() || v.isInt64())               return "int";
        if (juce::VariantBuffer::isBuffer (v))      return "Buffer";

        if (auto* o = v.getDynamicObject())
        {
            // Script objects that know their own type name give it here; a plain dynamic object
            // falls through to "Object".
            if (auto* d = dynamic_cast<DebugableObjectBase*> (o))
                return d->getDebugTypeName();

            return "Object";
        }

        if (v.isDouble())                           return "double";
        if (v.isString())                           return "String";
        if (v.isMethod())                           return "function";
        return "undefined";
    }
}

//==============================================================================
void Popup::InfoBox::setInfo (RowInfo* info)
{
    // The reference is weak because the row belongs to the popup's allInfo and dies with the next
    // rebuild. The text is a copy, so it outlives the row, but paint() stops at the null reference
    // and draws only the background. A null info empties the box.
    currentInfo = info;
    text = {};

    if (info != nullptr)
    {
        // A description without attributes has no text to show, which is how rows for undocumented
        // constants and aliases arrive here; they get a line with type and value instead.
        if (info->description.getNumAttributes() > 0)
        {
            text = info->description;
        }
        else
        {
            text.append ("Type: ", LatoFonts::getBold (14.0f), juce::Colours::black);
            text.append (info->typeName, codeFont (14.0f), juce::Colours::black);
            text.append (" Value: ", LatoFonts::getBold (14.0f), juce::Colours::black);
            text.append (info->value, codeFont (14.0f), juce::Colours::black);
            text.setJustification (juce::Justification::centredLeft);
        }
    }

    repaint();
}

void Popup::InfoBox::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.2f));

    auto* info = currentInfo.get();

    if (info == nullptr)
        return;

    auto colour = juce::Colours::white;
    char letter = 'U';

    // The provider is looked up at paint time through the parent, as the box keeps no pointer to
    // the popup. Without a provider the white square and the letter 'U' remain.
    if (auto* popup = findParentComponentOfClass<AutoCompletePopup>())
        if (auto* provider = popup->getProvider())
            provider->getColourAndLetterForType (info->type, colour, letter);

    const juce::Rectangle<float> square (5.0f, (float) (getHeight() / 2 - 12), 24.0f, 24.0f);
    g.setColour (colour);
    g.fillRoundedRectangle (square, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.4f));
    g.drawRoundedRectangle (square, 5.0f, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (LatoFonts::getBold (14.0f));
    // The cast through uint8 keeps a char above 127 from being sign-extended into an invalid wide
    // character.
    g.drawText (juce::String::charToString ((juce::juce_wchar) (juce::uint8) letter), square, juce::Justification::centred);

    text.draw (g, juce::Rectangle<float> (37.0f, 2.0f, (float) getWidth() - 37.0f, (float) getHeight() - 4.0f));
}

//==============================================================================
Popup::AutoCompletePopup (int fontHeightToUse, juce::Component* editorToUse, ApiProviderBase::Holder* holderToUse,
                          const juce::String& token)
    : ApiComponentBase (holderToUse),
      fontHeight (fontHeightToUse),
      editor (editorToUse)
{
    listbox = std::make_unique<juce::ListBox> ("", this);
    // setInput() computes the popup's height with the same fontHeight + 4, so the two must change
    // together.
    listbox->setRowHeight (fontHeight + 4);
    listbox->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    listbox->getViewport()->setScrollBarThickness (8);
    listbox->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, juce::Colours::black.withAlpha (0.6f));
    listbox->getVerticalScrollBar().setColour (juce::ScrollBar::trackColourId, juce::Colours::black.withAlpha (0.4f));

    infoBox = std::make_unique<InfoBox>();
    helpButton = std::make_unique<juce::TextButton> ("?");

    addAndMakeVisible (*infoBox);
    addAndMakeVisible (*listbox);
    addChildComponent (*helpButton);

    setWantsKeyboardFocus (false);
    listbox->setWantsKeyboardFocus (false);
    infoBox->setWantsKeyboardFocus (false);

    // Has to come last: it ends in setInput(), which updates the list box and sets the size, and
    // resized() then dereferences both the info box and the list box.
    rebuild (token);
}

Popup::~AutoCompletePopup()
{
    // The list box holds a plain pointer to this object as its model and is destroyed only after
    // this body, so the link is cut while the model is still whole.
    listbox->setModel (nullptr);
}

JavascriptCodeEditor* Popup::getEditor() const
{
    // Null once the editor component has been deleted, or when the component handed in is not a
    // JavascriptCodeEditor. Callers have to check.
    return dynamic_cast<JavascriptCodeEditor*> (editor.getComponent());
}

juce::ValueTree Popup::getApiTree() const
{
    if (auto* h = getHolder())
        return h->getApiTree();

    // An invalid tree has no children, so callers can iterate it or look up a class in it without
    // a check of their own.
    return {};
}

//==============================================================================
void Popup::addRowFromDebugInformation (DebugInformationBase& info, bool useDataType, const juce::Identifier& classId)
{
    // The type number picks the colour and letter when the row is painted. useDataType selects
    // which text becomes the type name: object constants pass true, the general walk over the
    // debug objects passes false.
    auto* row = allInfo.add (new RowInfo());
    row->type = info.getType();
    row->description = info.getDescription();
    row->name = info.getTextForName();
    row->typeName = useDataType ? info.getTextForDataType() : info.getTextForType();
    row->value = info.getTextForValue();
    row->codeToInsert = info.getCodeToInsert();
    row->classId = classId;
}

void Popup::addDebugInformationRecursive (DebugInformationBase& info)
{
    auto* object = info.getObject();

    // Returning before the row is added hides the object together with everything below it.
    if (object != nullptr && object->isHiddenFromAutocomplete())
        return;

    addRowFromDebugInformation (info, false, {});

    // Entries without an object are always descended into; an entry with an object only if it
    // allows completion of its children.
    if (object == nullptr || info.isAutocompleteable())
        for (int i = 0; i < info.getNumChildElements(); ++i)
            if (auto child = info.getChildElement (i))
                addDebugInformationRecursive (*child);
}

void Popup::addObjectMembers (DebugableObjectBase& object, const juce::String& className)
{
    const auto apiTree = getApiTree();
    auto classTree = apiTree.getChildWithName (className);

    // className is the name used in the script, which may be a variable's. If the API has no class
    // of that name, the object's own type name is tried, so the variable still gets its documented
    // methods.
    if (! classTree.isValid())
        classTree = apiTree.getChildWithName (object.getObjectName());

    juce::Array<juce::Identifier> functions, constants;
    object.getAllFunctionNames (functions);
    object.getAllConstants (constants);
    const auto category = object.getDebugText();

    for (const auto& method : classTree)
    {
        const juce::Identifier name (method["name"].toString().isNotEmpty() ? method["name"].toString() : juce::String ("_"));

        // Only methods the live object really has are listed, even if the API description knows
        // more.
        if (! functions.contains (name))
            continue;

        auto* row = allInfo.add (new RowInfo());
        row->classId = className;
        row->description = ApiProviderBase::createDocumentationText (method, className, false, juce::Colours::black);
        row->codeToInsert = ApiProviderBase::createCodeToInsert (method, className);
        row->name = row->codeToInsert;
        row->type = method.hasProperty ("typenumber") ? (int) method["typenumber"] : defaultTypeNumber;
        row->category = category;

        // What is left in functions after this loop are the undocumented ones, which the next loop
        // adds without a description. Without the removal, documented functions would be listed
        // twice.
        functions.removeAllInstancesOf (name);
    }

    for (const auto& f : functions)
    {
        auto* row = allInfo.add (new RowInfo());
        row->codeToInsert = className + "." + f.toString() + "()";
        row->name = row->codeToInsert;
        row->type = defaultTypeNumber;
        row->category = category;
        row->classId = className;
    }

    for (int i = 0; i < constants.size(); ++i)
    {
        // A child element supplies its own description and value, so it is preferred to the bare
        // constant.
        if (auto child = object.getChildElementForName (constants[i]))
        {
            addRowFromDebugInformation (*child, true, className);
            continue;
        }

        // The value is fetched by position, so i has to remain the index in the order
        // getAllConstants() delivered; constants must not be sorted or thinned out before this.
        const auto& v = object.getConstantValue (i);
        auto* row = allInfo.add (new RowInfo());
        row->name = className + "." + constants[i].toString();
        row->codeToInsert = row->name;
        row->category = category;
        row->value = v.toString();
        row->typeName = typeNameOf (v);
        row->classId = className;
    }
}

void Popup::addApiClass (const juce::ValueTree& classTree, const juce::String& filter, bool aliased)
{
    const auto className = classTree.getType().toString();
    juce::String alias;

    // Finds the alias the token starts with, so that the rows can be written with the alias in
    // place of the class name. The first match in the editor's order wins.
    if (aliased)
        if (auto* ed = getEditor())
            for (const auto& a : ed->aliases)
                if (filter.startsWith (a.first))
                {
                    alias = a.first;
                    break;
                }

    for (const auto& method : classTree)
    {
        // For an alias the filter is the whole token and not a method name, so no method is
        // dropped here; setInput() narrows the rows afterwards.
        if (! aliased && ! method["name"].toString().contains (filter))
            continue;

        auto* row = allInfo.add (new RowInfo());
        row->classId = classTree.getType();
        row->description = ApiProviderBase::createDocumentationText (method, className, false, juce::Colours::black);
        row->codeToInsert = ApiProviderBase::createCodeToInsert (method, className);

        // Swaps the class name for the alias: with class "Foo" and alias "x", "Foo.bar()" becomes
        // "x.bar()". The row's name is taken from the result, so it contains what the user typed.
        if (alias.isNotEmpty())
            row->codeToInsert = alias + row->codeToInsert.fromFirstOccurrenceOf (className, false, false);

        row->name = row->codeToInsert;
        row->type = defaultTypeNumber;
    }
}

void Popup::addTokenMembers (const juce::String& token)
{
    // Everything before the last dot names the object: "a.b.c" gives "a.b". A token without a dot,
    // which gets here through an alias, is kept whole.
    const auto prefix = token.upToLastOccurrenceOf (".", false, false);
    auto* provider = getProvider();

    if (provider != nullptr)
    {
        // Sources are tried in the order live object, alias, API class, and the first that applies
        // ends the search.
        if (auto* object = provider->getDebugObject (prefix))
        {
            addObjectMembers (*object, prefix);
            return;
        }
    }

    const auto apiTree = getApiTree();

    if (auto* ed = getEditor())
    {
        const auto target = ed->getAliasTarget (token);

        if (target.isNotEmpty())
        {
            const auto classTree = apiTree.getChildWithName (target);

            if (classTree.isValid())
                addApiClass (classTree, token, true);

            // Returns even when the API has no class for the target, so a token that resolves
            // through an alias is not looked up by its prefix as well.
            return;
        }
    }

    const auto classTree = apiTree.getChildWithName (prefix);

    // The filter is the part after the prefix: "Engine.get" looks in class "Engine" for method
    // names that contain "get".
    if (classTree.isValid())
        addApiClass (classTree, token.fromFirstOccurrenceOf (prefix + ".", false, false), false);
}

void Popup::rebuild (const juce::String& token)
{
    // Deletes the rows, which turns the weak references in visibleInfo null until setInput()
    // refills it at the end.
    allInfo.clear();

    if (auto* ed = getEditor())
    {
        for (const auto& a : ed->aliases)
        {
            auto* row = allInfo.add (new RowInfo());
            row->codeToInsert = a.first;
            row->name = a.first;
            row->value = a.second;
            row->classId = a.second.isNotEmpty() ? juce::Identifier (a.second) : juce::Identifier();
            row->category = "Template";
        }
    }

    auto* ed = getEditor();
    const bool resolvesThroughAlias = ed != nullptr && ed->getAliasTarget (token).isNotEmpty();

    // A dot or an alias limits the search to the members of one object or class. Any other token
    // gathers the provider's debug objects and the API classes.
    if (token.contains (".") || resolvesThroughAlias)
    {
        addTokenMembers (token);
    }
    else if (auto* provider = getProvider())
    {
        for (int i = 0; i < provider->getNumDebugObjects(); ++i)
            if (auto info = provider->getDebugInformation (i))
                addDebugInformationRecursive (*info);

        for (const auto& classTree : getApiTree())
        {
            const auto className = classTree.getType().toString();

            if (auto* object = provider->getDebugObject (className))
                addObjectMembers (*object, className);

            addApiClass (classTree, token, false);
        }
    }

    setInput (token);
}

void Popup::setInput (const juce::String& input)
{
    currentInput = input;
    visibleInfo.clearQuick();

    // The match is case sensitive and may lie anywhere in the name, so "get" keeps
    // "Engine.getValue()".
    for (auto* row : allInfo)
        if (input.isEmpty() || row->name.contains (input))
            visibleInfo.add (row);

    listbox->updateContent();

    // Room for the rows plus three font heights for the info box. With font height 14, 5 rows give
    // 5 * 18 + 42 = 132, so the popup is 138 high; 20 rows give 402, which is capped to 200 and
    // makes 206.
    const auto listHeight = (fontHeight + 4) * visibleInfo.size() + 3 * fontHeight;
    setSize (popupWidth, juce::jmin (listHeight, maxListHeight) + 6);
}

//==============================================================================
bool Popup::handleKeyPress (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::upKey)
    {
        selectRow (juce::jmax (0, selectedIndex - 1));
        return true;
    }

    if (code == juce::KeyPress::downKey)
    {
        // Starting from -1, the first press selects row 0, and on the last row the selection stays
        // put. An empty list yields -1, which selectRow() takes as no row.
        selectRow (juce::jmin (visibleInfo.size() - 1, selectedIndex + 1));
        return true;
    }

    if (code == juce::KeyPress::F1Key)
    {
        helpButton->triggerClick();
        return false;
    }

    auto* ed = getEditor();

    if (code == juce::KeyPress::returnKey)
    {
        // Read before chooseRow() because the member is gone afterwards. With nothing selected,
        // chooseRow() closes the popup without inserting and the key goes on to the editor.
        const bool used = selectedIndex >= 0;

        // The editor deletes this popup: nothing of it may be touched afterwards.
        if (ed != nullptr)
            chooseRow (selectedIndex);

        return used;
    }

    const auto c = key.getTextCharacter();

    // These keys end the token: the popup closes without inserting, and false lets the editor type
    // the character.
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::tabKey || c == ';' || c == '(')
    {
        if (ed != nullptr)
            ed->closeAutoCompletePopup ({});

        return false;
    }

    if (ed == nullptr)
        return false;

    // The editor has not handled the key yet, so the token is worked out as it will be afterwards:
    // "Engine.g" and the key 'e' give "Engine.ge".
    auto text = ed->getTextInRange (ed->getCurrentTokenRange());

    if (code == juce::KeyPress::backspaceKey)
        text = text.dropLastCharacters (1);
    else if (c >= ' ')
        text << juce::String::charToString (c);
    else
        return false;

    // While the presence of a dot is unchanged, the collected rows are only filtered again. Typing
    // the dot after "Engine", or deleting it, changes where the rows come from and needs a
    // rebuild.
    if (currentInput.contains (".") == text.contains ("."))
        setInput (text);
    else
        rebuild (text);

    return false;
}

void Popup::selectRow (int index)
{
    // Repaints the old row while selectedIndex still points to it; it may lie beyond the end if
    // the list has shrunk since.
    if (juce::isPositiveAndBelow (selectedIndex, visibleInfo.size()))
        listbox->repaintRow (selectedIndex);

    selectedIndex = index;

    if (auto* row = visibleInfo[index].get())
    {
        // Cuts the bare method name out of the row's name: "Engine.getValue()" gives "getValue". A
        // name without a dot gives an empty string.
        const auto method = row->name.fromFirstOccurrenceOf (".", false, false).upToFirstOccurrenceOf ("(", false, false);
        currentLink = MarkdownLink::createWithoutRoot ("scripting/scripting-api/"
                                                       + MarkdownLink::getSanitizedFilename (row->classId.toString())
                                                       + "#" + MarkdownLink::getSanitizedFilename (method) + "/");

        // paintListBoxItem() takes its selected state from the list box, so the list box's
        // selection has to follow selectedIndex.
        listbox->selectRow (index);
        listbox->repaintRow (index);
        infoBox->setInfo (row);
    }
}

void Popup::chooseRow (int index)
{
    auto* ed = getEditor();

    if (ed == nullptr)
        return;

    // An index out of range, -1 included, reads as a null reference, and the popup then closes
    // without inserting.
    if (auto* row = visibleInfo[index].get())
        ed->closeAutoCompletePopup (row->codeToInsert);
    else
        ed->closeAutoCompletePopup ({});
}

//==============================================================================
void Popup::paintListBoxItem (int rowNumber, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // Null if the number is out of range or the row has been deleted since the list was last
    // updated.
    auto* row = visibleInfo[rowNumber].get();

    if (row == nullptr)
        return;

    if (rowIsSelected)
        g.fillAll (juce::Colour (0xff333333));

    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.drawHorizontalLine (0, 0.0f, (float) width);

    if (rowIsSelected)
    {
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawHorizontalLine (0, 0.0f, (float) width);
        g.setColour (juce::Colours::black.withAlpha (0.1f));
        g.drawHorizontalLine (height - 1, 0.0f, (float) width);
    }

    auto colour = juce::Colours::transparentBlack;
    char letter = 'U';

    if (auto* provider = getProvider())
        provider->getColourAndLetterForType (row->type, colour, letter);

    g.setColour (colour);
    g.fillRoundedRectangle (1.0f, 1.0f, (float) (height - 2), (float) (height - 2), 4.0f);

    const auto font = codeFont ((float) fontHeight);
    g.setFont (font);
    g.setColour (rowIsSelected ? juce::Colours::white : juce::Colours::black.withAlpha (0.7f));

    const auto x = height + 2;
    g.drawText (row->name, x, 0, width - x, height, juce::Justification::centredLeft, true);

    const auto nameWidth = juce::roundToInt (font.getStringWidthFloat (row->name));

    // The category is drawn only if more than 50 pixels would remain after the name and a gap of
    // 10: at a width of 456, for names up to 395 wide.
    if (row->category.isNotEmpty() && getWidth() - nameWidth - 10 > 50)
    {
        g.setFont (LatoFonts::getRegular (13.0f));
        g.setColour ((rowIsSelected ? juce::Colours::white : juce::Colours::black).withAlpha (0.5f));
        const auto cx = x + nameWidth + 10;
        g.drawText (row->category, cx, 0, juce::jmax (0, width - cx), height, juce::Justification::centredLeft, true);
    }
}

void Popup::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectRow (row);
}

void Popup::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    chooseRow (row);
}

std::unique_ptr<juce::ComponentTraverser> Popup::createKeyboardFocusTraverser()
{
    // The traverser answers every focus query with the editor, so tabbing cannot leave the focus
    // in the popup.
    return std::make_unique<AllToTheEditorTraverser> (editor.getComponent());
}

void Popup::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xffbbbbbb));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void Popup::resized()
{
    // The info box takes the top three font heights and the list the rest. At font height 14 and a
    // popup height of 138 the list gets 138 - 42 - 6 = 90, exactly the 5 rows setInput() reckoned
    // with.
    infoBox->setBounds (3, 3, getWidth() - 6, 3 * fontHeight - 6);
    listbox->setBounds (3, 3 * fontHeight + 3, getWidth() - 6, getHeight() - 3 * fontHeight - 6);
}

void Popup::providerCleared()
{
    // The rows describe objects of the provider's previous state, so they are dropped;
    // updateContent() then makes the list box see zero rows.
    visibleInfo.clear();
    allInfo.clear();
    listbox->updateContent();
}

} // namespace orvo
