#include "engine/foundation/graphics/LatoFonts.h"

// The font files are assembled into read-only data: a byte array of 650 KB each would make
// this file slow to compile.
__asm__ (".section .rodata\n"
         ".balign 16\n"
         ".global orvoLatoRegularData\n"
         "orvoLatoRegularData:\n"
         ".incbin \"" ORVO_LATO_REGULAR_FILE "\"\n"
         ".global orvoLatoRegularDataEnd\n"
         "orvoLatoRegularDataEnd:\n"
         ".balign 16\n"
         ".global orvoLatoBoldData\n"
         "orvoLatoBoldData:\n"
         ".incbin \"" ORVO_LATO_BOLD_FILE "\"\n"
         ".global orvoLatoBoldDataEnd\n"
         "orvoLatoBoldDataEnd:\n"
         ".previous\n");

extern "C" const char orvoLatoRegularData[], orvoLatoRegularDataEnd[];
extern "C" const char orvoLatoBoldData[], orvoLatoBoldDataEnd[];

namespace orvo
{

namespace
{
    /** The two typefaces, made on first use and deleted with JUCE's other shutdown objects,
        before the leak checks at the end of the process. The first use may come from a thread
        that builds markdown styles, so creation is locked.
    */
    struct LatoTypefaces  : public juce::DeletedAtShutdown
    {
        LatoTypefaces()
            : regular (juce::Typeface::createSystemTypefaceFor (orvoLatoRegularData, (size_t) (orvoLatoRegularDataEnd - orvoLatoRegularData))),
              bold (juce::Typeface::createSystemTypefaceFor (orvoLatoBoldData, (size_t) (orvoLatoBoldDataEnd - orvoLatoBoldData)))
        {
        }

        ~LatoTypefaces() override
        {
            clearSingletonInstance();
        }

        juce::Typeface::Ptr regular, bold;

        JUCE_DECLARE_SINGLETON (LatoTypefaces, false)
    };

    JUCE_IMPLEMENT_SINGLETON (LatoTypefaces)
}

juce::Font LatoFonts::getRegular (float height)
{
    return juce::Font (LatoTypefaces::getInstance()->regular).withHeight (height);
}

juce::Font LatoFonts::getBold (float height)
{
    return juce::Font (LatoTypefaces::getInstance()->bold).withHeight (height);
}

} // namespace orvo
