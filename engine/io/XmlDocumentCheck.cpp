#include "engine/io/XmlDocumentCheck.h"

#include "engine/io/Utf8Text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

// Every step of this check is JUCE's XML reading as this version has it; a
// JUCE that reads one character differently makes it accept what JUCE cannot
// read safely, or refuse what JUCE reads well.
static_assert (JUCE_MAJOR_VERSION == 8 && JUCE_MINOR_VERSION == 0 && JUCE_BUILDNUMBER == 6,
               "XmlDocumentCheck follows JUCE 8.0.6's XML parser: re-read the new JUCE's "
               "juce_XmlDocument.cpp (white space, comments, DOCTYPE, entities, references, quoted "
               "values, nesting), the name pool of juce_XmlElement.cpp and "
               "InputStream::readEntireStreamAsString (byte order marks, UTF-16), bring the check "
               "and its tests in line, then name the new version here.");

namespace
{
constexpr std::string_view utf8ByteOrderMark{"\xEF\xBB\xBF"};

void appendUtf8 (std::string& text, char32_t c)
{
    if (c < 0x80)
    {
        text += static_cast<char> (c);
        return;
    }

    if (c < 0x800)
    {
        text += static_cast<char> (0xC0 | (c >> 6));
    }
    else if (c < 0x10000)
    {
        text += static_cast<char> (0xE0 | (c >> 12));
        text += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
    }
    else
    {
        text += static_cast<char> (0xF0 | (c >> 18));
        text += static_cast<char> (0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char> (0x80 | ((c >> 6) & 0x3F));
    }
    text += static_cast<char> (0x80 | (c & 0x3F));
}

size_t utf8Length (uint64_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

constexpr bool isHighSurrogate (char32_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

constexpr bool isLowSurrogate (char32_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

/** The UTF-8 form of UTF-16 text up to its first NUL, or nothing for a lone
    surrogate. JUCE counts a last odd byte as a code unit with a zero byte
    after it, and so do we. */
std::optional<std::string> utf16ToUtf8 (std::string_view bytes, bool bigEndian)
{
    const auto unitAt = [&] (size_t i) -> char32_t
    {
        const auto first = static_cast<unsigned char> (bytes[i]);
        const auto second = i + 1 < bytes.size() ? static_cast<unsigned char> (bytes[i + 1]) : 0u;
        return bigEndian ? (char32_t{first} << 8) | second : (char32_t{second} << 8) | first;
    };

    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 2)
    {
        auto c = unitAt (i);
        if (c == 0)
            break;

        if (isHighSurrogate (c))
        {
            if (i + 2 >= bytes.size() || !isLowSurrogate (unitAt (i + 2)))
                return std::nullopt;
            i += 2;
            c = 0x10000 + ((c - 0xD800) << 10) + (unitAt (i) - 0xDC00);
        }
        else if (isLowSurrogate (c))
        {
            return std::nullopt;
        }

        appendUtf8 (text, c);
    }
    return text;
}

/** The text JUCE parses when it reads a file of these bytes, in UTF-8: a
    UTF-8 byte order mark skipped, UTF-16 with its byte order mark converted,
    and everything from the first NUL on left out, as JUCE never reads past
    it. Nothing when the UTF-16 holds a lone surrogate. */
std::optional<std::string> textJuceReadsFromFile (std::string_view bytes)
{
    if (bytes.starts_with ("\xFF\xFE") || bytes.starts_with ("\xFE\xFF"))
        return utf16ToUtf8 (bytes.substr (2), bytes.front() == '\xFE');

    if (bytes.starts_with (utf8ByteOrderMark))
        bytes.remove_prefix (utf8ByteOrderMark.size());

    return std::string (bytes.substr (0, bytes.find ('\0')));
}

/** What a character reference may stand for: JUCE writes control characters
    as "&#1;" and the like, so those read back; 0 and surrogates would come
    out as nothing or as broken text. */
constexpr bool isReferableCodePoint (uint64_t c)
{
    return (c >= 1 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0x10FFFF);
}

std::optional<unsigned> digitValue (char c, unsigned base)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned> (c - '0');
    if (base == 16 && c >= 'a' && c <= 'f')
        return static_cast<unsigned> (c - 'a' + 10);
    if (base == 16 && c >= 'A' && c <= 'F')
        return static_cast<unsigned> (c - 'A' + 10);
    return std::nullopt;
}

char asciiLower (char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char> (c - 'A' + 'a') : c;
}

/* JUCE asks the C library whether a non-ASCII character is a space or a
   letter, so its answer follows the process's locale, which JUCE itself
   switches to the user's when asked for the user's language. The walk below
   takes only ASCII for space and for names, and its verdict holds under any
   locale: wherever JUCE would meet a non-ASCII character in a tag or before
   the root, the walk refuses (under one locale it belongs to a name, under
   another JUCE fails there and reads on through the tag as text); in content,
   a non-ASCII space only moves where JUCE's text starts, which changes
   nothing but whether a text element of spaces is kept. */
constexpr bool isJuceSpace (char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

constexpr bool isJuceNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == ':' || c == '.';
}

/** Follows juce::XmlDocument through a document as its parser would read it,
    without recursion, and stops at the first step where it would go wrong.
    The text holds no NUL, so its end is where JUCE finds its terminating NUL.
    The walk takes the text byte by byte; it follows JUCE only as far as the
    text is strict UTF-8, which is checked afterwards up to where it ended. */
class JuceParserWalk
{
public:
    explicit JuceParserWalk (std::string_view documentText) : text (documentText) {}

    /** Whether JUCE reads the document to an element, safely and as written.
        JUCE reads nothing after the root element, and nor does this. */
    bool readsSafely()
    {
        // JUCE's header step skips the XML declaration like any processing
        // instruction, with the space and comments around it.
        if (text.empty() || !skipSpaceCommentsAndInstructions())
            return false;

        if (lookingAt ("<!DOCTYPE") && !doctype())
            return false;

        return skipSpaceCommentsAndInstructions() && peek() == '<' && rootElement();
    }

    /** After readsSafely, where JUCE stops reading: just past the root. */
    size_t endOfRoot() const { return pos; }

private:
    enum class Content
    {
        childElement,
        endOfElement,
        refused
    };

    std::string_view text;
    size_t pos = 0;
    std::unordered_set<std::string_view> names;
    size_t attributeCopyBytes = 0;

    bool atEnd() const { return pos >= text.size(); }

    // The text holds no NUL, so NUL stands for its end, as it does for JUCE.
    char peek (size_t offset = 0) const { return pos + offset < text.size() ? text[pos + offset] : '\0'; }

    bool lookingAt (std::string_view prefix) const { return text.substr (pos).starts_with (prefix); }

    bool skipPast (std::string_view terminator, size_t from)
    {
        const auto found = text.find (terminator, from);
        if (found == std::string_view::npos)
            return false;
        pos = found + terminator.size();
        return true;
    }

    /** JUCE's skipNextWhiteSpace: space, comments and processing instructions.
        False where JUCE runs out of input doing it (at the end, or in a comment
        or instruction that never ends): it then either fails or quietly takes
        a truncated element as whole. */
    bool skipSpaceCommentsAndInstructions (bool* passedInstruction = nullptr)
    {
        for (;;)
        {
            while (isJuceSpace (peek()))
                ++pos;

            if (atEnd())
                return false;

            if (lookingAt ("<!--"))
            {
                if (!skipPast ("-->", pos + 4))
                    return false;
            }
            else if (lookingAt ("<?"))
            {
                if (!skipPast ("?>", pos + 2))
                    return false;
                if (passedInstruction != nullptr)
                    *passedInstruction = true;
            }
            else
            {
                return true;
            }
        }
    }

    std::string_view name()
    {
        const auto start = pos;
        while (isJuceNameChar (peek()))
            ++pos;
        return text.substr (start, pos - start);
    }

    bool isNewNameWithinBound (std::string_view newName)
    {
        return !names.insert (newName).second || names.size() <= maxSafeXmlDistinctNames;
    }

    /** JUCE finds the end of a DOCTYPE by counting angle brackets, quoted or
        not, and uses what it holds only to expand entities (which are refused
        below). So one is taken, declarations and all, when no quoted text and
        no comment in it holds an angle bracket: there JUCE's end is the real
        one. */
    bool doctype()
    {
        pos += std::string_view{"<!DOCTYPE"}.size();

        for (int depth = 1, quote = 0;; ++pos)
        {
            if (atEnd())
                return false;

            const auto c = peek();
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
                else if (c == '<' || c == '>')
                    return false;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (lookingAt ("<!--"))
            {
                if (!commentInDoctype())
                    return false;
            }
            else if (c == '<')
            {
                ++depth;
            }
            else if (c == '>' && --depth == 0)
            {
                ++pos;
                return true;
            }
        }
    }

    /** Steps to the last character of a comment inside a DOCTYPE, whose text
        may hold quotes of any kind but, for JUCE's count, no angle bracket. */
    bool commentInDoctype()
    {
        for (pos += std::string_view{"<!--"}.size(); !atEnd(); ++pos)
        {
            if (lookingAt ("-->"))
            {
                pos += 2;
                return true;
            }
            if (peek() == '<' || peek() == '>')
                return false;
        }
        return false;
    }

    /** JUCE's readNextElement and readChildElements take turns, one level of
        recursion per open element; here a count of open elements stands for
        that recursion. */
    bool rootElement()
    {
        size_t openElements = 0;

        for (;;)
        {
            if (openElements >= maxSafeXmlNestingDepth)
                return false;

            bool hasContent = false;
            if (!startTag (hasContent))
                return false;

            if (hasContent)
                ++openElements;

            for (;;)
            {
                if (openElements == 0)
                    return true;

                const auto next = contentUpToMarkup();
                if (next == Content::refused)
                    return false;
                if (next == Content::childElement)
                    break;

                --openElements;
            }
        }
    }

    /** From a "<", as readNextElement reads a tag: its name, then attributes
        until "/>" (no content) or ">" (content follows). */
    bool startTag (bool& hasContent)
    {
        ++pos;

        auto tagName = name();
        if (tagName.empty())
        {
            // JUCE allows a gap after the "<".
            if (!skipSpaceCommentsAndInstructions())
                return false;
            tagName = name();
            if (tagName.empty())
                return false;
        }

        if (!isNewNameWithinBound (tagName))
            return false;

        for (;;)
        {
            if (!skipSpaceCommentsAndInstructions())
                return false;

            if (lookingAt ("/>"))
            {
                pos += 2;
                hasContent = false;
                return true;
            }

            if (peek() == '>')
            {
                ++pos;
                hasContent = true;
                return true;
            }

            const auto attributeName = name();
            if (attributeName.empty() || !isNewNameWithinBound (attributeName))
                return false;

            if (!skipSpaceCommentsAndInstructions() || peek() != '=')
                return false;
            ++pos;

            // An unquoted value makes JUCE end the element there without an
            // error, leaving out the rest of its attributes and its content.
            if (!skipSpaceCommentsAndInstructions() || (peek() != '"' && peek() != '\''))
                return false;

            if (!attributeValue())
                return false;
        }
    }

    /** As readQuotedString reads it. A raw "<" is fine there: JUCE keeps it. */
    bool attributeValue()
    {
        const auto quote = peek();
        ++pos;

        size_t valueBytes = 0;
        for (;;)
        {
            if (atEnd())
                return false;

            if (peek() == quote)
            {
                ++pos;
                return true;
            }

            attributeCopyBytes += valueBytes;
            if (attributeCopyBytes > maxSafeXmlAttributeCopyBytes)
                return false;

            if (peek() == '&')
            {
                size_t referenceBytes = 0;
                if (!reference (referenceBytes))
                    return false;
                valueBytes += referenceBytes;
                continue;
            }

            const auto runStart = pos;
            while (!atEnd() && peek() != quote && peek() != '&')
                ++pos;
            valueBytes += pos - runStart;
        }
    }

    /** One turn of readChildElements and what it leads to: the start of a
        child element, or the end of this one (its end tag read). Text, CDATA
        and comments on the way are read as JUCE reads them. */
    Content contentUpToMarkup()
    {
        for (;;)
        {
            const auto beforeSpace = pos;
            bool passedInstruction = false;
            if (!skipSpaceCommentsAndInstructions (&passedInstruction))
                return Content::refused;

            if (peek() == '<')
            {
                if (peek (1) == '/')
                    return endTag() ? Content::endOfElement : Content::refused;

                if (lookingAt ("<![CDATA["))
                {
                    if (!skipPast ("]]>", pos + 9))
                        return Content::refused;
                    continue;
                }

                return Content::childElement;
            }

            // Text follows: JUCE goes back to before the space to keep it in
            // the text, and with it before any processing instruction passed,
            // which its text reading stops at; it would read that
            // instruction again forever. A non-ASCII space after the
            // instruction is refused here too: it is text in the C locale.
            if (passedInstruction)
                return Content::refused;

            pos = beforeSpace;
            if (!characterData())
                return Content::refused;
        }
    }

    /** JUCE ends an element at the next ">" after "</", whatever the name; a
        "<" before it would be markup swallowed, and no ">" a truncated file
        JUCE would take as whole. */
    bool endTag()
    {
        const auto close = text.find ('>', pos);
        if (close == std::string_view::npos ||
            text.substr (pos + 1, close - pos - 1).find ('<') != std::string_view::npos)
            return false;
        pos = close + 1;
        return true;
    }

    /** Text up to the next "<" that is not a comment. */
    bool characterData()
    {
        for (;;)
        {
            if (atEnd())
                return false;

            if (lookingAt ("<!--"))
            {
                if (!skipPast ("-->", pos + 4))
                    return false;
                continue;
            }

            if (peek() == '<')
                return true;

            if (peek() == '&')
            {
                size_t referenceBytes = 0;
                if (!reference (referenceBytes))
                    return false;
                continue;
            }

            ++pos;
        }
    }

    /** The predefined entities in any letter case, as JUCE reads them, and
        character references that JUCE decodes to the character written. Any
        other "&" JUCE would take as an entity to expand, from a DOCTYPE or as
        its own name, up to the next ";" wherever that is. */
    bool reference (size_t& decodedBytes)
    {
        ++pos;

        constexpr std::array<std::string_view, 5> predefined{"amp;", "quot;", "apos;", "lt;", "gt;"};
        for (const auto entity : predefined)
        {
            const auto candidate = text.substr (pos, entity.size());
            if (std::equal (candidate.begin(), candidate.end(), entity.begin(), entity.end(),
                            [] (char a, char b) { return asciiLower (a) == b; }))
            {
                pos += entity.size();
                decodedBytes = 1;
                return true;
            }
        }

        if (peek() != '#')
            return false;
        ++pos;

        if (peek() == 'x' || peek() == 'X')
        {
            ++pos;
            return characterReference (16, 8, decodedBytes);
        }
        return characterReference (10, 12, decodedBytes);
    }

    /** The digit limits are JUCE's own: beyond them it stops with an error and
        steps past a character it never looked at (the end of the buffer
        among them); a non-digit in a decimal one it reads as a digit. */
    bool characterReference (unsigned base, size_t maxDigits, size_t& decodedBytes)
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

        if (numDigits == 0 || peek() != ';' || !isReferableCodePoint (value))
            return false;

        ++pos;
        decodedBytes = utf8Length (value);
        return true;
    }
};

/** How much of the text JUCE reads, up to the end of the root element, when
    it reads it safely and as written; nothing otherwise. What follows the
    root JUCE never looks at, whatever its bytes. */
std::optional<size_t> lengthJuceReadsSafely (std::string_view text)
{
    JuceParserWalk walk (text);
    if (!walk.readsSafely() || !isWellFormedUtf8 (text.substr (0, walk.endOfRoot())))
        return std::nullopt;
    return walk.endOfRoot();
}

/** The text JUCE reads from a file of these bytes, up to the end of its root
    element, when it reads it safely and as written; nothing otherwise. */
std::optional<std::string> textJuceReadsSafely (const void* data, size_t sizeInBytes)
{
    if (data == nullptr || sizeInBytes > maxSafeXmlDocumentSize)
        return std::nullopt;

    auto text = textJuceReadsFromFile ({static_cast<const char*> (data), sizeInBytes});
    const auto length = text.has_value() ? lengthJuceReadsSafely (*text) : std::nullopt;
    if (!length.has_value())
        return std::nullopt;

    text->resize (*length);
    return text;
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
    return textJuceReadsSafely (data, sizeInBytes).has_value();
}

std::unique_ptr<juce::XmlElement> parseXmlSafely (const juce::String& text)
{
    const auto size = std::strlen (text.toRawUTF8());
    if (size > maxSafeXmlDocumentSize || !lengthJuceReadsSafely ({text.toRawUTF8(), size}).has_value())
        return nullptr;

    return juce::parseXML (text);
}

std::unique_ptr<juce::XmlElement> parseXmlBytesSafely (const juce::MemoryBlock& bytes)
{
    const auto text = textJuceReadsSafely (bytes.getData(), bytes.getSize());
    if (!text.has_value())
        return nullptr;

    // JUCE reads no further, and so is handed no bytes it would not check.
    return juce::parseXML (juce::String::fromUTF8 (text->data(), static_cast<int> (text->size())));
}

std::unique_ptr<juce::XmlElement> parseXmlFileSafely (const juce::File& file)
{
    if (!isRegularFile (file) || file.getSize() > static_cast<juce::int64> (maxSafeXmlDocumentSize))
        return nullptr;

    juce::MemoryBlock data;
    if (!file.loadFileAsData (data))
        return nullptr;

    return parseXmlBytesSafely (data);
}
