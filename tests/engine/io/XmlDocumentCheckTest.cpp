/*
 * Tests a check that decides whether a byte buffer is an XML document JUCE's parser reads safely
 * and as written. It also tests the text and file parsing functions built on that check. Tables of
 * documents are grouped by how JUCE's own parser treats them: accepted, refused by both, read by
 * locale, misread, or unsafe. Each TEST walks one table and compares isSafeXmlDocument,
 * parseXmlSafely and parseXmlFileSafely with each other and, only where JUCE can read the input
 * safely, with juce::parseXML. File cases are written into a TemporaryFolder that is created for
 * each test and deleted when it goes out of scope.
 */
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "engine/io/XmlDocumentCheck.h"
#include "tests/support/FileSystemTesting.h"
#include "tests/support/HandEditedXml.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using fileSystemTesting::rawText;

namespace
{
// Pairs a label, shown through SCOPED_TRACE or streamed failure messages, with the raw bytes under
// test. The bytes are a std::string because many cases hold NULs or bytes that are not UTF-8.
struct DocumentCase
{
    std::string description;
    std::string bytes;
};

// Turns each pair of hex digits into one byte, so "3c61" gives the two bytes 0x3c and 0x61. The
// loop needs i + 1 < size, so an odd last digit is dropped. std::stoi throws on a pair that is not
// hex.
std::string fromHex (std::string_view hex)
{
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char> (std::stoi (std::string (hex.substr (i, 2)), nullptr, 16));
    return bytes;
}

// Passes an explicit length, so embedded NUL bytes and whatever follows them reach the check.
bool isSafe (std::string_view bytes)
{
    return isSafeXmlDocument (bytes.data(), bytes.size());
}

// Decodes the literal's bytes as UTF-8, so the non-ASCII escapes in the builders below become the
// characters they encode in the juce::String.
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Uses XmlElement's default text format, so these documents are exactly what the application's own
// saving code would produce.
std::string writtenByJuce (const juce::XmlElement& root)
{
    return root.toString().toStdString();
}

// The root name holds '&' and '<', and each of the eight Track names adds a tab, a double quote,
// its index and character 1. JUCE must escape all of these when writing, so reading them back
// exercises references in attribute values. Notes run from 36 to 43.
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

// Plain ASCII only: one child whose colour values come in three different spellings.
std::string themeFile()
{
    juce::XmlElement root ("TamborixTheme");
    auto* colours = root.createNewChildElement ("Colours");
    colours->setAttribute ("background", "ff202020");
    colours->setAttribute ("stepOn", "#FFAA00");
    colours->setAttribute ("text", "white");
    return writtenByJuce (root);
}

// Follows the PROPERTIES/VALUE layout with name and val attributes. The lastFolder value carries
// an apostrophe, double quotes and CR LF, which JUCE writes as references inside an attribute.
std::string propertiesFile()
{
    juce::XmlElement root ("PROPERTIES");
    const std::vector<std::pair<const char*, juce::String>> values{
        {"selectedTheme", "Default.xml"},
        {"defaultMidiMap", utf8 ("White Keys \xf0\x9f\xa5\x81.xml")},
        {"lastFolder", "/home/someone/it's \"here\"\r\nand there"},
    };
    // Structured bindings over the pairs: name is the const char* key and value the juce::String.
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

// Builds depth opening tags followed by depth closing tags, so depth 2 gives "<e><e></e></e>".
// Depth 0 gives an empty string, which is not a document.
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
    // Pads with spaces after the root. A size below 4 would cut the root itself, but only sizes at
    // or just over the limit are used.
    std::string text = "<a/>";
    text.resize (size, ' ');
    return text;
}

/** A root and one child each with a name of its own: that many distinct names. */
std::string documentWithDistinctNames (size_t count)
{
    // Each extra child adds one new name: count 3 gives "<n0><n1/><n2/></n0>", which has three
    // distinct names, and count 1 gives "<n0></n0>".
    std::string text = "<n0>";
    for (size_t i = 1; i < count; ++i)
        text += "<n" + std::to_string (i) + "/>";
    return text + "</n0>";
}

// The UTF-8 byte order mark. Several cases place it in positions where JUCE does or does not skip
// it.
const std::string byteOrderMark = "\xEF\xBB\xBF";

/** Documents JUCE's parser reads safely, to an element holding what they say. */
std::vector<DocumentCase> acceptedDocuments()
{
    // Every entry must pass isSafe and, through the tests below, parse to the element JUCE gives
    // for the same input. The last three entries sit exactly at the nesting, size and
    // distinct-name limits. documentsUnsafeForJuce pairs each of them with one step over.
    return {
        {"a MIDI map as JUCE writes it", midiMapFile()},
        {"a theme as JUCE writes it", themeFile()},
        {"a properties file as JUCE writes it", propertiesFile()},
        {"declaration, blank lines, root", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<root/>"},
        {"the smallest document", "<a/>"},
        {"byte order mark before the root", byteOrderMark + "<root/>"},
        {"byte order mark before the declaration", byteOrderMark + "<?xml version=\"1.0\"?><root/>"},
        {"single quotes and version 1.1 in the declaration", "<?xml version='1.1'?><a/>"},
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
        {"non-ASCII text and values", "<a n=\"\xe6\x97\xa5\">\xf0\x9f\xa5\x81 \xef\xbf\xbd\xe3\x80\x80</a>"},
        {"name characters other than letters", "<_x:y-1.z a:b_c-d.e1=\"1\"/>"},
        {"single-quoted attributes with the other quote inside", "<a b='say \"hi\"' c=\"it's\"/>"},
        {"whitespace inside tags", "<a\n\tb = \"1\"\r\n  c\t=\t'2'  ></a  >"},
        {"whitespace around the root", "\n \t<a/>\r\n "},
        {"DEL and tab raw in text", "<a>\x7f\t</a>"},
        // Hand-edited files and other programs' output: JUCE reads all of these.
        {"an attribute given twice", "<a b=\"1\" b=\"2\"/>"},
        {"an attribute given twice, apart", "<a b=\"1\" c=\"2\" b=\"3\"></a>"},
        {"a decorative comment", "<!-- ------------ --><a/>"},
        {"'--' inside a comment", "<!-- old -- new --><a/>"},
        {"a comment ending in '--->'", "<a><!-- x ---></a>"},
        {"a blank line before the declaration", "\r\n\r\n<?xml version=\"1.0\"?>\r\n<a/>"},
        {"a comment before the declaration", "<!-- mine --><?xml version=\"1.0\"?><a/>"},
        {"a DOCTYPE", "<!DOCTYPE a><a/>"},
        {"a DOCTYPE with an empty internal subset", "<?xml version=\"1.0\"?>\n<!DOCTYPE a [ ]>\n<a/>"},
        {"a DOCTYPE with public and system identifiers",
         "<!-- c --><!DOCTYPE a PUBLIC \"-//X//DTD A//EN\" 'a.dtd'><a/>"},
        {"a DOCTYPE declaring elements and attributes",
         "<!DOCTYPE m [ <!ELEMENT m ANY> <!ATTLIST m name CDATA #IMPLIED> ]><m name=\"x\"/>"},
        {"a DOCTYPE declaring an entity it never uses", "<!DOCTYPE a [<!ENTITY e \"x\">]><a/>"},
        {"a DOCTYPE with a comment holding an apostrophe",
         "<!DOCTYPE a [ <!-- it's mine --> <!ELEMENT a EMPTY> ]><a/>"},
        {"a trailing NUL byte", std::string ("<a/>\0", 5)},
        {"anything after a NUL byte", std::string ("<a/>\0\xff<b>&", 9)},
        {"bytes that are not UTF-8 after the root", "<a/>\n\xff\xc0\x80\xe2\x82"},
        {"text after the root", "<a/>\nsaved by hand\n"},
        {"a second root", "<a/><b/>"},
        {"a reference after the root", "<a/>&amp;"},
        {"an end tag too many", "<a></a></a>"},
        {"an unterminated comment after the root", "<a/><!-- x"},
        {"a raw '<' in attributes", "<a b=\"<\" c='<b/>'/>"},
        {"a hex reference with a capital X", "<a b=\"Caf&#XE9;\">&#X41;</a>"},
        {"a processing instruction inside the root", "<a><?x y?></a>"},
        {"processing instructions inside the root before markup",
         "<a><?x?><b/><?y?>\n <!-- c --> <?z?><c/>t<?w?></a>"},
        {"declarations JUCE skips as processing instructions",
         "<?xml?><?XML version='one'?><?xml version=\"1.0\"?><?\?><a/>"},
        {"predefined entities in any letter case", "<a b=\"&AMP;&Lt;\">&QUOT;&gT;</a>"},
        {"no space between attributes", "<a b=\"1\"c=\"2\"/>"},
        {"end tags read by position, whatever their name", "<a><b></a></b>"},
        {"end tags with a wrong name, space or attributes", "<a><b></c><d></ d></a b=\"1\">"},
        {"space after '<'", "< a/>"},
        {"names starting with a digit, '-' or '.'", "<1a -b=\"1\" .c=\"2\"/>"},
        {"']]>' in text", "<a>x]]>y</a>"},
        {"raw control characters and non-characters", "<a b=\"\x01\x0b\">\x01\xef\xbf\xbe\xef\xbf\xbf</a>"},
        {"comments and processing instructions inside a tag", "<a <!-- c --> b=\"1\" <?p?>/>"},
        {"nesting at the limit", nested (maxSafeXmlNestingDepth)},
        {"exactly the size limit", documentOfSize (maxSafeXmlDocumentSize)},
        {"distinct names at the limit", documentWithDistinctNames (maxSafeXmlDistinctNames)},
    };
}

/** Documents JUCE's parser reads to nothing: refused alike. */
std::vector<DocumentCase> documentsJuceRefusesToo()
{
    // The tests assert that isSafe, parseXmlFileSafely and juce::parseXML all refuse these, so
    // JUCE is called on them directly.
    return {
        {"empty input", ""},
        {"whitespace only", " \r\n\t"},
        {"a comment only", "<!-- x -->"},
        {"a byte order mark only", byteOrderMark},
        {"two byte order marks", byteOrderMark + byteOrderMark + "<a/>"},
        {"a byte order mark after space", " " + byteOrderMark + "<a/>"},
        {"text before the root", "x<a/>"},
        {"CDATA before the root", "<![CDATA[x]]><a/>"},
        {"a DOCTYPE in small letters", "<!doctype a><a/>"},
        {"an unterminated DOCTYPE", "<!DOCTYPE a"},
        {"a DOCTYPE ending inside quotes", "<!DOCTYPE a SYSTEM \"x>y\"><a/>"},
        {"another '<!' declaration inside the root", "<a><!ELEMENT a ANY></a>"},
        {"an unclosed root", "<a>"},
        {"an unclosed child", "<a><b></a>"},
        {"only an end tag", "</a>"},
        {"an unterminated comment inside the root", "<a><!-- x</a>"},
        {"a comment of '<!--->'", "<a><!---></a>"},
        {"an unterminated CDATA section", "<a><![CDATA[x</a>"},
        {"an unterminated processing instruction before the root", "<?x <a/>"},
        {"an attribute without value", "<a b/>"},
        {"an attribute without name", "<a =\"1\"/>"},
        {"an unterminated attribute value", "<a b=\"1/>"},
        {"mismatched attribute quotes", "<a b=\"1'/>"},
        {"two '<'", "<<a/>"},
        {"a hex reference without semicolon", "<a>&#x41</a>"},
    };
}

/** Documents JUCE's parser reads one way or another by the process's locale
    (which JUCE itself sets to the user's when asked for the user's language):
    it takes non-ASCII letters into names and non-ASCII spaces for space only
    under a locale that has them. Refused whatever the locale; not given to
    JUCE, as under one of them some would make it hang. */
std::vector<DocumentCase> documentsJuceReadsByLocale()
{
    // Only the check and the safe parsing functions are exercised on these; juce::parseXML is
    // never called for them.
    return {
        {"a name with a non-ASCII letter", "<caf\xc3\xa9/>"},
        {"an attribute name with a non-ASCII letter", "<a n\xc3\xa4me=\"1\"/>"},
        {"a non-ASCII space before the root", "\xe3\x80\x80<a/>"},
        {"a non-ASCII space between attributes", "<a b=\"1\"\xe3\x80\x80"
                                                 "c=\"2\"/>"},
        // In the C locale JUCE ends the name before the letter, fails, and
        // goes on reading the rest of the tag as text: a processing
        // instruction then text.
        {"a name with a non-ASCII letter and a value that looks like markup",
         "<r><a\xc3\xa9 b=\"<?p?>x\"/></r>"},
    };
}

/** Documents JUCE's parser reads to an element, but not to what they say: it
    expands or invents entities, decodes references wrongly, or takes a
    truncated or damaged element for a whole one. Safe to give to JUCE. */
std::vector<DocumentCase> documentsJuceMisreads()
{
    // Each entry is refused by the check, while juce::parseXML still returns an element. That
    // contrast is what RefusesWhatJuceWouldReadAsSomethingElse asserts.
    return {
        {"an undeclared entity in an attribute (read as its name)", "<a b=\"&foo;\"/>"},
        {"an undeclared entity in text", "<a>&nbsp;</a>"},
        {"a bare '&' with a ';' later (all between read as an entity name)", "<a>fish & chips;</a>"},
        {"a bare '&' at the end of a value", "<a b=\"x &\"/>"},
        {"an entity a DOCTYPE declares", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
        {"a DOCTYPE whose comment holds '>' (JUCE ends it early)", "<!DOCTYPE a [<!-- > --> <b/> ]><a/>"},
        {"a DOCTYPE whose declaration quotes '>' (JUCE ends it early)",
         "<!DOCTYPE a [<!ATTLIST a b CDATA \"x>y\"> <b/> ]><a/>"},
        {"a decimal reference with a letter", "<a>&#12a;</a>"},
        {"a reference to U+0000", "<a>&#0;</a>"},
        {"a hex reference without digits", "<a>&#x;</a>"},
        {"a reference without digits", "<a>&#;</a>"},
        {"a reference to a surrogate", "<a>&#xD800;</a>"},
        {"a reference above U+10FFFF", "<a>&#x110000;</a>"},
        {"a decimal reference above U+10FFFF", "<a>&#1114112;</a>"},
        {"a hex reference with 9 digits", "<a>&#x000000041;</a>"},
        {"a decimal reference with 13 digits", "<a>&#0000000000065;</a>"},
        {"an unquoted attribute value (the element ends there)", "<a b=1><c/></a>"},
        {"a root start tag cut short", "<a b=\"1\" "},
        {"an end tag cut short", "<a><b></b"},
        {"an end tag that swallows an element", "<a></a<b/>"},
        {"a tag name inside an unterminated comment", "<<!--b"},
    };
}

/** Documents JUCE's parser loops forever on, reads past the end of, recurses
    too deep into or takes unbounded time over: never given to JUCE. */
std::vector<DocumentCase> documentsUnsafeForJuce()
{
    // Repeats the 5-byte piece "x&#1;" until the size reaches the limit minus 10, then closes the
    // tag. The result ends at most 3 bytes under maxSafeXmlDocumentSize, so its refusal cannot
    // come from the size limit and must come from the number of pieces.
    std::string manyPieces = "<a b=\"";
    while (manyPieces.size() < maxSafeXmlDocumentSize - 10)
        manyPieces += "x&#1;";
    manyPieces += "\"/>";

    // None of these reach juce::parseXML. The self-closing case inserts "<e/>" at
    // maxSafeXmlNestingDepth * 3, which is just after the last 3-byte opening tag, so that element
    // sits one level deeper than the limit.
    return {
        {"a processing instruction and text inside the root (hangs JUCE)",
         fromHex ("3c3f3f3e3c7020653d22223e3c3f3f3e37")},
        {"a processing instruction followed by text", "<a><?x?>7</a>"},
        {"a processing instruction, space and a comment, then text", "<a> <?x?> <!-- c --> t</a>"},
        {"a processing instruction followed by a reference", "<a><?x?>&amp;</a>"},
        {"a processing instruction followed by a non-ASCII space", "<a><?x?>\xe3\x80\x80<b/></a>"},
        {"a processing instruction after a child, then text", "<a><b/><?x?>t</a>"},
        {"a lone 0xFF byte in text (JUCE reads past the end)", fromHex ("3c613eff")},
        {"a bare '&' and an empty hex reference (JUCE reads past the end)",
         fromHex ("3c613e263c723e2623783b")},
        {"a hex reference running into the end", "<a>&#x"},
        {"a hex reference beyond what JUCE's characters hold", "<a>&#xFFFFFFFF;</a>"},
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
        {"a lead byte without continuation in a name", "<a\xC3/>"},
        {"nesting beyond the limit", nested (maxSafeXmlNestingDepth + 1)},
        {"a self-closing element beyond the limit",
         nested (maxSafeXmlNestingDepth).insert (maxSafeXmlNestingDepth * 3, "<e/>")},
        {"one byte over the size limit", documentOfSize (maxSafeXmlDocumentSize + 1)},
        {"one distinct name over the limit", documentWithDistinctNames (maxSafeXmlDistinctNames + 1)},
        {"a megabyte value of text and references", manyPieces},
    };
}

// parseXmlSafely takes text rather than bytes, so the unsafe-document test gives text parsing only
// those cases that pass this test: no NUL and valid UTF-8 over the whole length.
bool isValidUtf8WithoutNul (const std::string& bytes)
{
    return bytes.find ('\0') == std::string::npos &&
           juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size()));
}

// The ASSERTs return from this helper only, so a failing case does not stop the caller's loop. A
// null expected value means JUCE itself read nothing. Passing false to isEquivalentTo makes
// attribute order count, and on a mismatch both elements are printed as JUCE writes them.
void expectSameElement (const juce::XmlElement* actual, const juce::XmlElement* expected)
{
    ASSERT_NE (expected, nullptr);
    ASSERT_NE (actual, nullptr);
    EXPECT_TRUE (actual->isEquivalentTo (expected, false))
        << actual->toString().toStdString() << "\nJUCE: " << expected->toString().toStdString();
}

// Owns a freshly named folder under the system temp directory. Its destructor deletes the folder
// and everything fileWith wrote into it, so each test cleans up after itself.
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

