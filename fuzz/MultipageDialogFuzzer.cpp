// Builds multipage dialogs from arbitrary bytes read as a dialog document: its style data,
// properties, layout, pages and embedded assets. Whatever a document holds, the dialog written
// from it must read back to the same JSON, and every asset must convert to its kind of value.
#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/foundation/helpers/XmlDocumentType.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "fuzz/FuzzCorpus.h"
#include "ui/multipage/Dialog.h"
#include "ui/multipage/DialogDescription.h"
#include "ui/multipage/HtmlConverter.h"
#include "ui/multipage/PropertyIds.h"

#include <cstddef>
#include <cstdint>

namespace
{
    using namespace orvo::multipage;

    juce::Font loadFont (const juce::String&)
    {
        return orvo::LatoFonts::getRegular (13.0f);
    }

    /** Every element waits to be called: on page load, actions would open files, start
        programs, download and unpack wherever the input points.
    */
    void onlyOnCall (const juce::var& v, int depth = 0)
    {
        if (depth > 64)
            return;

        if (auto* obj = v.getDynamicObject())
        {
            if (obj->hasProperty (PropertyId::Type))
            {
                obj->removeProperty ("CallOnNext");
                obj->setProperty (PropertyId::EventTrigger, "OnCall");
            }

            for (const auto& p : obj->getProperties())
                onlyOnCall (p.value, depth + 1);
        }
        else if (auto* a = v.getArray())
        {
            for (const auto& child : *a)
                onlyOnCall (child, depth + 1);
        }
    }

