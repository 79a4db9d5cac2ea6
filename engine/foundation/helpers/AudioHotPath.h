#pragma once

/** Marks the definition of a function that runs at every audio block, so that the linker puts
    all of them together.

    A block after a wait of one buffer finds little of its code in the caches or the address
    translation buffers, and each page of code the block touches costs a walk of the page
    tables: spread over the program, the block's code is on well over a hundred pages. Kept
    together in one stretch of the program, it is on about a dozen. Only the place of the
    code changes, not what it computes: the compiler then keeps a marked function whole
    instead of moving its rarely taken parts elsewhere.

    For out-of-line definitions, and for inline ones local to one file (an anonymous
    namespace's, as the sampler's vector kernels are): an inline function or a template that
    other files can see may be emitted in many of them, each copy in a group of its own, and
    cannot be given this section.
*/
#if (defined (__GNUC__) || defined (__clang__)) && defined (__ELF__)
 #define ORVO_AUDIO_HOT_PATH __attribute__ ((section (".text.hot.orvo_audio")))
#else
 #define ORVO_AUDIO_HOT_PATH
#endif
