#include <benchmark/benchmark.h>

#include "tests/support/TemporaryHome.h"

// Building a processor installs the built-in MIDI maps and the settings file in
// the user's home: like the tests, the benchmarks get a home of their own for
// their run, removed when they end.
int main (int argc, char** argv)
{
    const TemporaryHome home;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
