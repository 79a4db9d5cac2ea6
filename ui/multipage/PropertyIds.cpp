/*
 * Lists the property identifiers for scripts and decides how much of a dialog must be refreshed
 * when one of them changes. The list feeds createPropertyIdObject, while getUpdateKind works from
 * its own short lists and treats anything else as a page change.
 */
#include "ui/multipage/PropertyIds.h"

namespace orvo::multipage
{

const juce::Array<juce::Identifier>& PropertyId::getAll()
{
    // Built on the first call and shared afterwards. An id declared in the header must be added
    // here as well, or the script object will lack it.
    static const juce::Array<juce::Identifier> ids {
        ActionType,
        Assets,
        Args,
        Autofocus,
        ButtonType,
        BinaryName,
        CallOnTyping,
        CheckSubmit,
        Cleanup,
        Class,
        CloseMessage,
        ContentType,
        ConfirmClose,
        Code,
        Columns,
        Children,
        Company,
        Custom,
        Data,
        Directory,
        DecodeFlac,
        EmptyText,
        Enabled,
        EventTrigger,
        ExtraHeaders,
        FailIndex,
        Filename,
        FilterFunction,
        Foldable,
        Folded,
        Function,
        GlobalState,
        Header,
        Help,
        Height,
        Icon,
        Image,
        Inverted,
        ID,
        InitValue,
        Items,
        LayoutData,
        Multiline,
        NumTodo,
        NoLabel,
        Overwrite,
        OperatingSystem,
        Parameters,
        ParseArray,
        ParseJSON,
        Product,
        ProjectName,
        Properties,
        Required,
        RelativePath,
        SaveFile,
        SelectOnClick,
        SimulateFileAction,
        SkipIfNoSource,
        SkipFirstFolder,
        SkipIfTrue,
        Source,
        SpecialLocation,
        StyleData,
        Style,
        StyleSheet,
        Subtitle,
        SupportFullDynamics,
        Syntax,
        Target,
        Tooltip,
        Text,
        Trigger,
        Type,
        UseChildState,
        UseGlobalAppData,
        UseInitValue,
        UseLabel,
        UsePost,
        UseProject,
        UseTotalProgress,
        UseViewport,
        Value,
        ValueMode,
        Version,
        Visibility,
        WaitTime,
        Width,
        Wildcard
    };

    return ids;
}

juce::var createPropertyIdObject()
{
    auto* object = new juce::DynamicObject();

    // Key and value are the same text, so the entry Tooltip holds "Tooltip".
    for (const auto& id : PropertyId::getAll())
        object->setProperty (id, id.toString());

    // The var takes a reference to the new object, which is freed when the last reference goes.
    return juce::var (object);
}

// Tests from the narrowest refresh outwards and returns the enum value as an int. Help gives 0,
// Folded 1, Visibility 2, Class 3 and Width 4.
int getUpdateKind (const juce::Identifier& id)
{
    using namespace PropertyId;

    static const juce::Array<juce::Identifier> elementIds { Items, EmptyText, Help, Multiline, Text, Tooltip,
                                                            Source, Target, Enabled, Autofocus };
    // These three are refreshed through the parent of the changed element.
    static const juce::Array<juce::Identifier> parentIds { NoLabel, Folded, Height };

    if (elementIds.contains (id))
        return (int) UpdateKind::Element;

    if (parentIds.contains (id))
        return (int) UpdateKind::ParentElement;

    if (id == Visibility)
        return (int) UpdateKind::ContainerLayout;

    if (id == Style || id == Class)
        return (int) UpdateKind::Style;

    // An id that is in none of the tests gets the widest refresh, so leaving one out costs extra
    // work but no stale display.
    return (int) UpdateKind::Page;
}

} // namespace orvo::multipage
