/*
 * Checks which script values open a JSON view from their debugger entry, what that view shows, and
 * that cyclic, deep or heavily shared values stay manageable. Each test starts JUCE's GUI, calls
 * DebugValueViewer::install(), wraps a value in a LambdaValueInformation and asks that entry for
 * its pop-up with a made-up mouse click. What comes back is either null or a JSONEditor, which the
 * caller owns.
 */
#include "scripting/components/DebugValueViewer.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo
{
namespace
{

/** A debuggable object with nothing to pop up of its own. */
struct NamedThing  : public juce::ReferenceCountedObject,
                     public DebugableObjectBase
{
    // The name and the debug value are what the JSON view prints in place of the object, joined as
    // "Thing: 42".
    juce::Identifier getObjectName() const override      { return "Thing"; }
    juce::String getDebugValue() const override           { return "42"; }
};

// Builds a single left click at the origin with no drag. The event keeps pointers to the
// component, so it must not outlive it.
juce::MouseEvent makeClick (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();

    return { source, {}, juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, {}, now, 1, false };
}

juce::var parse (const char* json)
{
    return juce::JSON::parse (json);
}

} // namespace

TEST (DebugValueViewer, ArraysAndPlainObjectsOpenAReadOnlyJsonViewTitledWithTheirName)
{
    // Declared first and so destroyed last, after the components and pop-ups that rely on JUCE's
    // message handling.
    juce::ScopedJuceInitialiser_GUI gui;
    DebugValueViewer::install();

    // This reference keeps the object alive while the vars that share it come and go.
    juce::ReferenceCountedObjectPtr<NamedThing> thing (new NamedThing());
    auto withThing = parse ("{\"a\": 1}");
    // JSON text can't be parsed into a native object, so the member is added by hand to the parsed
    // one.
    withThing.getDynamicObject()->setProperty ("thing", juce::var (thing.get()));

    // A buffer gets no JSON view, alone or inside an array. In the buffers case one buffer next to
    // the number 1.0 is enough to rule the view out.
    const auto buffer = juce::var (new juce::VariantBuffer (4));

    struct Case
    {
        const char* name;
        juce::var value;
        const char* title;      // none: no view
        const char* shownJson;
    };

    const Case cases[] =
    {
        { "list",    parse ("[1, 2, \"x\"]"),     "Show Array: list",    "[1, 2, \"x\"]" },
        { "obj",     parse ("{\"a\": [true]}"),   "Show Object: obj",    "{\"a\": [true]}" },
        { "nested",  withThing,                   "Show Object: nested", "{\"a\": 1, \"thing\": \"Thing: 42\"}" },
        { "buffers", juce::var (juce::Array<juce::var> { buffer, 1.0 }), nullptr, nullptr },
        { "buffer",  buffer,                      nullptr,               nullptr },
        { "number",  juce::var (3),               nullptr,               nullptr },
        { "text",    juce::var ("abc"),           nullptr,               nullptr },
        { "object",  juce::var (thing.get()),     nullptr,               nullptr },
    };

    juce::Component clicked;
    clicked.setSize (10, 10);

    for (const auto& c : cases)
    {
        const auto value = c.value;
        DebugInformationBase::Ptr entry (new LambdaValueInformation ([value] { return value; }, c.name, {},
                                                                     DebugInformation::Variables, {}));

        std::unique_ptr<juce::Component> popup (entry->createPopupComponent (makeClick (clicked), &clicked));

        if (c.title == nullptr)
        {
            // The test moves on here because shownJson is null in these rows too and must not
            // reach the parser.
            EXPECT_EQ (popup, nullptr) << c.name;
            continue;
        }

        auto* viewer = dynamic_cast<JSONEditor*> (popup.get());
        ASSERT_NE (viewer, nullptr) << c.name;
        EXPECT_EQ (viewer->getName(), c.title);
        EXPECT_EQ (viewer->getWidth(), 500);
        EXPECT_EQ (viewer->getHeight(), 500);
        EXPECT_TRUE (viewer->getEditor().isReadOnly()) << c.name;
        // Both texts are parsed and printed again on one line, so the editor's line breaks and
        // indentation don't matter while values and member order still do.
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (viewer->getDocument().getAllContent()), true),
                   juce::JSON::toString (parse (c.shownJson), true)) << c.name;
    }
}

} // namespace orvo

