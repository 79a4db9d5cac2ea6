#include "scripting/processors/wrappers/ButtonWrapper.h"

#include "scripting/processors/ScriptContentComponent.h"
#include "scripting/components/ScriptButton.h"
#include "scripting/components/ScriptPanel.h"
#include "ui/controls/OvToggleButton.h"
#include "ui/data_editors/FilmstripLookAndFeel.h"

namespace orvo::ScriptCreatedComponentWrappers
{

juce::MouseCursor ButtonWrapper::getStandardCursor (const juce::String& name)
{
    const auto type = ScriptingApi::Content::ScriptPanel::MouseCursorInfo::getCursorNames().indexOf (name);
    return type < 0 ? juce::MouseCursor::NormalCursor : (juce::MouseCursor::StandardCursorType) type;
}

ButtonWrapper::ButtonWrapper (ScriptContentComponent* contentComponent, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    const auto name = getScriptComponent()->getName().toString();
    auto* b = new OvToggleButton (name);
    realComponent.reset (b);

    b->addListener (this);
    b->setup (contentComponent->getProcessor(), contentComponent->getAttributeIndexForComponent (index), name);

    if (auto* sb = dynamic_cast<ScriptingApi::Content::ScriptButton*> (getScriptComponent()))
        if (sb->getPopupData().isObject())
            b->setPopupData (sb->getPopupData(), sb->getPopupPosition());

    b->updateValue (juce::dontSendNotification);

    applyInitialProperties();

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        b->setMouseCursor (cursor);
}

ButtonWrapper::~ButtonWrapper()
{
    if (auto* b = getButton())
        b->removeListener (this);
}

OvToggleButton* ButtonWrapper::getButton() const
{
    return dynamic_cast<OvToggleButton*> (realComponent.get());
}

void ButtonWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* b = getButton();

    if (b == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::text:             b->setButtonText (newValue.toString()); break;
        case Properties::enabled:          b->setControlEnabled ((bool) newValue); break;
        case Properties::tooltip:          b->setTooltip (newValue.toString()); break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:       updateColours(); break;
        case Properties::saveInPreset:
        case enableMidiLearnIndex:  b->setCanBeMidiLearned ((bool) newValue); break;
        case Properties::useUndoManager:   b->setUseUndoManagerForEvents ((bool) newValue); break;
        case filmstripImageIndex:
        case numStripsIndex:
        case scaleFactorIndex:      updateFilmstrip(); break;
        case radioGroupIndex:       b->setRadioGroupId ((int) newValue, juce::sendNotification); break;
        case isMomentaryIndex:      b->setIsMomentary ((bool) newValue); break;
        case setValueOnClickIndex:  b->setTriggeredOnMouseDown ((bool) newValue); break;
        case mouseCursorIndex:      b->setMouseCursor (getStandardCursor (newValue.toString())); break;
        default:                    break;
    }
}

void ButtonWrapper::updateFilmstrip()
{
    auto* b = getButton();
    auto* sb = dynamic_cast<ScriptingApi::Content::ScriptButton*> (getScriptComponent());

    // Without a loaded image the button keeps its look.
    if (b == nullptr || sb == nullptr || ! sb->getFilmstripImage().isValid() || sb->getFilmstripImage().getData() == nullptr)
        return;

    b->setLookAndFeel (nullptr);

    auto* laf = new FilmstripLookAndFeel();
    laf->setFilmstripImage (*sb->getFilmstripImage().getData(), getProperty (numStripsIndex).toString().getIntValue(),
                            (bool) getProperty (isVerticalIndex));
    laf->setScaleFactor ((float) getProperty (scaleFactorIndex));
    b->setLookAndFeelOwned (laf);
}

void ButtonWrapper::updateColours()
{
    auto* b = getButton();

    if (b == nullptr)
        return;

    b->setColour ((int) 0xFF123535, getColourFrom (getProperty (Properties::bgColour)));
    b->setColour ((int) 0xFF123533, getColourFrom (getProperty (Properties::itemColour)));
    b->setColour ((int) 0xFF123534, getColourFrom (getProperty (Properties::itemColour2)));
    b->setColour ((int) 0xFF123536, getColourFrom (getProperty (Properties::textColour)));
}

void ButtonWrapper::refreshComponent()
{
    auto* b = getButton();

    if (b == nullptr)
        return;

    b->setControlEnabled ((bool) getProperty (Properties::enabled));
    b->setUseUndoManagerForEvents ((bool) getProperty (Properties::useUndoManager));

    if (auto* filmstrip = dynamic_cast<FilmstripLookAndFeel*> (&b->getLookAndFeel()))
        filmstrip->setScaleFactor ((float) getProperty (scaleFactorIndex));

    b->setIsMomentary ((bool) getProperty (isMomentaryIndex));
    updateColours();
    b->setButtonText (getProperty (Properties::text).toString());
    b->setToggleState ((double) getScriptComponent()->getValue() > 0.5, juce::dontSendNotification);
    b->setRadioGroupId ((int) getProperty (radioGroupIndex), juce::sendNotification);
}

void ButtonWrapper::onValueChange (const juce::var&)
{
    if (auto* b = getButton())
        b->updateValue (juce::dontSendNotification);
}

} // namespace orvo::ScriptCreatedComponentWrappers
