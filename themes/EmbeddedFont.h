#pragma once

#include <juce_graphics/juce_graphics.h>

/** A new typeface of the embedded title font (Gugi Regular); null when the
    font data cannot be read. Each holder keeps its own reference. */
juce::Typeface::Ptr createEmbeddedFontTypeface();
