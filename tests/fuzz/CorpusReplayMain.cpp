// Runs a fuzz target over files and folders of inputs once each, the way
// libFuzzer replays a corpus, for builds without libFuzzer (the AddressSanitizer
// and UBSan build of the test command).
#include "tests/fuzz/FuzzSupport.h"

#include <iostream>

namespace
{
int replay (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
    {
        std::cerr << "cannot read " << file.getFullPathName() << "\n";
        return 1;
    }
    LLVMFuzzerTestOneInput (static_cast<const uint8_t*> (bytes.getData()), bytes.getSize());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    int failures = 0;
    int inputs = 0;
    for (int i = 1; i < argc; ++i)
    {
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
        if (path.isDirectory())
        {
            for (const auto& file : path.findChildFiles (juce::File::findFiles, false))
            {
                failures += replay (file);
                ++inputs;
            }
        }
        else
        {
            failures += replay (path);
            ++inputs;
        }
    }

    std::cout << "replayed " << inputs << " inputs\n";
    return failures == 0 && inputs > 0 ? 0 : 1;
}
