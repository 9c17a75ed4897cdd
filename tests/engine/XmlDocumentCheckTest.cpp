/*
 * Tests isSafeXmlDocument, parseXmlSafely and parseXmlFileSafely against two tables of documents.
 * The accepted table holds files as JUCE writes them and well-formed edge cases; the refused table
 * holds malformed markup, DOCTYPEs, bad references, bad UTF-8 and documents past the size and
 * nesting limits. Byte-level tests run the check over each table. Parsing tests expect the safe
 * parsers to return an element equivalent to juce::parseXML's for accepted documents and null for
 * refused ones, from text and from temporary files. A further test writes many single characters
 * through XmlElement and checks that each survives both the check and the parse.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "engine/XmlDocumentCheck.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Keeps the bytes in a std::string so that NUL bytes and invalid UTF-8 survive exactly as listed.
struct DocumentCase
{
    std::string description;
    std::string bytes;
};

// Turns each pair of hex digits into one byte, so "0a0b" gives bytes 10 and 11. An odd trailing
// digit is dropped because the loop needs i + 1 < size, and a pair that is not hex makes std::stoi
// throw.
std::string fromHex (std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char> (std::stoi (std::string (hex.substr (i, 2)), nullptr, 16));
    return bytes;
}

// Passes the pointer and the size separately, so embedded NUL bytes count towards the length
// instead of ending the input.
bool isSafe (std::string_view bytes)
{
    return isSafeXmlDocument (bytes.data(), bytes.size());
}

// Reads the \x escapes in the literals as UTF-8 sequences, so multi-byte characters reach
// XmlElement as single characters.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Gives the document exactly as JUCE's writer produces it with default formatting, so the accepted
// table covers real output rather than hand-written XML.
std::string writtenByJuce (const juce::XmlElement& root)
{
    return root.toString().toStdString();
}

// Attribute values carry '&', '<', '>', a tab, a double quote, a euro sign and U+0001, all of
// which the writer must escape or encode. The check must accept whatever form the writer chooses
// for them.
std::string midiMapFile()
{
    juce::XmlElement root ("TamborixMidiMap");
    root.setAttribute ("name", utf8 ("Caj\xc3\xb3n & <friends>"));
    for (int i = 0; i < 8; ++i)
    {
        auto* track = root.createNewChildElement ("Track");
        track->setAttribute ("index", i);
        track->setAttribute ("name",
                             utf8 ("T\xe2\x82\xac\t\"") + juce::String (i) + juce::String::charToString (1));
        track->setAttribute ("note", 36 + i);
    }
    return writtenByJuce (root);
}

// A plain file with one child element and short ASCII attribute values, the simplest real output
// in the accepted table.
std::string themeFile()
{
    juce::XmlElement root ("TamborixTheme");
    auto* colours = root.createNewChildElement ("Colours");
    colours->setAttribute ("background", "ff202020");
    colours->setAttribute ("stepOn", "#FFAA00");
    colours->setAttribute ("text", "white");
    return writtenByJuce (root);
}

// The values include an apostrophe, double quotes and CR LF inside attributes, plus a four-byte
// UTF-8 character in a file name.
std::string propertiesFile()
{
    juce::XmlElement root ("PROPERTIES");
    const std::vector<std::pair<const char*, juce::String>> values{
        {"selectedTheme", "Default.xml"},
        {"defaultMidiMap", utf8 ("White Keys \xf0\x9f\xa5\x81.xml")},
        {"lastFolder", "/home/someone/it's \"here\"\r\nand there"},
    };
    for (const auto& [name, value] : values)
    {
        auto* element = root.createNewChildElement ("VALUE");
        element->setAttribute ("name", name);
        element->setAttribute ("val", value);
    }
    // PropertiesFile keeps a value that is itself XML as a child element.
    auto* xmlValue = root.createNewChildElement ("VALUE");
    xmlValue->setAttribute ("name", "windowState");
    xmlValue->createNewChildElement ("Window")->setAttribute ("bounds", "10 10 800 600");
    return writtenByJuce (root);
}

// Builds depth opening tags and then depth closing tags; nested(2) gives "<e><e></e></e>".
std::string nested (size_t depth)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i)
        text += "<e>";
    for (size_t i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

/** A document of exactly the given size: the root padded with trailing space. */
std::string documentOfSize (size_t size)
{
    // resize pads with spaces up to exactly size bytes, so documentOfSize(6) is "<a/>" followed by
    // two spaces; a size below 4 would cut into the root.
    std::string text = "<a/>";
    text.resize (size, ' ');
    return text;
}

