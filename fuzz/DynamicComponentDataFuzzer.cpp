// Reads arbitrary text as the JSON a script hands a dynamic container: the component and value
// trees are built, the components are built from them and painted, drag containers are given
// order values from the input, and the tree is emptied again. The built tree must be
// converted (no script type left, every node sized and knowing its parent's id), and emptying
// it must leave no value of a removed top-level node.
#include "engine/foundation/helpers/JsonReader.h"
#include "fuzz/FuzzController.h"
#include "fuzz/FuzzCorpus.h"
#include "scripting/components/dyncomp/Base.h"
#include "scripting/components/dyncomp/Data.h"
#include "scripting/components/dyncomp/Factory.h"
#include "scripting/components/dyncomp/Root.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
    using namespace orvo;

    fuzzing::FuzzController* controller = nullptr;

    bool isConverted (const juce::ValueTree& root)
    {
        bool sound = true;

        std::function<void (const juce::ValueTree&)> check = [&] (const juce::ValueTree& node)
        {
            const auto type = node.getProperty ("type").toString();

            for (auto* scriptType : { "ScriptButton", "ScriptSlider", "ScriptComboBox", "ScriptLabel", "ScriptPanel", "ScriptViewport" })
                if (type == scriptType)
                    sound = false;

            if (! node.hasProperty ("width") || ! node.hasProperty ("height"))
                sound = false;

            const auto parent = node.getParent();

            if (parent.isValid() && node.getProperty ("parentComponent") != parent.getProperty ("id"))
                sound = false;

            for (const auto& c : node)
                check (c);
        };

        check (root);
        return sound;
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    // Never shut down: a static initialiser would be destroyed after JUCE's own statics.
    juce::initialiseJuce_GUI();
    controller = new fuzzing::FuzzController();

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText (R"({"ContentProperties": [
            {"id": "knob", "type": "ScriptSlider", "defaultValue": 0.5, "bounds": [1, 2, 30, 40]},
            {"id": "rack", "type": "DragContainer", "processorId": "Master Chain", "min": 1, "max": 4, "animationSpeed": 0,
             "childComponents": [{"id": "a", "type": "Panel", "text": "SimpleGain"}, {"type": "Panel", "index": 3, "y": -5}]},
            {"id": "tile", "type": "FloatingTile"}, {"id": "t", "type": "Table", "processorId": "Master Chain", "index": 1}],
            "FloatingTileData": {"tile": {"Type": "Keyboard"}}})"),
        FuzzCorpus::fromText (R"([{"id": "rack", "type": "DragContainer", "isVertical": "no", "dragMargin": "x", "max": 1e9,
            "childComponents": [{"index": 255}, {"index": -1}, {"index": 1e20}, {"index": "7"}]}, [1, [2, [3]]], 5, null])"),
        FuzzCorpus::fromText (R"({"id": "top", "type": "ScriptViewport", "bounds": [1], "childComponents": {"a": 1}})"),
        // Margins and positions at the ends of the int range.
        FuzzCorpus::fromText (R"([{"id": "rack", "type": "DragContainer", "dragMargin": 1e10, "max": 5, "childComponents": [
            {"id": "a", "type": "DragContainer", "y": 2147483647, "height": 2147483647}, {"id": "b", "type": "DragContainer", "dragMargin": -1e10}]},
            {"id": "row", "type": "DragContainer", "isVertical": false, "min": -2147483648, "max": 2147483647, "childComponents": [
            {"id": "c", "type": "DragContainer", "x": 2147483647, "width": 2147483647, "index": 1e300}, {"id": "d", "type": "Table", "index": -1e300}]}])"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto text = juce::String::createStringFromData (data, (int) size);
    juce::var json;

    if (orvo::JsonReader::parse (text, json).failed())
        json = juce::var (text);

    dyncomp::Data::Ptr d (new dyncomp::Data (controller, json, { 0, 0, 300, 200 }));
    auto root = d->getRootTree();

    if (! root.isValid())
        return 0;

    if (! isConverted (root))
        __builtin_trap();

    {
        // The components are built by their listeners' first deliveries on the message thread.
        dyncomp::Root components (d);
        components.setBounds (0, 0, 300, 200);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        for (const auto& child : root)
        {
            if (child.getProperty ("type").toString() == "DragContainer")
            {
                d->setValue (child, json);
                d->setValue (child, juce::Array<juce::var> { 0, -3, 1e9, "2", juce::var() });
            }
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);

        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        components.paintEntireComponent (g, true);

        juce::StringArray topIds;

        for (const auto& child : root)
            topIds.add (child.getProperty ("id").toString());

        root.removeAllChildren (nullptr);

        for (const auto& id : topIds)
            if (id.isNotEmpty() && d->getValueTree().hasProperty (juce::Identifier (id)))
                __builtin_trap();   // a removed node kept its value

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    return 0;
}
