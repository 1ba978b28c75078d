#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace tarnwick::testing
{

/** True when the two colours' red, green and blue each lie within tolerance of each other;
    alpha is not compared. */
inline bool sameColour (juce::Colour actual, juce::Colour expected, int tolerance = 0)
{
    return std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
        && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
        && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
}

/** True when the pixel's red, green and blue each lie within tolerance of the colour's. */
inline bool pixelIs (const juce::Image& image, int x, int y, juce::Colour expected, int tolerance = 0)
{
    return sameColour (image.getPixelAt (x, y), expected, tolerance);
}

/** Number of pixels in the rectangle whose colour differs from the given one by more than the
    tolerance in any of red, green or blue. */
inline int countPixelsNotOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 8)
{
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += pixelIs (image, x, y, background, tolerance) ? 0 : 1;

    return n;
}

/** The smallest rectangle that holds every pixel of the area whose colour differs from the
    background; empty when there is none. */
inline juce::Rectangle<int> boundsOfPixelsNotOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 8)
{
    juce::Rectangle<int> found;
    bool any = false;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (pixelIs (image, x, y, background, tolerance))
                continue;

            const juce::Rectangle<int> pixel (x, y, 1, 1);
            found = any ? found.getUnion (pixel) : pixel;
            any = true;
        }
    }

    return found;
}

} // namespace tarnwick::testing