// The UTF-8 byte order mark, used both where it is allowed (at the very start) and where it is
// not.
const std::string byteOrderMark = "\xEF\xBB\xBF";

// Every entry must pass isSafeXmlDocument and parse to the same element as juce::parseXML. The
// last two sit exactly on maxSafeXmlNestingDepth and maxSafeXmlDocumentSize and pair with the
// one-over cases at the end of refusedDocuments.
std::vector<DocumentCase> acceptedDocuments()
{
    return {
        {"a MIDI map as JUCE writes it", midiMapFile()},
        {"a theme as JUCE writes it", themeFile()},
        {"a properties file as JUCE writes it", propertiesFile()},
        {"declaration, blank lines, root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<root/>"},
        {"the smallest document", "<a/>"},
        {"byte order mark before the root", byteOrderMark + "<root/>"},
        {"byte order mark before the declaration", byteOrderMark + "<?xml version=\"1.0\"?><root/>"},
        {"single quotes and version 1.1 in the declaration", "<?xml version='1.1'?><a/>"},
        {"standalone and space before the end of the declaration",
         "<?xml version=\"1.0\" standalone=\"yes\" ?><a/>"},
        {"every part of the declaration with space around '='",
         "<?xml version = \"1.0\" encoding = 'utf-8' standalone='no'?>\n<a/>"},
        {"comments before, inside and after the root",
         "<!-- before --><a><!-- inside -->text<!----><!-- - --></a><!-- after -->"},
        {"CDATA with markup characters inside", "<a><![CDATA[<not markup> & ]] ]> ]]]></a>"},
        {"processing instructions outside the root",
         "<?style sheet?>\n<?xml-stylesheet href=\"x.css\"?><a/>\n<?after?>\n"},
        {"predefined entities in text and attributes",
         "<a b=\"&lt;&gt;&amp;&apos;&quot;\">&lt;&gt;&amp;&apos;&quot;</a>"},
        {"character references at the edges of the legal ranges",
         "<a b=\"&#1;&#x1F600;\">&#1;&#9;&#10;&#65;&#x41;&#xe9;&#xE9;&#xD7FF;&#xE000;&#xFFFE;&#x10FFFF;</a>"},
        {"character references with the most digits JUCE reads", "<a>&#000001114111;&#x0010FFFF;</a>"},
        {"non-ASCII names and text",
         "<caf\xc3\xa9 n\xc3\xa4me=\"\xe6\x97\xa5\">\xf0\x9f\xa5\x81 \xef\xbf\xbd</caf\xc3\xa9>"},
        {"name characters other than letters", "<_x:y-1.z a:b_c-d.e1=\"1\"/>"},
        {"single-quoted attributes with the other quote inside", "<a b='say \"hi\"' c=\"it's\"/>"},
        {"whitespace inside tags", "<a\n\tb = \"1\"\r\n  c\t=\t'2'  ></a  >"},
        {"whitespace around the root", "\n \t<a/>\r\n "},
        {"'>' and ']]' alone in text and attributes", "<a b=\"]]>\">]] > ]&gt;</a>"},
        {"DEL and tab raw in text", "<a>\x7f\t</a>"},
        {"nesting at the limit", nested (maxSafeXmlNestingDepth)},
        {"exactly the size limit", documentOfSize (maxSafeXmlDocumentSize)},
    };
}

