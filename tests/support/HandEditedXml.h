#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/XmlDocumentCheck.h"

/** Ways people and other programs change an XML file without changing what it
    holds: each is read by JUCE's parser alone as the original is. They apply
    to a document that starts with an XML declaration and whose root element
    has child elements. */
namespace handEditedXml
{
struct Edit
{
    const char* description;
    std::function<std::string (const std::string&)> apply;
};

inline size_t endOfDeclaration (const std::string& document)
{
    return document.find ("?>") + 2;
}

inline size_t endOfRootStartTag (const std::string& document)
{
    const auto root = document.find ('<', endOfDeclaration (document));
    return document.find ('>', root) + 1;
}

inline std::string insertedAt (std::string document, size_t position, std::string_view text)
{
    return document.insert (position, text);
}

/** The text in UTF-16 with a byte order mark, as Windows PowerShell 5 and
    Notepad's "Unicode" write it (little-endian) or the big-endian form. */
inline std::string asUtf16 (std::string_view utf8, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto put = [&] (char32_t unit)
    {
        const auto high = static_cast<char> (unit >> 8);
        const auto low = static_cast<char> (unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    };

    for (size_t i = 0; i < utf8.size();)
    {
        const auto lead = static_cast<unsigned char> (utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1   ? lead
                     : length == 2 ? lead & 0x1Fu
                     : length == 3 ? lead & 0x0Fu
                                   : lead & 0x07u;
        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char> (utf8[i + k]) & 0x3Fu);
        i += length;

        if (c >= 0x10000)
        {
            put (0xD800 + ((c - 0x10000) >> 10));
            put (0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
        {
            put (c);
        }
    }
    return bytes;
}

inline std::vector<Edit> editsThatKeepTheContent()
{
    return {
        {"blank lines before the declaration", [] (const std::string& d) { return "\r\n\r\n" + d; }},
        {"a comment before the declaration", [] (const std::string& d) { return "<!-- mine -->\n" + d; }},
        {"comments holding \"--\" after the declaration",
         [] (const std::string& d)
         {
             return insertedAt (d, endOfDeclaration (d),
                                "\n<!-- ------------ -->\n<!-- old -- new -->\n<!-- last edit --->");
         }},
        {"a DOCTYPE without declarations",
         [] (const std::string& d) { return insertedAt (d, endOfDeclaration (d), "\n<!DOCTYPE x>"); }},
        {"a DOCTYPE with an empty internal subset",
         [] (const std::string& d) { return insertedAt (d, endOfDeclaration (d), "\n<!DOCTYPE x [ ]>"); }},
        {"a DOCTYPE with declarations and a comment",
         [] (const std::string& d)
         {
             return insertedAt (d, endOfDeclaration (d),
                                "\n<!DOCTYPE x [\n  <!-- it's mine -->\n  <!ELEMENT x ANY>\n"
                                "  <!ATTLIST x name CDATA #IMPLIED>\n  <!ENTITY unused \"u\">\n]>");
         }},
        {"a processing instruction inside the root before an element", [] (const std::string& d)
         { return insertedAt (d, endOfRootStartTag (d), "<?editor caret=\"3\"?>"); }},
        {"a comment holding \"--\" inside the root",
         [] (const std::string& d) { return insertedAt (d, endOfRootStartTag (d), "<!-- -- -->"); }},
        {"a trailing NUL byte", [] (const std::string& d) { return d + std::string (1, '\0'); }},
        {"text after the root element", [] (const std::string& d) { return d + "saved by hand\n"; }},
        {"UTF-16 little-endian with a byte order mark",
         [] (const std::string& d) { return asUtf16 (d, false); }},
        {"UTF-16 big-endian with a byte order mark", [] (const std::string& d) { return asUtf16 (d, true); }},
    };
}

/** The text with its one occurrence of from replaced; a missing one fails the
    test that made the edit. */
inline std::string replacedOnce (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace (at, from.size(), to);
}

inline Edit replacing (const char* description, std::string from, std::string to)
{
    return {description, [from, to] (const std::string& d) { return replacedOnce (d, from, to); }};
}

/** JUCE alone finds an element in the file, and the same one as our reading. */
inline void expectJuceAloneReadsTheSame (const juce::File& file)
{
    const auto juceAlone = juce::parseXML (file);
    ASSERT_NE (juceAlone, nullptr);
    EXPECT_TRUE (juceAlone->isEquivalentTo (parseXmlFileSafely (file).get(), false));
}
} // namespace handEditedXml
