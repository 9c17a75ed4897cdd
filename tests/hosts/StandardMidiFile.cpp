/*
 * Reads a Standard MIDI File into channel messages timed in ticks. read checks the header chunk
 * and rejects a time base in SMPTE frames. It then walks the chunks by their lengths and hands
 * each track chunk's bytes to readTrack through a ByteReader bounded to that chunk. readTrack sums
 * delta times, skips meta and system exclusive events and resolves running status. A stable sort
 * merges all tracks by time, and events with equal times keep their file order.
 */
#include "tests/hosts/StandardMidiFile.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace
{
/** Reads big-endian numbers and variable-length quantities from a byte range. */
class ByteReader
{
public:
    // Holds a reference to bytes, so the reader must not outlive the vector.
    ByteReader (const std::vector<uint8_t>& bytes, size_t begin, size_t end)
        : data (bytes), at (begin), stop (end)
    {
    }

    bool atEnd() const { return at >= stop; }
    bool failed() const { return fault; }

    // Reading past stop returns 0 and sets the fault, so callers read on and check failed once.
    uint32_t byte()
    {
        if (at >= stop)
        {
            fault = true;
            return 0;
        }
        return data[at++];
    }

    // Bytes 0x01 0xE0 give 480.
    uint32_t bigEndian (int numBytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < numBytes; ++i)
            value = (value << 8) | byte();
        return value;
    }

    // Seven bits per byte, high bit set meaning more follow: 0x81 0x00 gives 128; a fourth byte
    // with the high bit set is a fault.
    uint32_t variableLength()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
        {
            const auto next = byte();
            value = (value << 7) | (next & 0x7F);
            if ((next & 0x80) == 0)
                return value;
        }
        fault = true;
        return value;
    }

    // Clamps at stop, flagging a fault when the skip overruns it.
    void skip (uint32_t numBytes)
    {
        if (numBytes > stop - at)
            fault = true;
        at = std::min (stop, at + numBytes);
    }

private:
    const std::vector<uint8_t>& data;
    size_t at;
    size_t stop;
    bool fault = false;
};

// Program change and channel pressure carry one data byte; every other status is given two.
int dataBytesOf (uint32_t status)
{
    const auto kind = status & 0xF0;
    return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
}

// Takes the reader by value, so each track has its own position and fault.
bool readTrack (ByteReader reader, std::vector<TimedMidi>& events)
{
    int64_t ticks = 0;
    uint32_t runningStatus = 0;
    while (!reader.atEnd() && !reader.failed())
    {
        ticks += reader.variableLength();
        auto status = reader.byte();

        if (status == 0xFF)
        {
            // Meta event: a type byte, then a length and that many bytes to skip.
            reader.byte();
            reader.skip (reader.variableLength());
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            reader.skip (reader.variableLength());
            continue;
        }

        uint32_t first = 0;
        // A data byte in the status position reuses the last status and is itself the first data
        // byte; before any status the track is malformed.
        if (status < 0x80)
        {
            if (runningStatus == 0)
                return false;
            first = status;
            status = runningStatus;
        }
        else
        {
            runningStatus = status;
            first = reader.byte();
        }

        const auto second = dataBytesOf (status) == 2 ? reader.byte() : 0u;
        events.push_back (
            {ticks, static_cast<int> (status), static_cast<int> (first), static_cast<int> (second)});
    }
    // Any read past the chunk's end makes the whole track fail.
    return !reader.failed();
}
} // namespace

std::optional<StandardMidiFile> StandardMidiFile::read (const std::string& path, std::string& error)
{
    std::ifstream stream (path, std::ios::binary);
    const std::vector<uint8_t> bytes ((std::istreambuf_iterator<char> (stream)),
                                      std::istreambuf_iterator<char>());

    ByteReader header (bytes, 0, bytes.size());
    // The size check comes first, so an unopened or empty file fails here; the header id must
    // match and its length be 6.
    if (bytes.size() < 14 || header.bigEndian (4) != 0x4D546864 || header.bigEndian (4) != 6)
    {
        error = "not a MIDI file: " + path;
        return std::nullopt;
    }

    header.bigEndian (2); // format: 0 and 1 read alike
    const auto numTracks = header.bigEndian (2);
    const auto division = header.bigEndian (2);
    // A set high bit marks an SMPTE time base; zero ticks per quarter is rejected too.
    if ((division & 0x8000) != 0 || division == 0)
    {
        error = "MIDI file without a ticks-per-quarter time base: " + path;
        return std::nullopt;
    }

    StandardMidiFile file;
    file.ticksPerQuarter = static_cast<int> (division);

    size_t chunk = 14;
    for (uint32_t track = 0; track < numTracks; ++track)
    {
        ByteReader chunkHeader (bytes, chunk, bytes.size());
        const auto kind = chunkHeader.bigEndian (4);
        const auto length = chunkHeader.bigEndian (4);
        // The chunk header and its declared body must both lie inside the file.
        if (chunkHeader.failed() || chunk + 8 + length > bytes.size())
        {
            error = "truncated MIDI file: " + path;
            return std::nullopt;
        }
        // Chunks of another kind are skipped by their length.
        if (kind == 0x4D54726B && !readTrack (ByteReader (bytes, chunk + 8, chunk + 8 + length), file.events))
        {
            error = "malformed track in " + path;
            return std::nullopt;
        }
        chunk += 8 + length;
    }

    std::stable_sort (file.events.begin(), file.events.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.time < b.time; });
    return file;
}