// Every entry must be refused by the check and must give null from both safe parsers. The first
// three are written in hex and described by what JUCE's own parser does with them. Some entries
// hold NUL or invalid UTF-8, which is why the text-parsing test filters this list.
std::vector<DocumentCase> refusedDocuments()
{
    return {
        {"a processing instruction and text inside the root (hangs JUCE)",
         fromHex ("3c3f3f3e3c7020653d22223e3c3f3f3e37")},
        {"a lone 0xFF byte in text (JUCE reads past the end)", fromHex ("3c613eff")},
        {"a bare '&' and an empty hex reference (JUCE reads past the end)",
         fromHex ("3c613e263c723e2623783b")},
        {"an empty processing instruction before the root", "<?\?><a/>"},
        {"an empty processing instruction after the root", "<a/><?\?>"},
        {"an empty processing instruction inside the root", "<a><?\?></a>"},
        {"a processing instruction followed by text inside the root", "<a><?x?>7</a>"},
        {"a processing instruction inside the root", "<a><?x y?></a>"},
        {"a processing instruction after a child", "<a><b/><?x?></a>"},
        {"a processing instruction named xml in other case", "<?XmL x?><a/>"},
        {"an unterminated processing instruction", "<a/><?x "},
        {"a processing instruction without space after its target", "<?x!?><a/>"},
        {"a declaration that is not at the start", " <?xml version=\"1.0\"?><a/>"},
        {"two declarations", "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a/>"},
        {"a declaration in capitals", "<?XML version=\"1.0\"?><a/>"},
        {"a declaration without version", "<?xml encoding=\"UTF-8\"?><a/>"},
        {"a declaration that is empty", "<?xml?><a/>"},
        {"a version that is not a number", "<?xml version=\"one\"?><a/>"},
        {"an empty version", "<?xml version=\"\"?><a/>"},
        {"an encoding that is not a name", "<?xml version=\"1.0\" encoding=\"8bit\"?><a/>"},
        {"standalone that is neither yes nor no", "<?xml version=\"1.0\" standalone=\"maybe\"?><a/>"},
        {"declaration parts out of order",
         "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>"},
        {"declaration parts without space between", "<?xml version=\"1.0\"encoding=\"UTF-8\"?><a/>"},
        {"mismatched quotes in the declaration", "<?xml version=\"1.0'?><a/>"},
        {"an unterminated declaration", "<?xml version=\"1.0\" <a/>"},
        {"a DOCTYPE", "<!DOCTYPE a><a/>"},
        {"a DOCTYPE declaring an entity", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        {"a DOCTYPE inside the root", "<a><!DOCTYPE a></a>"},
        {"another '<!' declaration inside the root", "<a><!ELEMENT a ANY></a>"},
        {"an unclosed root", "<a>"},
        {"an unclosed child", "<a><b></a>"},
        {"a mismatched end tag", "<a></b>"},
        {"an end tag differing only in case", "<a></A>"},
        {"an end tag with an attribute", "<a></a b=\"1\">"},
        {"space before the end tag's name", "<a></ a>"},
        {"an end tag too many", "<a></a></a>"},
        {"only an end tag", "</a>"},
        {"two roots", "<a/><b/>"},
        {"text before the root", "x<a/>"},
        {"text after the root", "<a/>x"},
        {"a reference outside the root", "<a/>&amp;"},
        {"CDATA outside the root", "<![CDATA[x]]><a/>"},
        {"an entity in capitals", "<a>&AMP;</a>"},
        {"an undeclared entity", "<a>&foo;</a>"},
        {"an undeclared entity in an attribute", "<a b=\"&foo;\"/>"},
        {"a decimal reference without digits", "<a>&#;</a>"},
        {"a hex reference without digits", "<a>&#x;</a>"},
        {"a reference to U+0000", "<a>&#0;</a>"},
        {"a reference to a surrogate", "<a>&#xD800;</a>"},
        {"a reference above U+10FFFF", "<a>&#x110000;</a>"},
        {"a decimal reference above U+10FFFF", "<a>&#1114112;</a>"},
        {"a hex reference with 9 digits", "<a>&#x000000041;</a>"},
        {"a decimal reference with 13 digits", "<a>&#0000000000065;</a>"},
        {"a hex reference with a capital X", "<a>&#X41;</a>"},
        {"a hex reference with a bad digit", "<a>&#x4G;</a>"},
        {"a negative reference", "<a>&#-1;</a>"},
        {"a reference without semicolon", "<a>&#x41</a>"},
        {"an entity without semicolon", "<a>&amp</a>"},
        {"a bare '&' in text", "<a>fish & chips</a>"},
        {"a bare '&' in an attribute", "<a b=\"fish & chips\"/>"},
        {"a '<' in a double-quoted attribute", "<a b=\"<\"/>"},
        {"a '<' in a single-quoted attribute", "<a b='<'/>"},
        {"duplicate attributes", "<a b=\"1\" b=\"2\"/>"},
        {"duplicate attributes apart", "<a b=\"1\" c=\"2\" b=\"3\"></a>"},
        {"no space between attributes", "<a b=\"1\"c=\"2\"/>"},
        {"an attribute without value", "<a b/>"},
        {"an unquoted attribute value", "<a b=1/>"},
        {"an unterminated attribute value", "<a b=\"1/>"},
        {"mismatched attribute quotes", "<a b=\"1'/>"},
        {"an attribute without name", "<a =\"1\"/>"},
        {"an attribute name starting with a digit", "<a 1b=\"1\"/>"},
        {"a tag name starting with a digit", "<1a/>"},
        {"a tag name starting with '-'", "<-a/>"},
        {"a tag name starting with '.'", "<.a/>"},
        {"space before the tag name", "< a/>"},
        {"']]>' in text", "<a>x]]>y</a>"},
        {"']]>' at the start of text", "<a>]]></a>"},
        {"'--' inside a comment", "<!-- a -- b --><a/>"},
        {"a comment ending in '--->'", "<a><!-- x ---></a>"},
        {"a comment of '<!--->'", "<a><!---></a>"},
        {"an unterminated comment", "<a/><!-- x"},
        {"an unterminated CDATA section", "<a><![CDATA[x</a>"},
        {"a lone continuation byte", "<a>\x80</a>"},
        {"an overlong NUL", "<a>\xC0\x80</a>"},
        {"an overlong two-byte 'A'", "<a>\xC1\x81</a>"},
        {"an overlong '<' that JUCE would read as markup", std::string{"<a>\xC0\xBC"} + "b/></a>"},
        {"an overlong three-byte NUL", "<a>\xE0\x80\x80</a>"},
        {"an overlong three-byte U+07FF", "<a>\xE0\x9F\xBF</a>"},
        {"an overlong four-byte U+FFFD", "<a>\xF0\x8F\xBF\xBD</a>"},
        {"a surrogate", "<a>\xED\xA0\x80</a>"},
        {"a code point above U+10FFFF", "<a>\xF4\x90\x80\x80</a>"},
        {"a five-byte form", "<a>\xF8\x88\x80\x80\x80</a>"},
        {"a truncated sequence in text", "<a>\xE2\x82</a>"},
        {"a truncated sequence at the end", "<a/>\xE2\x82"},
        {"a lead byte without continuation in a name", "<a\xC3/>"},
        {"U+FFFE raw", "<a>\xEF\xBF\xBE</a>"},
        {"U+FFFF raw", "<a>\xEF\xBF\xBF</a>"},
        {"a NUL byte", std::string ("<a>\0</a>", 8)},
        {"a raw control character", "<a>\x01</a>"},
        {"a raw vertical tab", "<a b=\"\x0b\"/>"},
        {"a UTF-16 document", fromHex ("fffe3c0061002f003e00")},
        {"empty input", ""},
        {"whitespace only", " \r\n\t"},
        {"a comment only", "<!-- x -->"},
        {"a byte order mark only", byteOrderMark},
        {"two byte order marks", byteOrderMark + byteOrderMark + "<a/>"},
        {"a byte order mark after space", " " + byteOrderMark + "<a/>"},
        {"nesting beyond the limit", nested (maxSafeXmlNestingDepth + 1)},
        {"one byte over the size limit", documentOfSize (maxSafeXmlDocumentSize + 1)},
    };
}

// Selects the refused documents that can be handed to parseXmlSafely as juce::String text; the
// remaining ones are still covered by the file test, which writes raw bytes to disk.
bool isValidUtf8WithoutNul (const std::string& bytes)
{
    return bytes.find ('\0') == std::string::npos &&
           juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size()));
}

