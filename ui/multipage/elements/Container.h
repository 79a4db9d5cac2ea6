#pragma once

#include "ui/multipage/Factory.h"
#include "ui/multipage/PageBase.h"

namespace orvo::multipage::factory
{

/** The base of the elements that hold others: it makes its children from the description's
    Children (and from records handed over in code), gives them its state object, checks them
    in order and applies each child's Visibility.
*/
class Container  : public Dialog::PageBase
{
public:
    Container (Dialog& d, int width, const juce::var& description);
    ~Container() override;

    virtual juce::Identifier getContainerTypeId() const = 0;

    void postInit() override;
    void clearInitValue() override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

    /** A record whose element is made after those of Children. */
    void addChild (Dialog::PageInfo::Ptr record)   { childRecords.add (record); }

    /** Makes one element from a child description and appends it; nothing for unknown types. */
    void addChildFromData (int width, const juce::var& data);

    void rebuildChildren();
    void updateChildVisibility();

    /** Makes the element of a description just put into Children, at its place there, styled
        and initialised; with update the container and the boxes above it lay out again.
    */
    void addChildElement (const juce::var& childData, bool update);

    /** Makes the children again from Children after a script or an editor changed them. */
    void recreateChildren();

    int getNumChildElements() const noexcept   { return childElements.size(); }
    PageBase* getChildElement (int index) const   { return childElements[index]; }

protected:
    void appendChild (std::unique_ptr<PageBase> element);
    void initialiseChildren();
    void initialiseChild (PageBase& child);

    /** Puts the element at the index of childElements (appends outside it), with the sheets
        of the style root above.
    */
    PageBase* insertStyledChild (std::unique_ptr<PageBase> element, int index);

    juce::OwnedArray<PageBase> childElements;
    juce::ReferenceCountedArray<Dialog::PageInfo> childRecords;
    Factory factory;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Container)
};

/** Stacks its children vertically, optionally under a bar that folds them away. */
class List  : public Container
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("List"); return id; }

    List (Dialog& d, int width, const juce::var& description);

    juce::Identifier getContainerTypeId() const override   { return getStaticId(); }
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    void postInit() override;

    /** Hides the children while the bar is on, then lays the list out at its new height. */
    void refreshFold();

    juce::TextButton* getFoldBar() const noexcept   { return foldBar.get(); }

private:
    juce::String title;
    bool foldable = false;
    bool folded = false;
    std::unique_ptr<juce::TextButton> foldBar;
};

/** Places its children side by side. */
class Column  : public Container
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Column"); return id; }

    Column (Dialog& d, int width, const juce::var& description);

    juce::Identifier getContainerTypeId() const override   { return getStaticId(); }
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
};

/** Shows the one child that its integer state value picks. */
class Branch  : public Container
{
public:
    static const juce::Identifier& getStaticId()   { static const juce::Identifier id ("Branch"); return id; }

    Branch (Dialog& d, int width, const juce::var& description);

    juce::Identifier getContainerTypeId() const override   { return getStaticId(); }
    juce::Array<std::pair<juce::Identifier, juce::var>> getDefaultProperties() const override;
    void postInit() override;
    juce::Result checkGlobalState (const juce::var& globalState) override;

private:
    int currentIndex = 0;
};

} // namespace orvo::multipage::factory
