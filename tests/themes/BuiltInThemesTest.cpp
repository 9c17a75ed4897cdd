/*
 * Checks the six built-in themes that ship as embedded resources. For each theme, a table row
 * gives its resource identifier, file name, byte size, theme name and the sixteen colours it sets.
 * One test checks the embedded bytes: their size, the recorded file name, and the exact opening
 * and closing text. The other installs the themes into a scratch folder, checks that the written
 * file matches the embedded bytes, then loads it and compares every theme colour in table order.
 */
#include "tests/themes/ThemeTestFixture.h"

#include "themes/EmbeddedResources.h"
#include "themes/ThemeFiles.h"

#include <array>
#include <string>

namespace
{
struct BuiltInTheme
{
    const char* identifier;
    const char* fileName;
    int size;
    const char* themeName;
    // Index i here is compared with themeColourTable()[i], so theme file order and table order
    // must agree.
    std::array<juce::uint32, numThemeColours> colours; // in theme file order
};

// Default.xml is written with upper-case digits and a line end after its last line;
// the others with lower-case digits and none.
const BuiltInTheme builtInThemes[] = {
    {"_202_xml",
     "202.xml",
     572,
     "MC-202",
     {0xff858481, 0xff242424, 0xff494947, 0xff454544, 0xff2587a5, 0xffeee5c8, 0xffee8c24, 0xffee8c24,
      0xfff09028, 0xff36a1c0, 0xffc93e32, 0xfff1e9d4, 0xff252525, 0xff454544, 0xff383838, 0xff171717}},
    {"_808_xml",
     "808.xml",
     569,
     "808",
     {0xff252525, 0xffe4dfce, 0xff929087, 0xff3b3b3b, 0xff494949, 0xfff5c344, 0xffe85a29, 0xffee8c24,
      0xffe33c28, 0xfff18a32, 0xffe12d26, 0xfff0e8d6, 0xff242424, 0xff303030, 0xff555555, 0xff292929}},
    {"Dark_xml",
     "Dark.xml",
     570,
     "Dark",
     {0xff31383e, 0xffddd5ce, 0xff5c515b, 0xff44434a, 0xff5c515b, 0xffebc453, 0xfffe6b49, 0xffee8c24,
      0xff33b6bd, 0xff33b6bd, 0xffea363b, 0xffddd5ce, 0xff22243f, 0xff3f3948, 0xff5c515b, 0xff3f3948}},
    {"Default_xml",
     "Default.xml",
     483,
     "Default",
     {0xffddd5ce, 0xff3f3948, 0xff5c515b, 0xff5c515b, 0xff3f3948, 0xffebc453, 0xfffe6b49, 0xffee8c24,
      0xff33b6bd, 0xff33b6bd, 0xffea363b, 0xffddd5ce, 0xff22243f, 0xff22243f, 0xff5c515b, 0xff3f3948}},
    {"Feisar_xml",
     "Feisar.xml",
     572,
     "Feisar",
     {0xff2585a2, 0xffffffff, 0xffb4d4df, 0xff17617c, 0xff12516b, 0xffffc400, 0xffda8e01, 0xffee8c24,
      0xffffffff, 0xff8ec8d8, 0xffe35a45, 0xffffffff, 0xff164e65, 0xff12516b, 0xff378ca6, 0xff124b64}},
    {"Uberspeed_xml",
     "Uberspeed.xml",
     569,
     "Van",
     {0xfff8f8f8, 0xff202c48, 0xff596e87, 0xff344d6d, 0xff202c48, 0xffc9545c, 0xff78b5c7, 0xffee8c24,
      0xff78b5c7, 0xff596e87, 0xffb93d49, 0xffe5edf2, 0xff202c48, 0xff202c48, 0xff596e87, 0xff202c48}},
};

// An unknown identifier gives an empty string instead of a crash, and the size check that follows
// then fails.
std::string embeddedBytes (const char* identifier)
{
    int size = 0;
    const auto* data = getEmbeddedResource (identifier, size);
    return data != nullptr ? std::string (data, static_cast<size_t> (size)) : std::string();
}

// A missing or empty file also comes back as an empty string.
std::string fileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block.isEmpty() ? std::string()
                           : std::string (static_cast<const char*> (block.getData()), block.getSize());
}

// Default.xml has a blank line after the XML declaration and puts Background on the same line as
// Colours. The other themes break the line after the root and again after "<Colours".
std::string expectedHead (const BuiltInTheme& theme)
{
    const std::string root =
        std::string ("<TamborixTheme name=\"") + theme.themeName + "\" version=\"1\">\r\n";
    if (std::string (theme.fileName) == "Default.xml")
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n" + root +
               "  <Colours Background=\"#DDD5CE\"";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + root + "\r\n  <Colours\r\n      Background=\"#";
}

// Default.xml ends on its KnobBodyBottom attribute with a final line end; the others end on a
// self-closing Colours line, a blank line and the closing tag.
std::string expectedTail (const BuiltInTheme& theme)
{
    if (std::string (theme.fileName) == "Default.xml")
        return "KnobBodyBottom=\"#3F3948\"/>\r\n</TamborixTheme>\r\n";
    return "\"\r\n  />\r\n\r\n</TamborixTheme>";
}

// Lets gtest print a parameter by its file name rather than its raw bytes.
void PrintTo (const BuiltInTheme& theme, std::ostream* stream)
{
    *stream << theme.fileName;
}

class BuiltInThemeFiles : public ThemeTestFixture, public ::testing::WithParamInterface<BuiltInTheme>
{
};
} // namespace

TEST_P (BuiltInThemeFiles, EmbeddedBytesHaveTheirLayout)
{
    const auto& theme = GetParam();
    const auto bytes = embeddedBytes (theme.identifier);

    ASSERT_EQ (static_cast<int> (bytes.size()), theme.size);
    EXPECT_STREQ (getEmbeddedResourceFileName (theme.identifier), theme.fileName);
    // On failure, the whole resource text is streamed so the mismatch can be seen.
    EXPECT_TRUE (bytes.starts_with (expectedHead (theme))) << bytes;
    EXPECT_TRUE (bytes.ends_with (expectedTail (theme))) << bytes;
}

TEST_P (BuiltInThemeFiles, InstalledFileIsTheEmbeddedBytesAndLoadsToItsColours)
{
    const auto& theme = GetParam();
    const auto folder = scratch.getChildFile ("Themes");
    // Writes every built-in theme into the folder, after which only this parameter's file is
    // examined.
    installBuiltInThemes (folder);

    const auto file = folder.getChildFile (theme.fileName);
    EXPECT_EQ (fileBytes (file), embeddedBytes (theme.identifier));

    // Colours are moved to other values first, so the later comparison depends on what loading
    // this file sets.
    setDistinctColours();
    // ASSERT stops the test here, so no colour is compared after a failed load.
    ASSERT_TRUE (loadThemeFromFile (file));
    for (size_t i = 0; i < themeColourTable().size(); ++i)
        EXPECT_EQ (themeColourTable()[i].colour->getARGB(), theme.colours[i]) << themeColourTable()[i].name;
}

// Test names are the identifiers without underscores, for example "_202_xml" becomes "202xml".
INSTANTIATE_TEST_SUITE_P (
    AllSix, BuiltInThemeFiles, ::testing::ValuesIn (builtInThemes),
    [] (const auto& info)
    { return juce::String (info.param.identifier).removeCharacters ("_").toStdString(); });