// Both must be null or both non-null. ASSERT_EQ returns from this helper on a mismatch, so a null
// actual is never dereferenced. Passing false to isEquivalentTo means the attributes must also
// appear in the same order.
void expectSameElement (const juce::XmlElement* actual, const juce::XmlElement* expected)
{
    ASSERT_EQ (actual == nullptr, expected == nullptr);
    if (expected != nullptr)
    {
        EXPECT_TRUE (actual->isEquivalentTo (expected, false));
    }
}

// Creates a folder with a fresh name under the system temp directory and deletes it with all its
// contents in the destructor. Because of this, files are removed even when an ASSERT ends the test
// early.
class TemporaryFolder
{
public:
    TemporaryFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("XmlDocumentCheckTest", "", false))
    {
        folder.createDirectory();
    }

    ~TemporaryFolder() { folder.deleteRecursively(); }

    // Picks a name not yet used in the folder, so several documents written in one test never
    // overwrite each other.
    juce::File fileWith (const std::string& bytes) const
    {
        const auto file = folder.getNonexistentChildFile ("document", ".xml", false);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    juce::File get() const { return folder; }

private:
    juce::File folder;
};
} // namespace

TEST (XmlDocumentCheck, AcceptsWellFormedDocuments)
{
    for (const auto& [description, bytes] : acceptedDocuments())
        EXPECT_TRUE (isSafe (bytes)) << description;
}

