#include "scripting/components/ContentValueComponentMethods.h"

#include "scripting/components/ScriptButton.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComboBox.h"
#include "scripting/components/ScriptLabel.h"
#include "scripting/components/ScriptSlider.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    /** One script add method: (name) adds at 0, 0; (name, x, y) at x, y. Undefined outside
        the init callback or when a component of another type has the name.
    */
    template <class T>
    juce::var addFromScript (const juce::var::NativeFunctionArgs& args)
    {
        auto* content = dynamic_cast<Content*> (args.thisObject.getObject());

        if (content == nullptr || args.numArguments < 1)
            return juce::var::undefined();

        const auto nameText = args.arguments[0].toString();

        if (nameText.isEmpty())
            return juce::var::undefined();

        const juce::Identifier name (nameText);

        const auto x = args.numArguments == 1 ? 0 : toWholeNumber (args.arguments[1]);
        const auto y = args.numArguments >= 3 ? toWholeNumber (args.arguments[2]) : 0;

        if (auto* c = content->addComponent<T> (name, x, y))
            return juce::var (c);

        return juce::var::undefined();
    }
}

void registerValueComponentAddMethods (Content& content)
{
    content.setMethod ("addButton", addFromScript<Content::ScriptButton>);
    content.setMethod ("addKnob", addFromScript<Content::ScriptSlider>);
    content.setMethod ("addLabel", addFromScript<Content::ScriptLabel>);
    content.setMethod ("addComboBox", addFromScript<Content::ScriptComboBox>);
}

} // namespace ScriptingApi
} // namespace orvo
