/*
 * Assembles CSS text by joining blocks of fixed rules, then parses it into a style collection. The
 * joining order matters because, between equally specific CSS rules, the later one wins: the
 * global block comes first, then a template's own look, the common parts and, for Bright, its
 * overrides, with the caller's additional style at the very end. Icons are drawn as paths in code
 * and embedded in the text. Each block begins and ends with a line break, so joined blocks never
 * run into each other. The ComponentWithSideTab constructor gets its sheet the same way.
 */
#include "ui/multipage/StyleSheetTemplates.h"

#include "ui/multipage/ComponentWithSideTab.h"
#include "ui/css/Parser.h"

namespace orvo::multipage
{

namespace
{
    /** An outline in the style sheets' icon form: the path data as a memory-block text. */
    juce::String iconOf (const juce::Path& p)
    {
        juce::MemoryOutputStream out;
        p.writePathToStream (out);
        // MemoryBlock's text form is JUCE's own (byte count, a dot, then the characters), not
        // standard Base64, so only JUCE's matching decoder reads it back. The single quotes make
        // it a CSS string.
        return "'" + out.getMemoryBlock().toBase64Encoding() + "'";
    }

    // Points down, 10 wide and 6 high. Rules that need another direction rotate it instead of
    // embedding a second icon.
    juce::String triangleIcon()
    {
        juce::Path p;
        p.addTriangle (0.0f, 0.0f, 10.0f, 0.0f, 5.0f, 6.0f);
        return iconOf (p);
    }

    // A triangle with an exclamation mark cut out of it.
    juce::String warningIcon()
    {
        juce::Path p;
        p.addTriangle (10.0f, 0.0f, 20.0f, 18.0f, 0.0f, 18.0f);
        p.addRectangle (9.0f, 5.0f, 2.0f, 7.0f);
        p.addEllipse (9.0f, 14.0f, 2.0f, 2.0f);
        // With even-odd filling, the bar and the dot, which lie wholly inside the triangle, are
        // crossed by two outlines and become holes. The flag is part of the written path data, so
        // it has to be set before iconOf runs.
        p.setUsingNonZeroWinding (false);
        return iconOf (p);
    }

    // Points up and measures 16 by 8, the same size as the .help-popup::before box that shows it.
    juce::String pointerIcon()
    {
        juce::Path p;
        p.addTriangle (0.0f, 8.0f, 8.0f, 0.0f, 16.0f, 8.0f);
        return iconOf (p);
    }

    // Every template starts with this block, and it defines --triangle-icon for the select, popup
    // menu and fold bar rules of the others. The variables --textColour, --headlineColour, --Font
    // and --FontSize are used in these blocks but set in none of them, so their values have to be
    // supplied from elsewhere.
    juce::String globalBlock()
    {
        // The raw literal ends at the first closing parenthesis followed by a double quote, so
        // strings inside the CSS are written with single quotes.
        return R"(
* { color: #ddd; color: var(--textColour); font-family: var(--Font); font-size: var(--FontSize); --triangle-icon: )" + triangleIcon() + R"(; }
*:disabled { opacity: 0.5; }
body { --global-padding: 10px; }
div { gap: 5px; }
label { text-align: left; min-width: 70px; }
h1, h2, h3, h4 { font-size: 1.8rem; }
#content { background: transparent; }
#title { font-size: 1.5em; font-weight: 500; color: var(--headlineColour); }
::selection { background: var(--headlineColour); color: black; }
)";
    }

