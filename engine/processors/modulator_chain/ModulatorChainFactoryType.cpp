/*
 * Merges three factories into one, so that a single index picks a voice-start, time-variant or
 * envelope type. The combined list is filled once, at construction, with the kinds in that order.
 * Creating a processor turns an index of this list back into a type id and hands it to the factory
 * that knows the id.
 */
#include "engine/processors/modulator_chain/ModulatorChainFactoryType.h"

#include "engine/processors/base/Processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

ModulatorChainFactoryType::ModulatorChainFactoryType (int numVoices, int mode, Processor* ownerProcessor)
    : FactoryType (ownerProcessor),
      voiceStartFactory (numVoices, mode, ownerProcessor),
      timeVariantFactory (numVoices, mode, ownerProcessor),
      envelopeFactory (numVoices, mode, ownerProcessor)
{
    typeList.addArray (voiceStartFactory.getPermittedTypes());
    typeList.addArray (timeVariantFactory.getPermittedTypes());
    typeList.addArray (envelopeFactory.getPermittedTypes());
}

ModulatorChainFactoryType::~ModulatorChainFactoryType() = default;

void ModulatorChainFactoryType::setConstrainer (Constrainer* newConstrainer, bool ownConstrainer)
{
    FactoryType::setConstrainer (newConstrainer, ownConstrainer);

    // The three factories get the same pointer without ownership: at most the base class owns it,
    // so it can't be deleted twice.
    voiceStartFactory.setConstrainer (newConstrainer, false);
    envelopeFactory.setConstrainer (newConstrainer, false);
    timeVariantFactory.setConstrainer (newConstrainer, false);
}

int ModulatorChainFactoryType::addTypesToMenu (juce::PopupMenu& menu, int startIndex) const
{
    struct SubMenu
    {
        const FactoryType& factory;
        const char* name;
    };

    const SubMenu subMenus[] = { { voiceStartFactory, "VoiceStart" },
                                 { timeVariantFactory, "TimeVariant" },
                                 { envelopeFactory, "Envelopes" } };

    int nextIndex = startIndex;

    for (const auto& s : subMenus)
    {
        juce::PopupMenu subMenu;
        // Numbering runs on across the sub-menus: if the first factory starts at 1 and returns 4,
        // the next one starts at 4.
        nextIndex = s.factory.addTypesToMenu (subMenu, nextIndex);
        menu.addSubMenu (s.name, subMenu);
    }

    return nextIndex;
}

std::unique_ptr<Processor> ModulatorChainFactoryType::createProcessor (int typeIndex, const juce::String& id)
{
    if (! juce::isPositiveAndBelow (typeIndex, typeList.size()))
        return nullptr;

    // The factories count through their own tables, so the index can't be passed on as it is. With
    // three voice-start types in front, combined index 4 is the second time-variant type, index 1
    // in its own factory.
    const auto typeId = typeList.getReference (typeIndex).type;

    FactoryType* factories[] = { &voiceStartFactory, &timeVariantFactory, &envelopeFactory };

    for (auto* f : factories)
    {
        const int index = f->indexOfType (typeId);

        if (index != -1)
            return f->createProcessor (index, id);
    }

    return nullptr;
}

} // namespace orvo
