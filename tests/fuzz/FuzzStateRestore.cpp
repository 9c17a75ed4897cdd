// Restores arbitrary bytes as the plugin's state. A refused state changes
// nothing; an accepted one leaves every value of the model in range and saves
// back to bytes that restore to the very same bytes.
#include "engine/TamborixAudioProcessor.h"
#include "engine/io/ValueTreeStreamCheck.h"
#include "tests/fuzz/FuzzSupport.h"

namespace
{
juce::MemoryBlock saveState (TamborixAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void restore (TamborixAudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

bool isBelow (int value, int limit)
{
    return static_cast<unsigned> (value) < static_cast<unsigned> (limit);
}

void checkModelInRange (TamborixAudioProcessor& processor)
{
    FUZZ_CHECK (isBelow (processor.getSelectedPattern(), 16));
    FUZZ_CHECK (isBelow (processor.getPlayingPattern(), 16));
    FUZZ_CHECK (isBelow (processor.patternChangeQuantisation.load(), 3));

    for (int p = 0; p < 16; ++p)
    {
        FUZZ_CHECK (isBelow (processor.getPatternDivision (p), 5));
        for (int t = 0; t < 8; ++t)
        {
            FUZZ_CHECK (processor.getStepMask (p, t) <= 0xFFFFu);
            FUZZ_CHECK (processor.getAccentMask (p, t) <= 0xFFFFu);
            FUZZ_CHECK (processor.getTrackLength (p, t) >= 1 && processor.getTrackLength (p, t) <= 16);
        }
    }

    for (int t = 0; t < 8; ++t)
        FUZZ_CHECK (isBelow (processor.getTrackNote (t), 128));

    FUZZ_CHECK (processor.getGlobalSwing() >= 50.0f && processor.getGlobalSwing() <= 75.0f);
    FUZZ_CHECK (processor.getGlobalRandomness() >= 0.0f && processor.getGlobalRandomness() <= 100.0f);
    FUZZ_CHECK (processor.getGateMs() >= 1.0f && processor.getGateMs() <= 500.0f);
    // A state, like host automation, may hold any pair within the parameters' range.
    FUZZ_CHECK (isBelow (processor.getNormalVelocity(), 128));
    FUZZ_CHECK (isBelow (processor.getAccentVelocity(), 128));

    // Every binding the state holds is one the table could have stored.
    const auto block = saveState (processor);
    const auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
    for (const auto& child : tree)
    {
        if (!child.hasType ("Binding"))
            continue;
        FUZZ_CHECK (isBelow (child["type"], 2));
        FUZZ_CHECK (static_cast<int> (child["channel"]) >= 1 && static_cast<int> (child["channel"]) <= 16);
        FUZZ_CHECK (isBelow (child["number"], 128));
        FUZZ_CHECK (static_cast<int> (child["action"]) >= 1 && isBelow (child["action"], 256));
        FUZZ_CHECK (isBelow (child["target"], 256));
    }
}

/** A model away from the defaults, so that a restore that changes anything
    shows; every input starts from it. */
juce::MemoryBlock makeBaseline (TamborixAudioProcessor& processor)
{
    processor.selectPattern (9);
    processor.setTrackName (2, "Snare Two");
    processor.setTrackNote (5, 77);
    processor.toggleMute (3);
    processor.setPatternTrackMasks (9, 1, 0x1234, 0x0101);
    processor.setTrackLength (9, 1, 12);
    processor.setPatternDivision (9, 3);
    processor.setGateMs (250.0f);
    processor.addBinding ({0, 16, 60, 1, 4});
    processor.addBinding ({1, 3, 20, 9, 0});
    return saveState (processor);
}

TamborixAudioProcessor& fuzzedProcessor()
{
    static TamborixAudioProcessor processor;
    return processor;
}

const juce::MemoryBlock& baseline()
{
    static const auto block = makeBaseline (fuzzedProcessor());
    return block;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t> (std::numeric_limits<int>::max()))
        return 0;

    auto& processor = fuzzedProcessor();
    const auto& before = baseline();

    processor.setStateInformation (data, static_cast<int> (size));
    const auto after = saveState (processor);
    if (after == before)
        return 0;

    FUZZ_CHECK (isPluginStateStream (data, size));
    checkModelInRange (processor);

    // What an accepted state saves, restores to itself.
    restore (processor, after);
    FUZZ_CHECK (saveState (processor) == after);

    // The next input starts from the same model again.
    restore (processor, before);
    FUZZ_CHECK (saveState (processor) == before);
    return 0;
}
