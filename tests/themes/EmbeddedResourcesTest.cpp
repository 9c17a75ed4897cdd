/*
 * Checks the table of embedded resources and the lookups built on it. The tests cover entry order
 * and file names, exact-match lookup with its empty results, the size and first bytes of the
 * embedded font, and that each call to createEmbeddedFontTypeface returns a new typeface.
 */
#include <gtest/gtest.h>

#include "themes/EmbeddedFont.h"
#include "themes/EmbeddedResources.h"

#include <cstring>
#include <string>

TEST (EmbeddedResources, ListHoldsTheSevenResourcesInInstallOrder)
{
    const char* const expected[][2] = {
        {"_202_xml", "202.xml"},
        {"_808_xml", "808.xml"},
        {"Dark_xml", "Dark.xml"},
        {"Default_xml", "Default.xml"},
        {"Feisar_xml", "Feisar.xml"},
        {"Uberspeed_xml", "Uberspeed.xml"},
        {"GugiRegular_ttf", "Gugi-Regular.ttf"},
    };

    // ASSERT first, so the loop never reads past the seven expected rows.
    ASSERT_EQ (EmbeddedResources::entryCount, 7);
    for (int i = 0; i < EmbeddedResources::entryCount; ++i)
    {
        EXPECT_STREQ (EmbeddedResources::entries[i].identifier, expected[i][0]);
        EXPECT_STREQ (EmbeddedResources::entries[i].fileName, expected[i][1]);
    }
}

TEST (EmbeddedResources, LookupMatchesIdentifiersExactly)
{
    // Starting at -1 makes it visible whether the lookup wrote the size.
    int size = -1;
    const auto* data = getEmbeddedResource ("Default_xml", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, 483);
    EXPECT_EQ (std::string (data, 5), "<?xml");

    // Lookup is case-sensitive, takes neither a prefix nor trailing spaces, and does not accept a
    // file name in place of an identifier.
    for (const char* identifier :
         {"default_xml", "DEFAULT_XML", "Default_xm", "Default_xml ", "Default.xml", ""})
    {
        size = -1;
        EXPECT_EQ (getEmbeddedResource (identifier, size), nullptr) << identifier;
        EXPECT_EQ (size, 0) << identifier;
        EXPECT_EQ (getEmbeddedResourceFileName (identifier), nullptr) << identifier;
    }

    size = -1;
    // A null identifier behaves like an unknown one: null data and a size of 0.
    EXPECT_EQ (getEmbeddedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (getEmbeddedResourceFileName (nullptr), nullptr);
}

TEST (EmbeddedResources, TitleFontIsTheWholeTrueTypeFile)
{
    int size = 0;
    const auto* data = getEmbeddedResource ("GugiRegular_ttf", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (size, 989932);
    // A TrueType file starts with the sfnt version 0x00010000.
    EXPECT_EQ (std::memcmp (data, "\x00\x01\x00\x00", 4), 0);
    EXPECT_STREQ (getEmbeddedResourceFileName ("GugiRegular_ttf"), "Gugi-Regular.ttf");
}

TEST (EmbeddedResources, TitleTypefaceIsGugiAndEachCallMakesItsOwn)
{
    const auto first = createEmbeddedFontTypeface();
    const auto second = createEmbeddedFontTypeface();

    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (first->getName(), "Gugi");
    // Two calls give two different objects, not one shared typeface.
    EXPECT_NE (first.get(), second.get());
}
