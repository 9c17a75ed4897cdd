/*
 * Builds the title typeface from the font bytes embedded in the binary, and returns a null pointer
 * when that resource is not found.
 */
#include "themes/EmbeddedFont.h"

#include "themes/EmbeddedResources.h"

juce::Typeface::Ptr createEmbeddedFontTypeface()
{
    int size = 0;
    const auto* data = getEmbeddedResource ("GugiRegular_ttf", size);

    if (data == nullptr)
        return {};

    return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
}
