#pragma once

#include <juce_core/juce_core.h>

namespace orvo::testing
{

/** A small Lottie animation: 64 x 64 pixels, 10 frames at 25 frames per second, one shape
    layer with an opaque red 20 x 20 square whose centre moves from (16, 32) at frame 0 to
    (48, 32) at frame 9.
*/
inline juce::String getMovingSquareAnimation()
{
    return R"({"v":"5.5.2","fr":25,"ip":0,"op":10,"w":64,"h":64,"nm":"square","ddd":0,"assets":[],
"layers":[{"ddd":0,"ind":1,"ty":4,"nm":"box","sr":1,"ao":0,"ip":0,"op":10,"st":0,"bm":0,
"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]},
"p":{"a":1,"k":[{"t":0,"s":[16,32,0],"e":[48,32,0],"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":9,"s":[48,32,0]}]}},
"shapes":[{"ty":"gr","nm":"group","it":[
{"ty":"rc","nm":"rect","d":1,"s":{"a":0,"k":[20,20]},"p":{"a":0,"k":[0,0]},"r":{"a":0,"k":0}},
{"ty":"fl","nm":"fill","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100},"r":1},
{"ty":"tr","nm":"transform","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"o":{"a":0,"k":100},"sk":{"a":0,"k":0},"sa":{"a":0,"k":0}}]}]}]})";
}

/** The animation's size, frames and rate, and where its square is at the first and last frame. */
struct MovingSquare
{
    static constexpr int size = 64;
    static constexpr int numFrames = 10;
    static constexpr double frameRate = 25.0;
    static constexpr int y = 32;
    static constexpr int firstX = 16;
    static constexpr int lastX = 48;
};

} // namespace orvo::testing
