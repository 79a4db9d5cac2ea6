#include "scripting/processors/wrappers/ComboBoxWrapper.h"

#include "scripting/components/ScriptComboBox.h"
#include "scripting/processors/ScriptContentComponent.h"
#include "scripting/processors/wrappers/LabelWrapper.h"
#include "ui/controls/OvComboBox.h"

#include <cmath>

namespace orvo::ScriptCreatedComponentWrappers
{

namespace
{
    const juce::Identifier popupAlignmentId ("popupAlignment");
}

ComboBoxWrapper::ComboBoxWrapper (ScriptContentComponent* contentComponent, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    const auto name = getScriptComponent()->getName().toString();
    auto* cb = new OvComboBox (name);
    cb->setup (contentComponent->getProcessor(), contentComponent->getAttributeIndexForComponent (index), name);
    cb->addListener (this);
    realComponent.reset (cb);

    applyInitialProperties();
    cb->updateValue (juce::dontSendNotification);

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        cb->setMouseCursor (cursor);
}

ComboBoxWrapper::~ComboBoxWrapper()
{
    if (auto* cb = getComboBox())
        cb->removeListener (this);
}

OvComboBox* ComboBoxWrapper::getComboBox() const
{
    return dynamic_cast<OvComboBox*> (realComponent.get());
}

void ComboBoxWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* cb = getComboBox();

    if (cb == nullptr)
        return;

    switch (propertyIndex)
    {
        case Properties::text:             cb->setTextWhenNothingSelected (newValue.toString()); break;
        case Properties::enabled:          cb->setControlEnabled ((bool) newValue); break;
        case Properties::tooltip:          cb->setTooltip (newValue.toString()); break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:       updateColours(); break;
        case Properties::useUndoManager:   cb->setUseUndoManagerForEvents ((bool) newValue); break;
        case itemsIndex:            updateItems(); break;
        case fontNameIndex:
        case fontSizeIndex:
        case fontStyleIndex:        updateFont(); break;
        case enableMidiLearnIndex:  cb->setCanBeMidiLearned ((bool) newValue); break;
        case popupAlignmentIndex:   cb->getProperties().set (popupAlignmentId, newValue); break;
        case useCustomPopupIndex:   cb->setUseCustomPopup ((bool) newValue); break;
        default:                    break;
    }
}

void ComboBoxWrapper::updateItems()
{
    auto* cb = getComboBox();

    if (cb == nullptr)
        return;

    cb->clear (juce::dontSendNotification);
    if (auto* scb = dynamic_cast<ScriptingApi::Content::ScriptComboBox*> (getScriptComponent()))
        cb->addItemList (scb->getItemList(), 1);

    cb->rebuildPopupMenu();
    // Limited before the conversion: an int cannot hold every number a script may set.
    const auto value = (double) getScriptComponent()->getValue();
    cb->setSelectedId (std::isfinite (value) ? (int) juce::jlimit (0.0, (double) cb->getNumItems(), value) : 0,
                       juce::dontSendNotification);
}

void ComboBoxWrapper::updateFont()
{
    auto* cb = getComboBox();

    if (cb == nullptr)
        return;

    auto* mc = getContentComponent() != nullptr && getContentComponent()->getProcessor() != nullptr
                   ? getContentComponent()->getProcessor()->getMainController() : nullptr;

    plaf.setComboBoxFont (LabelWrapper::getFontFor (mc, getProperty (fontNameIndex).toString(),
                                                    getProperty (fontStyleIndex).toString(),
                                                    (float) getProperty (fontSizeIndex)));
    cb->resized();
    cb->repaint();
}

void ComboBoxWrapper::updateColours()
{
    auto* cb = getComboBox();

    if (cb == nullptr)
        return;

    cb->setColour ((int) 0xFF123535, getColourFrom (getProperty (Properties::bgColour)));
    cb->setColour ((int) 0xFF123533, getColourFrom (getProperty (Properties::itemColour)));
    cb->setColour ((int) 0xFF123534, getColourFrom (getProperty (Properties::itemColour2)));
    cb->setColour ((int) 0xFF123536, getColourFrom (getProperty (Properties::textColour)));
}

void ComboBoxWrapper::onValueChange (const juce::var&)
{
    if (auto* cb = getComboBox())
        cb->updateValue (juce::dontSendNotification);
}

} // namespace orvo::ScriptCreatedComponentWrappers