    // Each call picks a new unused name, so files from earlier cases in the same test remain until
    // the folder is deleted. The bytes are written exactly, BOM and NULs included.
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

// The check alone must accept every document in the accepted table.
TEST (XmlDocumentCheck, AcceptsWhatJuceReadsAsWritten)
{
    for (const auto& [description, bytes] : acceptedDocuments())
        EXPECT_TRUE (isSafe (bytes)) << description;
}

TEST (XmlDocumentCheck, ParsingTextGivesWhatJuceGivesForAcceptedDocuments)
{
    for (const auto& [description, bytes] : acceptedDocuments())
    {
        // A string holds no byte order mark for JUCE to skip, and ends at a NUL.
        if (bytes.starts_with (byteOrderMark))
            continue;
        SCOPED_TRACE (description);
        const auto text = rawText (bytes);
        // JUCE's result is the reference here. If JUCE returned null for an accepted document, the
        // helper's ASSERT would fail that case.
        expectSameElement (parseXmlSafely (text).get(), juce::parseXML (text).get());
    }
}

// Unlike the text test, this one keeps the byte order mark cases, since JUCE's file reading can
// see and skip the mark.
TEST (XmlDocumentCheck, ParsingFilesGivesWhatJuceGivesForAcceptedDocuments)
{
    const TemporaryFolder folder;
    for (const auto& [description, bytes] : acceptedDocuments())
    {
        SCOPED_TRACE (description);
        const auto file = folder.fileWith (bytes);
        // Both parsers read the same file on disk, so any decoding JUCE applies when reading a
        // file applies to both.
        expectSameElement (parseXmlFileSafely (file).get(), juce::parseXML (file).get());
    }
}

// The later note="40" must not replace the first value, matching the "attribute given twice" cases
// in the accepted table.
TEST (XmlDocumentCheck, TheFirstOfARepeatedAttributeCounts)
{
    const auto element = parseXmlSafely (R"(<Track index="0" note="36" name="Kick" note="40"/>)");

    ASSERT_NE (element, nullptr);
    EXPECT_EQ (element->getIntAttribute ("note"), 36);
    EXPECT_EQ (element->getStringAttribute ("name"), "Kick");
}

TEST (XmlDocumentCheck, RefusesWhatJuceReadsToNothingToo)
{
    const TemporaryFolder folder;
    for (const auto& [description, bytes] : documentsJuceRefusesToo())
    {
        SCOPED_TRACE (description);
        const auto file = folder.fileWith (bytes);
        EXPECT_FALSE (isSafe (bytes));
        EXPECT_EQ (parseXmlFileSafely (file), nullptr);
        // These inputs are safe for JUCE, so calling it directly confirms that JUCE reads them to
        // nothing as well.
        EXPECT_EQ (juce::parseXML (file), nullptr);
    }
}

TEST (XmlDocumentCheck, RefusesWhatJuceWouldReadAsSomethingElse)
{
    const TemporaryFolder folder;
    for (const auto& [description, bytes] : documentsJuceMisreads())
    {
        SCOPED_TRACE (description);
        const auto file = folder.fileWith (bytes);
        EXPECT_FALSE (isSafe (bytes));
        EXPECT_EQ (parseXmlFileSafely (file), nullptr);
        EXPECT_EQ (parseXmlSafely (rawText (bytes)), nullptr);
        // The streamed message explains the expectation: refusal here is about a wrong reading,
        // not about JUCE failing.
        EXPECT_NE (juce::parseXML (file), nullptr) << "JUCE finds an element, but not the one written";
    }
}

TEST (XmlDocumentCheck, RefusesNonAsciiWhereJucesReadingDependsOnTheLocale)
{
    const TemporaryFolder folder;
    for (const auto& [description, bytes] : documentsJuceReadsByLocale())
    {
        SCOPED_TRACE (description);
        // The check and both safe parsing functions refuse these. No JUCE comparison is made.
        EXPECT_FALSE (isSafe (bytes));
        EXPECT_EQ (parseXmlFileSafely (folder.fileWith (bytes)), nullptr);
        EXPECT_EQ (parseXmlSafely (rawText (bytes)), nullptr);
    }
}

TEST (XmlDocumentCheck, RefusesWhatJuceCannotReadSafely)
{
    const TemporaryFolder folder;
    for (const auto& [description, bytes] : documentsUnsafeForJuce())
    {
        SCOPED_TRACE (description);
        EXPECT_FALSE (isSafe (bytes));
        EXPECT_EQ (parseXmlFileSafely (folder.fileWith (bytes)), nullptr);
        // Bytes with a NUL or invalid UTF-8 cannot be passed as text unchanged, so those cases are
        // checked through the file path only.
        if (isValidUtf8WithoutNul (bytes))
        {
            EXPECT_EQ (parseXmlSafely (rawText (bytes)), nullptr);
        }
    }
}

TEST (XmlDocumentCheck, RefusesNoData)
{
    // A null pointer must be refused whatever length comes with it. The second call shows the
    // length is not used to read through null.
    EXPECT_FALSE (isSafeXmlDocument (nullptr, 0));
    EXPECT_FALSE (isSafeXmlDocument (nullptr, 4));
}

// Each UTF-8 document is re-encoded as UTF-16 in both byte orders. The result must match JUCE's
// reading and also the safe reading of the original UTF-8 file.
TEST (XmlDocumentCheck, ReadsUtf16FilesAsJuceDoes)
{
    const std::vector<DocumentCase> documents{
        {"a MIDI map as JUCE writes it", midiMapFile()},
        {"a properties file as JUCE writes it", propertiesFile()},
        {"non-ASCII text and CRLF line ends",
         "<?xml version=\"1.0\"?>\r\n<a b=\"Caf\xc3\xa9\">\xe6\x97\xa5\xe6\x9c\xac\r\n</a>\r\n"},
    };
    const TemporaryFolder folder;

    for (const auto& [description, utf8Bytes] : documents)
    {
        for (const auto bigEndian : {false, true})
        {
            SCOPED_TRACE (description + (bigEndian ? " (big-endian)" : " (little-endian)"));
            const auto bytes = handEditedXml::asUtf16 (utf8Bytes, bigEndian);
            const auto file = folder.fileWith (bytes);

            EXPECT_TRUE (isSafe (bytes));
            expectSameElement (parseXmlFileSafely (file).get(), juce::parseXML (file).get());
            expectSameElement (parseXmlFileSafely (file).get(),
                               parseXmlFileSafely (folder.fileWith (utf8Bytes)).get());
        }
    }
}

TEST (XmlDocumentCheck, ReadsTheEndOfUtf16FilesAsJuceDoes)
{
    // A little-endian UTF-16 root. The cases below add bytes after it, or split its last
    // character, to test how the end of the data is read.
    const auto document = handEditedXml::asUtf16 ("<a b=\"1\"/>", false);
    const std::vector<DocumentCase> cases{
        // JUCE counts a last odd byte as a character of its own.
        {"an odd byte after the root", document + "\n"},
        {"an odd byte inside the root", handEditedXml::asUtf16 ("<a b=\"1\"/", false) + ">"},
        // JUCE's text ends at a NUL character, whatever follows.
        {"a NUL character, then a lone surrogate", document + std::string ("\0\0\x00\xD8", 4)},
    };
    const TemporaryFolder folder;

    for (const auto& [description, bytes] : cases)
    {
        SCOPED_TRACE (description);
        const auto file = folder.fileWith (bytes);
        EXPECT_TRUE (isSafe (bytes));
        expectSameElement (parseXmlFileSafely (file).get(), juce::parseXML (file).get());
    }
}

// The four UTF-8 bytes encode a character beyond the Basic Multilingual Plane, so UTF-16 must
// store it as a surrogate pair. The parsed value must equal that single character, in both byte
// orders.
TEST (XmlDocumentCheck, ReadsAUtf16SurrogatePairAsTheCharacterItEncodes)
{
    // JUCE would take each half for a character of its own, giving text that
    // is not UTF-8 and that its own writer cannot write back.
    const TemporaryFolder folder;
    const std::string drum = "\xf0\x9f\xa5\x81";
    for (const auto bigEndian : {false, true})
    {
        const auto file = folder.fileWith (handEditedXml::asUtf16 ("<a b=\"" + drum + "\"/>", bigEndian));

        const auto element = parseXmlFileSafely (file);

        ASSERT_NE (element, nullptr);
        EXPECT_EQ (element->getStringAttribute ("b"), rawText (drum));
    }
}

TEST (XmlDocumentCheck, RefusesUtf16WithALoneSurrogate)
{
    const auto prefix = handEditedXml::asUtf16 ("<a b=\"", false);
    const auto suffix = handEditedXml::asUtf16 ("\"/>", false).substr (2);
    // Each case leaves one surrogate code unit without a partner: before an ordinary character, as
    // a lone low unit, or as the last two bytes of the data. Each must be refused.
    const std::vector<DocumentCase> cases{
        {"a high surrogate before an ordinary character", prefix + std::string ("\x3D\xD8x\0", 4) + suffix},
        {"a low surrogate alone", prefix + std::string ("\x01\xDC", 2) + suffix},
        {"a high surrogate at the end", handEditedXml::asUtf16 ("<a/>", false) + std::string ("\x3D\xD8", 2)},
    };
    const TemporaryFolder folder;

    for (const auto& [description, bytes] : cases)
    {
        SCOPED_TRACE (description);
        EXPECT_FALSE (isSafe (bytes));
        EXPECT_EQ (parseXmlFileSafely (folder.fileWith (bytes)), nullptr);
    }
}

TEST (XmlDocumentCheck, ManyElementsAndAttributesOfFewNamesAreAccepted)
{
    // Only new names cost JUCE more than their reading.
    std::string document = "<a>";
    // Uses 4 * maxSafeXmlDistinctNames elements but only the four names a, b, c and d. This shows
    // the name limit counts distinct names, not occurrences.
    for (size_t i = 0; i < 4 * maxSafeXmlDistinctNames; ++i)
        document += "<b c=\"1\" d=\"2\"/>";
    document += "</a>";

    EXPECT_TRUE (isSafe (document));
}

TEST (XmlDocumentCheck, ReadsBackWhateverJuceWritesForALongValue)
{
    // JUCE writes every non-ASCII character as a reference, so a long value
    // of them is many pieces.
    juce::String value;
    // Builds 20000 characters that cycle through 64 consecutive code points starting at 0x65E5. An
    // '&' follows indices 0, 7, 14 and so on, which adds 2858 ampersands. The text element is
    // written too, but only the attribute is compared.
    for (int i = 0; i < 20000; ++i)
        value << juce::String::charToString (static_cast<juce::juce_wchar> (0x65E5 + i % 64))
              << (i % 7 == 0 ? "&" : "");
    juce::XmlElement root ("TamborixMidiMap");
    root.setAttribute ("name", value);
    root.addTextElement (value);

    const auto parsed = parseXmlSafely (root.toString());

    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getStringAttribute ("name"), value);
}