namespace orvo
{
namespace
{

// Opens the pop-up for a value and passes its ownership to the caller. The clicked component dies
// on return, so the pop-up has to do without it from then on.
std::unique_ptr<juce::Component> popupFor (const juce::var& value, const char* name)
{
    juce::Component clicked;
    clicked.setSize (10, 10);

    DebugInformationBase::Ptr entry (new LambdaValueInformation ([value] { return value; }, name, {},
                                                                 DebugInformation::Variables, {}));

    return std::unique_ptr<juce::Component> (entry->createPopupComponent (makeClick (clicked), &clicked));
}

} // namespace

TEST (DebugValueViewer, SelfHoldingAndDeeplyNestedValuesOpenABoundedView)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DebugValueViewer::install();

    juce::var selfArray (juce::Array<juce::var> { 1 });
    // A var shares its array when copied, so this gives a list holding 1 and itself, which has no
    // end when walked.
    selfArray.append (selfArray);

    juce::var selfObject (new juce::DynamicObject());
    selfObject.getDynamicObject()->setProperty ("me", selfObject);

    juce::var deep (juce::Array<juce::var> { 1 });

    // Wraps the value 5000 times, giving 5001 lists inside each other. There is no cycle here, so
    // detecting repeated values wouldn't help: the depth itself has to be limited.
    for (int i = 0; i < 5000; ++i)
        deep = juce::var (juce::Array<juce::var> { deep });

    const std::pair<const char*, juce::var> cases[] = { { "selfArray", selfArray }, { "selfObject", selfObject },
                                                        { "deep", deep } };

    for (const auto& [name, value] : cases)
    {
        auto popup = popupFor (value, name);
        auto* viewer = dynamic_cast<JSONEditor*> (popup.get());
        ASSERT_NE (viewer, nullptr) << name;
        // The dots mark where the text was cut off, so finding them shows that the view stopped
        // early.
        EXPECT_TRUE (viewer->getDocument().getAllContent().contains ("...")) << name;
    }

    // The cycles would keep the values alive for ever.
    selfArray.getArray()->clear();
    // Emptying the object drops the reference it holds to itself, and the local variables can then
    // release it.
    selfObject.getDynamicObject()->clear();
}

TEST (DebugValueViewer, AValueThatHoldsOneListManyTimesOpensItsViewPromptly)
{
    juce::ScopedJuceInitialiser_GUI gui;
    DebugValueViewer::install();

    // Ten references at each of twelve levels: walked as a tree, 10^12 leaves. Numbers get the
    // JSON view, buffers none (theirs is the buffer view).
    const std::pair<juce::var, bool> leaves[] = { { juce::var (1.0), true },
                                                  { juce::var (new juce::VariantBuffer (2)), false } };

    for (const auto& [leaf, showsJson] : leaves)
    {
        juce::var shared (juce::Array<juce::var> { leaf });

        for (int level = 0; level < 12; ++level)
        {
            juce::Array<juce::var> next;

            // Each add copies a reference, not the list. Twelve levels therefore need just 13
            // lists in memory, although 10^12 paths lead through them to the leaf.
            for (int i = 0; i < 10; ++i)
                next.add (shared);

            shared = next;
        }

        // The clock starts after the value is built, so the time covers opening the pop-up alone.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto popup = popupFor (shared, "shared");
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

        // The limit is generous for slow machines but still tells the two apart: at a billion
        // leaves a second, a full tree walk would take 1000 seconds.
        EXPECT_LT (elapsed, 20000.0);
        EXPECT_EQ (dynamic_cast<JSONEditor*> (popup.get()) != nullptr, showsJson);
        // Together with the check before it, this rules out a pop-up of some other type for the
        // buffers.
        EXPECT_EQ (popup != nullptr, showsJson);
    }
}

} // namespace orvo