TEST (XmlDocumentCheck, RefusesDocumentsThatAreMalformedOrRiskyForJuce)
{
    for (const auto& [description, bytes] : refusedDocuments())
        EXPECT_FALSE (isSafe (bytes)) << description;
}

TEST (XmlDocumentCheck, RefusesNoData)
{
    EXPECT_FALSE (isSafeXmlDocument (nullptr, 0));
    // A null pointer paired with a non-zero size must be refused rather than read.
    EXPECT_FALSE (isSafeXmlDocument (nullptr, 4));
}

// Covers every character from U+0001 to U+07FF, plus the edges around the surrogate range, U+FEFF,
// U+FFFD, the noncharacters U+FFFE and U+FFFF, the first supplementary character, a four-byte
// character and U+10FFFF.
TEST (XmlDocumentCheck, ReadsBackWhateverJuceWritesForAnyCharacterInAValue)
{
    std::vector<juce::juce_wchar> characters;
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        characters.push_back (c);
    for (const juce::juce_wchar c :
         {0xD7FF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x1F941, 0x10FFFF})
        characters.push_back (c);

    for (const auto c : characters)
    {
        // The character sits between 'x' and 'y', so it is never at the edge of the value.
        const auto value = juce::String ("x") + juce::String::charToString (c) + "y";
        juce::XmlElement root ("root");
        root.setAttribute ("value", value);
        root.addTextElement (value);
        const auto written = writtenByJuce (root);

        EXPECT_TRUE (isSafe (written)) << "U+" << std::hex << static_cast<uint32_t> (c);
        // Parses the exact written bytes through the text path, which shows that the check and the
        // safe parser agree on JUCE's own output.
        const auto parsed = parseXmlSafely (juce::String::fromUTF8 (written.data(), (int)written.size()));
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getStringAttribute ("value"), value);
    }
}

TEST (XmlDocumentCheck, ParsingTextGivesWhatJuceGivesForAcceptedDocuments)
{
    for (const auto& [description, bytes] : acceptedDocuments())
    {
        SCOPED_TRACE (description);
        const auto text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
        expectSameElement (parseXmlSafely (text).get(), juce::parseXML (text).get());
    }
}

TEST (XmlDocumentCheck, ParsingTextGivesNothingForRefusedDocuments)
{
    for (const auto& [description, bytes] : refusedDocuments())
    {
        // Entries with NUL or invalid UTF-8 are skipped here; the file-parsing test below still
        // covers them.
        if (isValidUtf8WithoutNul (bytes))
        {
            const auto text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
            EXPECT_EQ (parseXmlSafely (text), nullptr) << description;
        }
    }
}

TEST (XmlDocumentCheck, ParsingFilesGivesWhatJuceGivesForAcceptedDocuments)
{
    const TemporaryFolder folder;
    for (const auto& [description, bytes] : acceptedDocuments())
    {
        SCOPED_TRACE (description);
        const auto file = folder.fileWith (bytes);
        // Both parsers read the same file on disk, so the comparison also covers how each one
        // loads and decodes the file.
        expectSameElement (parseXmlFileSafely (file).get(), juce::parseXML (file).get());
    }
}

TEST (XmlDocumentCheck, ParsingFilesGivesNothingForRefusedDocuments)
{
    const TemporaryFolder folder;
    // Every refused document, including those with NUL or invalid UTF-8, reaches the parser as raw
    // bytes through a file.
    for (const auto& [description, bytes] : refusedDocuments())
        EXPECT_EQ (parseXmlFileSafely (folder.fileWith (bytes)), nullptr) << description;
}

TEST (XmlDocumentCheck, ParsingFilesGivesNothingForWhatIsNotAReadableFile)
{
    const TemporaryFolder folder;
    // A directory with an .xml name, so the extension alone cannot make it look like a readable
    // document.
    const auto subfolder = folder.get().getChildFile ("Themes.xml");
    subfolder.createDirectory();

    struct Case
    {
        const char* description;
        juce::File file;
    };
    const std::vector<Case> cases{
        {"a missing file", folder.get().getChildFile ("missing.xml")},
        {"a folder", subfolder},
        {"the default file", juce::File()},
    };

    for (const auto& [description, file] : cases)
        EXPECT_EQ (parseXmlFileSafely (file), nullptr) << description;
}
