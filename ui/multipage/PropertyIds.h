#pragma once

#include <juce_core/juce_core.h>

namespace orvo::multipage
{

/** The property identifiers of dialog descriptions: every element, action and task type reads
    its settings from an element object under these keys. Each constant's text is its name.
*/
namespace PropertyId
{
    #define ORVO_MULTIPAGE_PROPERTY_ID(name) static const juce::Identifier name (#name);
    ORVO_MULTIPAGE_PROPERTY_ID (ActionType)
    ORVO_MULTIPAGE_PROPERTY_ID (Assets)
    ORVO_MULTIPAGE_PROPERTY_ID (Args)
    ORVO_MULTIPAGE_PROPERTY_ID (Autofocus)
    ORVO_MULTIPAGE_PROPERTY_ID (ButtonType)
    ORVO_MULTIPAGE_PROPERTY_ID (BinaryName)
    ORVO_MULTIPAGE_PROPERTY_ID (CallOnTyping)
    ORVO_MULTIPAGE_PROPERTY_ID (CheckSubmit)
    ORVO_MULTIPAGE_PROPERTY_ID (Cleanup)
    ORVO_MULTIPAGE_PROPERTY_ID (Class)
    ORVO_MULTIPAGE_PROPERTY_ID (CloseMessage)
    ORVO_MULTIPAGE_PROPERTY_ID (ContentType)
    ORVO_MULTIPAGE_PROPERTY_ID (ConfirmClose)
    ORVO_MULTIPAGE_PROPERTY_ID (Code)
    ORVO_MULTIPAGE_PROPERTY_ID (Columns)
    ORVO_MULTIPAGE_PROPERTY_ID (Children)
    ORVO_MULTIPAGE_PROPERTY_ID (Company)
    ORVO_MULTIPAGE_PROPERTY_ID (Custom)
    ORVO_MULTIPAGE_PROPERTY_ID (Data)
    ORVO_MULTIPAGE_PROPERTY_ID (Directory)
    ORVO_MULTIPAGE_PROPERTY_ID (DecodeFlac)
    ORVO_MULTIPAGE_PROPERTY_ID (EmptyText)
    ORVO_MULTIPAGE_PROPERTY_ID (Enabled)
    ORVO_MULTIPAGE_PROPERTY_ID (EventTrigger)
    ORVO_MULTIPAGE_PROPERTY_ID (ExtraHeaders)
    ORVO_MULTIPAGE_PROPERTY_ID (FailIndex)
    ORVO_MULTIPAGE_PROPERTY_ID (Filename)
    ORVO_MULTIPAGE_PROPERTY_ID (FilterFunction)
    ORVO_MULTIPAGE_PROPERTY_ID (Foldable)
    ORVO_MULTIPAGE_PROPERTY_ID (Folded)
    ORVO_MULTIPAGE_PROPERTY_ID (Function)
    ORVO_MULTIPAGE_PROPERTY_ID (GlobalState)
    ORVO_MULTIPAGE_PROPERTY_ID (Header)
    ORVO_MULTIPAGE_PROPERTY_ID (Help)
    ORVO_MULTIPAGE_PROPERTY_ID (Height)
    ORVO_MULTIPAGE_PROPERTY_ID (Icon)
    ORVO_MULTIPAGE_PROPERTY_ID (Image)
    ORVO_MULTIPAGE_PROPERTY_ID (Inverted)
    ORVO_MULTIPAGE_PROPERTY_ID (ID)
    ORVO_MULTIPAGE_PROPERTY_ID (InitValue)
    ORVO_MULTIPAGE_PROPERTY_ID (Items)
    ORVO_MULTIPAGE_PROPERTY_ID (LayoutData)
    ORVO_MULTIPAGE_PROPERTY_ID (Multiline)
    ORVO_MULTIPAGE_PROPERTY_ID (NumTodo)
    ORVO_MULTIPAGE_PROPERTY_ID (NoLabel)
    ORVO_MULTIPAGE_PROPERTY_ID (Overwrite)
    ORVO_MULTIPAGE_PROPERTY_ID (OperatingSystem)
    ORVO_MULTIPAGE_PROPERTY_ID (Parameters)
    ORVO_MULTIPAGE_PROPERTY_ID (ParseArray)
    ORVO_MULTIPAGE_PROPERTY_ID (ParseJSON)
    ORVO_MULTIPAGE_PROPERTY_ID (Product)
    ORVO_MULTIPAGE_PROPERTY_ID (ProjectName)
    ORVO_MULTIPAGE_PROPERTY_ID (Properties)
    ORVO_MULTIPAGE_PROPERTY_ID (Required)
    ORVO_MULTIPAGE_PROPERTY_ID (RelativePath)
    ORVO_MULTIPAGE_PROPERTY_ID (SaveFile)
    ORVO_MULTIPAGE_PROPERTY_ID (SelectOnClick)
    ORVO_MULTIPAGE_PROPERTY_ID (SimulateFileAction)
    ORVO_MULTIPAGE_PROPERTY_ID (SkipIfNoSource)
    ORVO_MULTIPAGE_PROPERTY_ID (SkipFirstFolder)
    ORVO_MULTIPAGE_PROPERTY_ID (SkipIfTrue)
    ORVO_MULTIPAGE_PROPERTY_ID (Source)
    ORVO_MULTIPAGE_PROPERTY_ID (SpecialLocation)
    ORVO_MULTIPAGE_PROPERTY_ID (StyleData)
    ORVO_MULTIPAGE_PROPERTY_ID (Style)
    ORVO_MULTIPAGE_PROPERTY_ID (StyleSheet)
    ORVO_MULTIPAGE_PROPERTY_ID (Subtitle)
    ORVO_MULTIPAGE_PROPERTY_ID (SupportFullDynamics)
    ORVO_MULTIPAGE_PROPERTY_ID (Syntax)
    ORVO_MULTIPAGE_PROPERTY_ID (Target)
    ORVO_MULTIPAGE_PROPERTY_ID (Tooltip)
    ORVO_MULTIPAGE_PROPERTY_ID (Text)
    ORVO_MULTIPAGE_PROPERTY_ID (Trigger)
    ORVO_MULTIPAGE_PROPERTY_ID (Type)
    ORVO_MULTIPAGE_PROPERTY_ID (UseChildState)
    ORVO_MULTIPAGE_PROPERTY_ID (UseGlobalAppData)
    ORVO_MULTIPAGE_PROPERTY_ID (UseInitValue)
    ORVO_MULTIPAGE_PROPERTY_ID (UseLabel)
    ORVO_MULTIPAGE_PROPERTY_ID (UsePost)
    ORVO_MULTIPAGE_PROPERTY_ID (UseProject)
    ORVO_MULTIPAGE_PROPERTY_ID (UseTotalProgress)
    ORVO_MULTIPAGE_PROPERTY_ID (UseViewport)
    ORVO_MULTIPAGE_PROPERTY_ID (Value)
    ORVO_MULTIPAGE_PROPERTY_ID (ValueMode)
    ORVO_MULTIPAGE_PROPERTY_ID (Version)
    ORVO_MULTIPAGE_PROPERTY_ID (Visibility)
    ORVO_MULTIPAGE_PROPERTY_ID (WaitTime)
    ORVO_MULTIPAGE_PROPERTY_ID (Width)
    ORVO_MULTIPAGE_PROPERTY_ID (Wildcard)
    #undef ORVO_MULTIPAGE_PROPERTY_ID

    /** Every id above, in the order scripts see them in the id object. */
    const juce::Array<juce::Identifier>& getAll();
}

/** What an element rebuilds when one of its properties changes in an editor. */
enum class UpdateKind : int
{
    Element = 0,
    ParentElement = 1,
    ContainerLayout = 2,
    Style = 3,
    Page = 4
};

/** A new object with one property per id, each holding its own text; scripts get it as "ids". */
juce::var createPropertyIdObject();

/** The refresh a change of the property needs; any id not listed for a narrower refresh
    rebuilds the page.
*/
int getUpdateKind (const juce::Identifier& id);

} // namespace orvo::multipage