    juce::String storeAsText (const DialogDescription& d, const juce::var& globalState, const Asset::List& assets)
    {
        return juce::JSON::toString (d.toJSON (globalState, assets, {}), false, 15);
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;
    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();

    Asset::Ptr css (new Asset());
    css->type = Asset::Type::CSS;
    css->id = "sheet";
    css->data.append ("#title { color: red; }", 22);

    auto* document = new juce::DynamicObject();
    document->setProperty (PropertyId::LayoutData, juce::JSON::parse (R"({"StyleSheet": "${sheet}", "DialogWidth": "640"})"));
    document->setProperty (PropertyId::Children, juce::JSON::parse (R"([{"Type": "List", "Children": [{"Type": "TextInput", "ID": "x", "onValue": 1}]}])"));
    document->setProperty (PropertyId::Assets, juce::Array<juce::var> { css->toJSON (true, {}) });

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (juce::JSON::toString (juce::var (document))),
        FuzzCorpus::fromText (R"({"Children": "none", "Properties": 4, "StyleData": {"Font": "${f}", "FontSize": 1e999}})"),
        FuzzCorpus::fromText (R"({"Assets": [{"Type": 0, "Data": "12.AAAA"}, {"Type": 2, "Data": [1]}, {"Type": 4, "ID": {}}]})"),
        FuzzCorpus::fromText (R"({"GlobalState": {"b": 1, "t": "$t$t"}, "Children": [{"Type": "List", "Foldable": true, "Folded": true,
            "Children": [{"Type": "Branch", "ID": "b", "Children": [{"Type": "Column"}, {"Type": "List", "UseChildState": true, "ID": "o",
            "Children": [{"Type": "MarkdownText", "Text": "$t and ${x}"}, {"Type": "SimpleText", "ID": "s", "Value": 2},
            {"Type": "Image", "Source": "None"}, {"Type": "Spacer", "Visibility": "Placeholder"}]}]}]}]})"),
        FuzzCorpus::fromText (R"({"Children": [{"Type": "List", "Children": [{"Type": "CoallascatedTask", "ID": "all", "Children": [
            {"Type": "DownloadTask", "ID": "a", "Source": "$s"}, {"Type": "UnzipTask", "Source": "$a", "Target": "$t"},
            {"Type": "Skip", "Target": 2}]}, {"Type": "DummyWait", "ID": "all", "CallOnNext": true}, {"Type": "HttpRequest"},
            {"Type": "JavascriptFunction", "Code": "{BIND::"}, {"Type": "Launch", "Text": "$t"}, {"Type": "LambdaTask", "Function": 3},
            {"Type": "CopyAsset"}, {"Type": "CopySiblingFile"}, {"Type": "CommandLineTask"}, {"Type": "ClipboardLoader"}]}]})"),
        // Stored numbers far past an int, and HTTP parameters nested past the JSON reader's limit.
        FuzzCorpus::fromText (R"({"Children": [{"Type": "List", "Children": [{"Type": "Skip", "Target": 1e20},
            {"Type": "TextInput", "ID": "t", "Multiline": true, "Height": -1e20},
            {"Type": "DummyWait", "ID": "w", "NumTodo": 2, "WaitTime": -1e20, "FailIndex": 1e20},
            {"Type": "HttpRequest", "ID": "r", "Parameters": ")" + juce::String::repeatedString ("[", 1000) + R"("}]}]})"),
        FuzzCorpus::fromText (R"x({"Html": "<html><head><style>p {}</style></head><body><div id=\"a\"><select><option>A</option></select><table><tr><td>N</td></tr><tr><td>1</td></tr></table><input disabled=\"yes\"/><textarea/></div></body></html>"})x"),
        // Markup JUCE's XML parser never returns from, on a page and under "Html".
        FuzzCorpus::fromText (R"x({"Children": [{"Type": "List", "Children": [{"Type": "HtmlElement", "Code": "<!DOCTYPE html><div><?x?>t<p>a</p></div>"}]}]})x"),
        FuzzCorpus::fromText (R"x({"Html": "<!DOCTYPE html><div><?x?>t<p>a</p></div>"})x"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto document = orvo::JsonReader::parse (orvo::JsonReader::textFromBytes (data, size));

    // Only embedded data: no root folder, so nothing is read from the disk.
    Asset::List assets;

    if (auto* entries = document[PropertyId::Assets].getArray())
        for (const auto& entry : *entries)
            assets.add (Asset::fromJSON (entry, {}));

    for (auto* a : assets)
    {
        a->toText (false);
        a->toFont();
        a->toImage();

        if (a->type == Asset::Type::CSS)
            a->toStyleSheet ("body { color: white; }");
    }

    const auto globalState = document[PropertyId::GlobalState];
    const auto first = DialogDescription::fromJSON (document, loadFont, true);
    const auto stored = storeAsText (first, globalState, assets);

    if (stored.contains ("\"onValue\""))
        __builtin_trap();

    const auto storedDocument = orvo::JsonReader::parse (stored);
    const auto second = DialogDescription::fromJSON (storedDocument, loadFont, true);

    if (storeAsText (second, storedDocument[PropertyId::GlobalState], assets) != stored)
        __builtin_trap();

    first.positionInfo.getCentredBounds ({ 0, 0, 1920, 1080 });

    // The whole dialog: a state with the document's values and embedded assets (no root
    // folder, so nothing is read from disk), its style sheet and its first page.
    {
        onlyOnCall (document);
        State::Ptr state (new State (document));
        Dialog dialog (document, *state, true);
        dialog.loadStyleFromPositionInfo();
        dialog.refreshCurrentPage();

        const auto exported = juce::JSON::toString (dialog.exportAsJSON(), false, 15);

        if (exported.contains ("\"onValue\""))
            __builtin_trap();
    }

    // Pages written in HTML: the markup under "Html" is read as an HTML element reads its
    // markup and goes through the converter.
    if (auto xml = orvo::XmlReader::parse (orvo::XmlDocumentType::removeNamingDeclaration (document["Html"].toString())))
    {
        HtmlConversionContext context;
        const auto converted = HtmlConverter().convert (*xml, nullptr, context);
        juce::JSON::toString (converted, true);
    }

    return 0;
}
