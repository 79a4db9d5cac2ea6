// Compiles each generated effect class once with the area, so a program that no longer
// generates valid C++ fails here rather than in its first user.
#include "lattix/faust/FaustDsp.h"
#include "lattix/faust/_Compressor.h"
#include "lattix/faust/_zitaRev.h"