TEST (XmlDocumentCheck, ReadsBackWhateverJuceWritesForAnyCharacterInAValue)
{
    std::vector<juce::juce_wchar> characters;
    // Covers every code point from 1 up to 0x7FF, then selected edges of the legal ranges, byte
    // order mark and non-characters, and the highest code point.
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        characters.push_back (c);
    for (const juce::juce_wchar c :
         {0xD7FF, 0xE000, 0xFEFF, 0xFFFD, 0xFFFE, 0xFFFF, 0x10000, 0x1F941, 0x10FFFF})
        characters.push_back (c);

    for (const auto c : characters)
    {
        // The 'x' and 'y' keep the character away from both ends of the value, so trimming or
        // boundary handling cannot hide a difference.
        const auto value = juce::String ("x") + juce::String::charToString (c) + "y";
        juce::XmlElement root ("root");
        root.setAttribute ("value", value);
        root.addTextElement (value);
        const auto written = writtenByJuce (root);

        // On failure, the code point is printed in hex so the failing character can be identified.
        EXPECT_TRUE (isSafe (written)) << "U+" << std::hex << static_cast<uint32_t> (c);
        const auto parsed = parseXmlSafely (rawText (written));
        ASSERT_NE (parsed, nullptr);
        EXPECT_EQ (parsed->getStringAttribute ("value"), value);
    }
}

TEST (XmlDocumentCheck, ParsingFilesGivesNothingForWhatIsNotAReadableFile)
{
    const TemporaryFolder folder;
    // Named like an XML file but created as a directory, so a name ending in .xml is not enough to
    // be read.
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
