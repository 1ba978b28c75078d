#pragma once

namespace juce
{

/** One stereo sample, handed by value from the block loop to the product's per-sample hook. */
struct StereoSample
{
    float left = 0.0f;
    float right = 0.0f;
};

} // namespace juce