    // Draws every button as a switch: ::before is the 45 px track and ::after the knob, which
    // moves 13 px when checked. The knob's 16 px plus a 4 px margin above and below fill the 24 px
    // button height.
    juce::String propertyEditorBlock()
    {
        return R"(
body { font-size: 14px; }
#header, #footer { display: none; }
#content { padding: 5px; background: #222; }
input, select { background: #999; border: 1px solid #aaa; border-radius: 3px; color: #222; padding: 2px 6px; }
input:focus { border: 2px solid var(--headlineColour); }
select::after { background-image: var(--triangle-icon); background: #333; width: 12px; }
select::after:hover { background: #111; }
button { background: transparent; min-width: 45px; max-width: 45px; height: 24px; }
button:hover { opacity: 0.9; }
button::before { content: ''; width: 45px; border: 2px solid #555; border-radius: 50%; background: #333; }
button::after { content: ''; width: 16px; height: 16px; margin: 4px; border-radius: 50%; background: #999; }
button:checked::before { background: var(--headlineColour); }
button:checked::after { transform: translateX(13px); background: #eee; }
)";
    }

    // Its black text replaces the global text colour only because this block comes after the
    // global one with the same selector.
    juce::String rawHtmlBlock()
    {
        return R"(
* { color: black; }
#content { background: white; }
#header, #footer { display: none; }
body { background: white; }
)";
    }

    // Also the base of Bright and ModalPopup, so a change here shows in three templates. In
    // .toggle-button the 20 px mark with 6 px margins fills the 32 px box, and padding-left has to
    // follow the padding shorthand, which would otherwise reset it. Its 40 px leave 8 px between
    // box and text.
    juce::String darkBlock()
    {
        return R"(
body { background: #333; --global-padding: 30px; }
#header { background: #282828; display: flex; flex-direction: column; box-shadow: inset 0px 0px 15px rgba(0,0,0,0.5); padding: 30px; }
#content { border-top: 1px solid #444; padding: 30px; }
#title { font-size: 2.0em; }
#footer { background: #222; padding: 15px 30px; }
button { background: #444; border-radius: 3px; padding: 10px 20px; color: #ddd; }
button:hover { background: #555; }
button:active { transform: translateY(1px); }
input, select { height: 40px; background: #222; border-radius: 3px; padding: 0px 10px; }
input:focus, select:focus { border: 1px solid var(--headlineColour); }
select::after { background-image: var(--triangle-icon); background: #888; width: 12px; }
select::after:hover { background: #bbb; }
.toggle-button { background: transparent; padding: 0px; height: 32px; padding-left: 40px; }
.toggle-button:hover { color: white; }
.toggle-button::before { content: ''; width: 32px; height: 32px; border: 1px solid #666; border-radius: 3px; background: #222; }
.toggle-button::after { content: ''; width: 20px; height: 20px; margin: 6px; border-radius: 2px; background: transparent; }
.toggle-button:checked::after { background: #ccc; }
.no-label { color: white; width: 100%; }
)";
    }

    // Mostly recolours what the dark and common blocks have set and leaves their sizes alone,
    // apart from the padding of #content. It has to come after both: placed before the common
    // blocks, its progress background #bbb would lose to their #222.
    juce::String brightBlock()
    {
        return R"(
* { color: #333; }
body { background: #cccccf; }
#header { background: #aaa; }
#content { border: 0px; padding: 30px 100px; }
#footer { background: #aaa; }
button { background: #bbb; color: #333; }
.nav-button { background: #bbb; }
.text-button { background: #bbb; }
.toggle-button { background: transparent; }
input, select { background: #ddd; color: #333; }
.popup { background: #ddd; border: 1px solid #999; }
.popup-item { color: #333; }
::selection { background: #333; color: white; }
.tag-button { border: 1px solid #999; color: #333; }
.help-button, .stop-button, .retry-button { background: #444; }
.error { background: rgba(255,0,0,0.1); }
progress { background: #bbb; }
#total-progress { color: #555; }
.fold-bar { background: #bbb; }
.help-popup { background: #ddd; }
.modal-bg { background: rgba(200,200,200,0.8); }
.modal-popup { background: #ccc; }
)";
    }

    // Contains the dark block already, so a template using it must not add that again. The rules
    // below it then override, for example, the header padding of 30px with 20px.
    juce::String modalPopupBlock()
    {
        return darkBlock() + R"(
#header { align-items: center; padding: 20px; }
#subtitle { display: none; }
#footer { display: flex; flex-direction: row; padding: 20px; }
.toggle-button { flex-direction: row-reverse; }
)";
    }

    // Each item reserves 10 px at its end through ::after, so texts line up whether or not the
    // arrow is shown. Turning the downward triangle by 270 degrees makes it point right.
    juce::String popupMenuBlock()
    {
        return R"(
.popup { background: linear-gradient(to bottom, #222, #161616); border: 1px solid #444; border-radius: 3px; padding: 5px; }
.popup-item { font-family: 'Lato'; font-size: 14px; background: transparent; padding: 3px 15px; color: #ccc; }
.popup-item:hover { background: rgba(255,255,255,0.05); }
.popup-item:active { color: white; font-weight: 500; }
.popup-item:disabled { color: #555; }
.popup-item:focus { background: rgba(255,255,255,0.1); }
.popup-item::after:root { content: ''; background-image: var(--triangle-icon); background: #ccc; transform: rotate(270deg); width: 10px; }
.popup-item::after { content: ''; width: 10px; }
hr { border: 1px solid #555; height: 1px; }
)";
    }

    // The checked row rule follows hover and focus, so a selected row keeps its #414141 while the
    // mouse is over it.
    juce::String tableBlock()
    {
        return R"(
th { background: linear-gradient(to bottom, #282828, #242424); font-size: 1.2em; padding: 5px; }
th:first-child { border-top-left-radius: 8px; }
th:last-child { border-top-right-radius: 8px; }
tr { background: transparent; }
tr:hover { background: #383838; }
tr:focus { background: #383838; }
tr:checked { background: #414141; }
td { color: #ccc; border: 1px solid #282828; padding: 5px; }
td:first-child { padding-left: 10px; }
td:checked { color: white; font-weight: 500; }
)";
    }

    // The error icon is 20 px wide and sits 10 px from the right edge; the 40 px right padding
    // therefore leaves 10 px between it and the content. The order of 1000 moves the help and
    // retry buttons behind flex siblings with a lower order. The pointer has the popup's own
    // background, so the two look like one shape.
    juce::String errorAndHelpBlock()
    {
        return R"(
.error { border: 1px solid #e44; border-radius: 4px; background: rgba(255,0,0,0.05); padding-right: 40px; }
.error::after { content: ''; background-image: )" + warningIcon() + R"(; background: #e44; width: 20px; height: 20px; right: 10px; }
.help-button, .retry-button { width: 24px; height: 20px; order: 1000; background: #444; border-radius: 50%; }
.help-button:hover, .retry-button:hover { background: #666; }
.help-button:checked, .retry-button:checked { background: var(--headlineColour); }
.stop-button { width: 24px; height: 24px; background: #444; border-radius: 3px; }
.help-popup { background: #161616; border-radius: 3px; padding: 10px; margin-top: 10px; }
.help-popup::before { content: ''; background-image: )" + pointerIcon() + R"(; background: #161616; width: 16px; height: 8px; }
.help-text { max-height: 300px; }
.help-close { width: 16px; height: 16px; background: #888; }
.modal-bg { background: rgba(25,25,25,0.8); }
.modal-popup { border: 1px solid #555; border-radius: 3px; background: #282828; padding: 20px; }
)";
    }

    // The filled part takes its width from --progress, which whoever draws the bar has to provide.
    // In the total bar, the 2 px line sits 1 px above the bottom of the 4 px track, which centres
    // it.
    juce::String progressBlock()
    {
        return R"(
progress { height: 36px; border-radius: 18px; background: #222; }
progress::before { content: ''; width: var(--progress); border-radius: 18px; background: #888; }
#total-progress { height: 24px; text-align: right; color: #777; }
#total-progress::before { content: ''; height: 4px; background: #222; bottom: 0px; }
#total-progress::after { content: ''; height: 2px; width: var(--progress); background: var(--headlineColour); bottom: 1px; }
#total-progress::after:hover { background: white; }
)";
    }

    // Unchecked, only the top corners are round and the arrow points down, so the bar joins what
    // is below it; checked, all corners are round and the arrow turns to the right.
    juce::String foldBarBlock()
    {
        return R"(
.fold-bar { height: 34px; background: #202020; border-top-left-radius: 5px; border-top-right-radius: 5px; }
.fold-bar:checked { border-radius: 5px; }
.fold-bar:hover { background: #262626; }
.fold-bar::before { content: ''; background-image: var(--triangle-icon); background: #888; width: 10px; transition: transform 0.2s; }
.fold-bar::before:hover { background: #ccc; }
.fold-bar::before:checked { transform: rotate(-90deg); }
.fold-bar::after { content: ''; width: 0px; }
)";
    }

    juce::String tagListBlock()
    {
        return R"(
.tag-button { border-radius: 50%; color: #bbb; border: 1px solid #666; background: transparent; padding: 5px 10px; }
.tag-button:checked { background: #bbb; color: #222; }
.tag-list { gap: 0px; }
)";
    }

    juce::String commonBlocks()
    {
        return popupMenuBlock() + tableBlock() + errorAndHelpBlock() + progressBlock() + foldBarBlock() + tagListBlock();
    }
}

const juce::StringArray& StyleSheetTemplates::getTemplateNames()
{
    // The position of a name is its number, so this list has to keep the order of the Template
    // enum. It is built once, on the first call, and the returned reference stays valid until the
    // program exits.
    static const juce::StringArray names { "None", "Property Editor", "RawHTML", "Dark", "Bright", "ModalPopup" };
    return names;
}

int StyleSheetTemplates::getTemplateIndex (const juce::String& name)
{
    // The false turns off ignoring case: "Dark" gives 3, while "dark" gives -1.
    return getTemplateNames().indexOf (name, false);
}

juce::String StyleSheetTemplates::getTemplate (int templateNumber)
{
    switch (templateNumber)
    {
        case None:           return globalBlock();
        case PropertyEditor: return globalBlock() + propertyEditorBlock() + commonBlocks();
        case RawHTML:        return globalBlock() + rawHtmlBlock() + commonBlocks();
        case Dark:           return globalBlock() + darkBlock() + commonBlocks();
        case Bright:         return globalBlock() + darkBlock() + commonBlocks() + brightBlock();
        case ModalPopup:     return globalBlock() + modalPopupBlock() + commonBlocks();
        // An unknown name, passed on as -1, ends here and so gets more rules than None, which has
        // the global block alone.
        default:             return globalBlock() + commonBlocks();
    }
}

simple_css::StyleSheet::Collection StyleSheetTemplates::getTemplateCollection (int templateNumber, const juce::String& additionalStyle)
{
    // The text is assembled and parsed again on each call, as nothing is cached here. Coming last,
    // the additional style can override any template rule of equal specificity.
    simple_css::Parser parser (getTemplate (templateNumber) + additionalStyle);
    parser.parse();
    return parser.getCSSValues();
}

//==============================================================================
ComponentWithSideTab::ComponentWithSideTab()
    : propertyEditorStyle (StyleSheetTemplates::getTemplateCollection (StyleSheetTemplates::PropertyEditor, {}))
{
}

} // namespace orvo::multipage
