#include "engine/XmlDocumentCheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace
{
constexpr std::string_view utf8ByteOrderMark{"\xEF\xBB\xBF"};

constexpr bool isXmlChar (char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

/** What a character reference may stand for. Control characters are allowed
    here although they are not XML characters: JUCE's writer escapes them as
    "&#1;" and the like, and a file we wrote ourselves must read back. */
constexpr bool isReferableCodePoint (uint64_t c)
{
    return (c >= 1 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0x10FFFF);
}

struct DecodedChar
{
    char32_t value = 0;
    size_t length = 0;
};

/** The character at the front of a non-empty text, or nothing when its UTF-8
    is truncated, overlong or has a bad lead or continuation byte. Surrogates
    and values above U+10FFFF decode here and are refused as non-characters. */
std::optional<DecodedChar> decodeUtf8 (std::string_view text)
{
    const auto lead = static_cast<unsigned char> (text.front());
    if (lead < 0x80)
        return DecodedChar{lead, 1};

    size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;

    if ((lead & 0xE0) == 0xC0)
    {
        length = 2;
        value = lead & 0x1Fu;
        smallest = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        length = 3;
        value = lead & 0x0Fu;
        smallest = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        length = 4;
        value = lead & 0x07u;
        smallest = 0x10000;
    }
    else
    {
        return std::nullopt;
    }

    if (text.size() < length)
        return std::nullopt;

    for (size_t i = 1; i < length; ++i)
    {
        const auto next = static_cast<unsigned char> (text[i]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        value = (value << 6) | (next & 0x3Fu);
    }

    if (value < smallest)
        return std::nullopt;

    return DecodedChar{value, length};
}

/** JUCE decodes UTF-8 without looking at where the text ends, so one bad
    sequence is enough to make it read past the buffer. */
bool isXmlCharsInStrictUtf8 (std::string_view text)
{
    while (!text.empty())
    {
        const auto decoded = decodeUtf8 (text);
        if (!decoded || !isXmlChar (decoded->value))
            return false;
        text.remove_prefix (decoded->length);
    }
    return true;
}

constexpr bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr bool isAsciiLetter (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isAsciiDigit (char c)
{
    return c >= '0' && c <= '9';
}

/** Every byte of a non-ASCII character counts: the UTF-8 is checked before the
    markup, so such bytes always come as whole characters. Which of those JUCE
    takes into a name follows its letter and space tests, and so the C locale.
    Where it ends a name early it either refuses the document or reads the
    rest as space or another name, never past what was checked here. */
constexpr bool isNameStartByte (char c)
{
    return isAsciiLetter (c) || c == '_' || c == ':' || static_cast<unsigned char> (c) >= 0x80;
}

constexpr bool isNameByte (char c)
{
    return isNameStartByte (c) || isAsciiDigit (c) || c == '-' || c == '.';
}

std::optional<unsigned> digitValue (char c, unsigned base)
{
    if (isAsciiDigit (c))
        return static_cast<unsigned> (c - '0');
    if (base == 16 && c >= 'a' && c <= 'f')
        return static_cast<unsigned> (c - 'a' + 10);
    if (base == 16 && c >= 'A' && c <= 'F')
        return static_cast<unsigned> (c - 'A' + 10);
    return std::nullopt;
}

bool equalsIgnoringAsciiCase (std::string_view a, std::string_view b)
{
    const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c; };
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [&] (char x, char y) { return lower (x) == lower (y); });
}

bool isVersionNumber (std::string_view value)
{
    return !value.empty() &&
           std::all_of (value.begin(), value.end(), [] (char c) { return isAsciiDigit (c) || c == '.'; });
}

constexpr bool isEncodingNameChar (char c)
{
    return isAsciiLetter (c) || isAsciiDigit (c) || c == '.' || c == '_' || c == '-';
}

bool isEncodingName (std::string_view value)
{
    return !value.empty() && isAsciiLetter (value.front()) &&
           std::all_of (value.begin(), value.end(), isEncodingNameChar);
}

bool isYesOrNo (std::string_view value)
{
    return value == "yes" || value == "no";
}

/** A one-pass, non-recursive walk over the document's markup. It accepts a
    subset of XML 1.0 that JUCE's parser is known to handle; whatever else
    XML allows but none of our files needs is refused. */
class DocumentScanner
{
public:
    explicit DocumentScanner (std::string_view documentText) : text (documentText) {}

    bool document()
    {
        if (startsWithXmlDeclaration() && !xmlDeclaration())
            return false;

        return misc() && rootElement() && misc() && atEnd();
    }

private:
    std::string_view text;
    size_t pos = 0;
    std::vector<std::string_view> openElements;
    std::vector<std::string_view> attributeNames;

    bool atEnd() const { return pos == text.size(); }

    // NUL never gets this far, so it can stand for the end of the text.
    char peek (size_t offset = 0) const { return pos + offset < text.size() ? text[pos + offset] : '\0'; }

    bool lookingAt (std::string_view prefix) const { return text.substr (pos).starts_with (prefix); }

    bool consume (std::string_view prefix)
    {
        if (!lookingAt (prefix))
            return false;
        pos += prefix.size();
        return true;
    }

    bool skipSpace()
    {
        const auto start = pos;
        while (isSpace (peek()))
            ++pos;
        return pos != start;
    }

    bool skipPastNext (std::string_view terminator)
    {
        const auto found = text.find (terminator, pos);
        if (found == std::string_view::npos)
            return false;
        pos = found + terminator.size();
        return true;
    }

    std::string_view name()
    {
        const auto start = pos;
        if (!isNameStartByte (peek()))
            return {};
        while (isNameByte (peek()))
            ++pos;
        return text.substr (start, pos - start);
    }

    bool eq()
    {
        skipSpace();
        if (!consume ("="))
            return false;
        skipSpace();
        return true;
    }

    bool startsWithXmlDeclaration() const { return lookingAt ("<?xml") && isSpace (peek (5)); }

    template <typename Predicate>
    bool quotedDeclarationValue (Predicate isValid)
    {
        const auto quote = peek();
        if (quote != '"' && quote != '\'')
            return false;

        const auto end = text.find (quote, pos + 1);
        if (end == std::string_view::npos || !isValid (text.substr (pos + 1, end - pos - 1)))
            return false;

        pos = end + 1;
        return true;
    }

    bool xmlDeclaration()
    {
        pos += std::string_view{"<?xml"}.size();

        if (!skipSpace() || !consume ("version") || !eq() || !quotedDeclarationValue (isVersionNumber))
            return false;

        auto spaced = skipSpace();
        if (spaced && consume ("encoding"))
        {
            if (!eq() || !quotedDeclarationValue (isEncodingName))
                return false;
            spaced = skipSpace();
        }

        if (spaced && consume ("standalone"))
        {
            if (!eq() || !quotedDeclarationValue (isYesOrNo))
                return false;
            skipSpace();
        }

        return consume ("?>");
    }

    /** Space, comments and processing instructions before or after the root.
        A DOCTYPE is refused, although XML allows one: its entity declarations
        are what JUCE expands without limit, and none of our files has one. */
    bool misc()
    {
        for (;;)
        {
            skipSpace();

            if (lookingAt ("<!--"))
            {
                if (!comment())
                    return false;
            }
            else if (lookingAt ("<?"))
            {
                if (!processingInstruction())
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    /** The first "--" must be the end, so "--" inside and "--->" are refused. */
    bool comment()
    {
        pos += std::string_view{"<!--"}.size();

        const auto dashes = text.find ("--", pos);
        if (dashes == std::string_view::npos || dashes + 2 >= text.size() || text[dashes + 2] != '>')
            return false;

        pos = dashes + 3;
        return true;
    }

    bool processingInstruction()
    {
        pos += std::string_view{"<?"}.size();

        const auto target = name();
        if (target.empty() || equalsIgnoringAsciiCase (target, "xml"))
            return false;

        if (consume ("?>"))
            return true;

        return skipSpace() && skipPastNext ("?>");
    }

    /** Walks the elements with a stack of open names instead of recursion, so
        nesting costs no stack here whatever the input. */
    bool rootElement()
    {
        if (!startTag())
            return false;

        while (!openElements.empty())
            if (!contentItem())
                return false;

        return true;
    }

    /** JUCE's parser hangs on a processing instruction inside an element when
        text follows it, so inside the root none is allowed at all; nor is a
        DOCTYPE or any other "<!" that is not a comment or CDATA. */
    bool contentItem()
    {
        if (atEnd())
            return false;
        if (lookingAt ("</"))
            return endTag();
        if (lookingAt ("<!--"))
            return comment();
        if (lookingAt ("<![CDATA["))
            return cdataSection();
        if (lookingAt ("<!") || lookingAt ("<?"))
            return false;
        if (peek() == '<')
            return startTag();
        if (peek() == '&')
            return reference();
        return characterData();
    }

    bool startTag()
    {
        if (openElements.size() >= maxSafeXmlNestingDepth || !consume ("<"))
            return false;

        const auto tagName = name();
        if (tagName.empty())
            return false;

        attributeNames.clear();

        for (;;)
        {
            const auto spaced = skipSpace();

            if (consume ("/>"))
                return hasUniqueAttributeNames();

            if (consume (">"))
            {
                openElements.push_back (tagName);
                return hasUniqueAttributeNames();
            }

            if (!spaced || !attribute())
                return false;
        }
    }

    bool attribute()
    {
        const auto attributeName = name();
        if (attributeName.empty() || !eq())
            return false;

        attributeNames.push_back (attributeName);
        return attributeValue();
    }

    /** Sorting keeps an element with thousands of attributes from costing
        a comparison of every pair. */
    bool hasUniqueAttributeNames()
    {
        std::sort (attributeNames.begin(), attributeNames.end());
        return std::adjacent_find (attributeNames.begin(), attributeNames.end()) == attributeNames.end();
    }

    bool attributeValue()
    {
        const auto quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++pos;

        for (;;)
        {
            const auto c = peek();

            if (atEnd() || c == '<')
                return false;

            if (c == quote)
            {
                ++pos;
                return true;
            }

            if (c == '&')
            {
                if (!reference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }
    }

    bool endTag()
    {
        pos += std::string_view{"</"}.size();

        if (name() != openElements.back())
            return false;

        skipSpace();
        if (!consume (">"))
            return false;

        openElements.pop_back();
        return true;
    }

    bool cdataSection()
    {
        pos += std::string_view{"<![CDATA["}.size();
        return skipPastNext ("]]>");
    }

    bool characterData()
    {
        while (!atEnd() && peek() != '<' && peek() != '&')
        {
            if (peek() == ']' && lookingAt ("]]>"))
                return false;
            ++pos;
        }
        return true;
    }

    /** Only the five predefined entities, spelt exactly: JUCE would take any
        other "&name;" as an external entity, and ignores letter case. */
    bool reference()
    {
        ++pos;

        constexpr std::array<std::string_view, 5> predefined{"lt;", "gt;", "amp;", "apos;", "quot;"};
        for (const auto entity : predefined)
            if (consume (entity))
                return true;

        if (consume ("#x"))
            return characterReference (16, 8);
        if (consume ("#"))
            return characterReference (10, 12);
        return false;
    }

    /** The digit limits are JUCE's own: beyond them it stops with an error
        and steps past a character it never looked at. */
    bool characterReference (unsigned base, size_t maxDigits)
    {
        uint64_t value = 0;
        size_t numDigits = 0;

        while (const auto digit = digitValue (peek(), base))
        {
            if (++numDigits > maxDigits)
                return false;
            value = value * base + *digit;
            ++pos;
        }

        return numDigits > 0 && consume (";") && isReferableCodePoint (value);
    }
};

std::string_view withoutByteOrderMark (std::string_view bytes)
{
    if (bytes.starts_with (utf8ByteOrderMark))
        bytes.remove_prefix (utf8ByteOrderMark.size());
    return bytes;
}

/** Reading a FIFO would wait for a writer forever, and a device like
    /dev/zero has no end; only plain files are ever ours. */
bool isRegularFile (const juce::File& file)
{
    std::error_code error;
    return std::filesystem::is_regular_file (file.getFullPathName().toStdString(), error);
}
} // namespace

bool isSafeXmlDocument (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes > maxSafeXmlDocumentSize)
        return false;

    const auto text = withoutByteOrderMark ({static_cast<const char*> (data), sizeInBytes});
    return isXmlCharsInStrictUtf8 (text) && DocumentScanner (text).document();
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    if (!isSafeXmlDocument (text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file)
{
    if (!isRegularFile (file) || file.getSize() > static_cast<juce::int64> (maxSafeXmlDocumentSize))
        return nullptr;

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data) || !isSafeXmlDocument (data.getData(), data.getSize()))
        return nullptr;

    // juce::parseXML (file) skips a byte order mark the same way before parsing.
    const auto text = withoutByteOrderMark ({static_cast<const char*> (data.getData()), data.getSize()});
    return juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
}
