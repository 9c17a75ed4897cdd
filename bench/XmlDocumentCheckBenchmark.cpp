#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>

#include "engine/io/XmlDocumentCheck.h"

#include <string>
#include <string_view>

namespace
{
/** A root holding the piece repeated up to the size limit. */
std::string largestDocumentOf (std::string_view head, std::string_view piece, std::string_view tail)
{
    std::string text (head);
    while (text.size() + piece.size() + tail.size() <= maxSafeXmlDocumentSize)
        text += piece;
    return text + std::string (tail);
}

std::string valueOfTextAndReferences (size_t pairs)
{
    std::string text = "<a b=\"";
    for (size_t i = 0; i < pairs; ++i)
        text += "x&#1;";
    return text + "\"/>";
}

// The check reads a document once, whatever its shape: the largest ones it is
// given, accepted and refused.
void checkDocument (benchmark::State& state, const std::string& document)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (isSafeXmlDocument (document.data(), document.size()));

    state.SetBytesProcessed (static_cast<int64_t> (state.iterations() * document.size()));
}

// JUCE's own reading of the longest value of text and references that the
// check lets through: what the bound on its copying leaves at most.
void juceReadsAValueAtTheCopyBound (benchmark::State& state)
{
    size_t accepted = 1;
    size_t refused = maxSafeXmlDocumentSize / 5;
    while (refused - accepted > 1)
    {
        const auto middle = (accepted + refused) / 2;
        const auto text = valueOfTextAndReferences (middle);
        (isSafeXmlDocument (text.data(), text.size()) ? accepted : refused) = middle;
    }
    const auto text = juce::String (valueOfTextAndReferences (accepted));

    for (auto _ : state)
        benchmark::DoNotOptimize (juce::parseXML (text));
}
} // namespace

BENCHMARK_CAPTURE (checkDocument, megabyteOfSmallElements,
                   largestDocumentOf ("<r>", "<e a=\"1\" b='&amp;'/>", "</r>"));
BENCHMARK_CAPTURE (checkDocument, megabyteOfTextAndComments,
                   largestDocumentOf ("<r>", "text &#233; <!-- -- --> ", "</r>"));
BENCHMARK_CAPTURE (checkDocument, refusedMegabyteValue, largestDocumentOf ("<a b=\"", "x&#1;", "\"/>"));
BENCHMARK (juceReadsAValueAtTheCopyBound)->Unit (benchmark::kMillisecond);
