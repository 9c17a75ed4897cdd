/*
 * Drives a JACK transport take against a plugin and records what comes back. open creates a sender
 * and a receiver client and registers their process callbacks, and play must follow a successful
 * open. play sizes every buffer and makes the sender timebase master before activating, then polls
 * until the sender's callbacks finish the take, and finally closes the clients and trims the
 * buffers. On the sender's thread, processSender sends the due messages and advances the take's
 * legs, and fillTimebase writes each cycle's bar, beat and tick from the current leg's tempo map.
 * The receiver's thread fills the preallocated buffers and publishes how far it got through atomic
 * counters.
 */
#include "tests/hosts/JackTransportProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <jack/midiport.h>
#include <jack/transport.h>

namespace
{
// Cap on recorded MIDI events (65536); events is resized to it before the clients run, so the
// receiver's real-time thread never allocates.
constexpr size_t maxEvents = 1 << 16;
// A stopped cycle is kept only when it is the first after a roll or carries
// MIDI, so the stopped cycles kept are at most one per roll and one per event.
constexpr size_t maxStoppedCycles = maxEvents + 1024;

// Takes fractional seconds, so 0.3 sleeps 300 milliseconds.
void sleepFor (double seconds)
{
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
}

jack_client_t* openClient (const char* name, const std::string& server)
{
    jack_status_t status{};
    // JackNoStartServer makes the open fail rather than launch a server, and JackServerName
    // selects the server named by the trailing argument; status is dropped and only a null client
    // reports failure.
    const auto options = static_cast<jack_options_t> (JackNoStartServer | JackServerName);
    return jack_client_open (name, options, &status, server.c_str());
}

// Marks only the bar, beat and tick fields valid.
void writePosition (const BarBeatTick& written, jack_position_t& position)
{
    position.valid = JackPositionBBT;
    position.bar = written.bar;
    position.beat = written.beat;
    position.tick = written.tick;
    position.ticks_per_beat = written.ticksPerBeat;
    position.beats_per_minute = written.beatsPerMinute;
    position.beats_per_bar = static_cast<float> (written.meter.beatsPerBar);
    position.beat_type = static_cast<float> (written.meter.beatType);
    // Ticks from bar 1 to the current bar line as if the current meter had held throughout, so bar
    // 3 of 4/4 at 1920 ticks gives 2 * 4 * 1920 = 15360.
    position.bar_start_tick =
        static_cast<double> (written.bar - 1) * written.meter.beatsPerBar * written.ticksPerBeat;
}

// Returns nothing when the cycle carried no bar, beat and tick; the float meter fields are
// truncated to ints.
std::optional<BarBeatTick> positionRead (const jack_position_t& position)
{
    if ((position.valid & JackPositionBBT) == 0)
        return std::nullopt;
    return BarBeatTick{position.bar,
                       position.beat,
                       position.tick,
                       position.ticks_per_beat,
                       position.beats_per_minute,
                       {static_cast<int> (position.beats_per_bar), static_cast<int> (position.beat_type)}};
}
} // namespace

JackTransportProbe::JackTransportProbe (Settings settingsToUse) : settings (std::move (settingsToUse)) {}

JackTransportProbe::~JackTransportProbe()
{
    // Deactivating here stops JACK calling back into an object being destroyed.
    closeClients();
}

void JackTransportProbe::closeClients()
{
    // Looping over the members' addresses lets each be reset to null, so a second call, as from
    // the destructor after play, does nothing.
    for (auto** client : {&sender, &receiver})
    {
        if (*client == nullptr)
            continue;
        jack_deactivate (*client);
        jack_client_close (*client);
        *client = nullptr;
    }
}

bool JackTransportProbe::open (std::string& error)
{
    sender = openClient ("tamborix-probe-send", settings.serverName);
    receiver = openClient ("tamborix-probe-receive", settings.serverName);
    // When only one client opened, the open one is closed later by closeClients.
    if (sender == nullptr || receiver == nullptr)
    {
        error = "cannot open JACK clients on server " + settings.serverName;
        return false;
    }

    // framesPerPeriod later divides the take's length in play, which is why play needs a
    // successful open first.
    rate = jack_get_sample_rate (sender);
    framesPerPeriod = jack_get_buffer_size (sender);
    senderPort = jack_port_register (sender, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    receiverPort = jack_port_register (receiver, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // Both callbacks receive this, so the probe must outlive the active clients.
    if (senderPort == nullptr || receiverPort == nullptr ||
        jack_set_process_callback (sender, processSender, this) != 0 ||
        jack_set_process_callback (receiver, processReceiver, this) != 0)
    {
        error = "cannot set up the JACK clients";
        return false;
    }
    return true;
}

bool JackTransportProbe::play (TransportScript takeToPlay, std::vector<TimedMidi> messagesToSend,
                               std::string& error)
{
    take = std::move (takeToPlay);
    messages = std::move (messagesToSend);
    // The sender walks the messages in time order.
    std::stable_sort (messages.begin(), messages.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.time < b.time; });

    // Total frames the take rolls across all legs; it sizes the cycle buffer and the time limit.
    int64_t framesToRoll = 0;
    for (const auto& leg : take)
        framesToRoll += leg.rollFrames;
    if (take.empty() || take.front().entry != TransportLeg::Entry::start)
    {
        error = "a take begins with a start";
        return false;
    }
    // followTake moves to the next leg once the rolled frame count reaches legEnds.
    legEnds = take.front().rollFrames;
    // One slot per rolling period, 64 spare and the stopped-cycle bound: 480000 frames in
    // 1024-frame periods gives 468 + 64 + 66560 slots, trimmed after the take.
    recordedCycles.resize (static_cast<size_t> (framesToRoll / framesPerPeriod) + 64 + maxStoppedCycles);
    events.resize (maxEvents);

    // A conditional flag of 0 takes the timebase over even if another master holds it.
    if (jack_set_timebase_callback (sender, 0, fillTimebase, this) != 0)
    {
        error = "cannot become the timebase master";
        return false;
    }
    // Stopping and locating before activation makes the plugin's first cycles see the take's first
    // frame, stopped.
    jack_transport_stop (sender);
    jack_transport_locate (sender, static_cast<jack_nframes_t> (take.front().frame));
    if (jack_activate (sender) != 0 || jack_activate (receiver) != 0)
    {
        error = "cannot activate the JACK clients";
        return false;
    }

    if (jack_connect (sender, jack_port_name (senderPort), settings.pluginMidiIn.c_str()) != 0 ||
        jack_connect (receiver, settings.pluginMidiOut.c_str(), jack_port_name (receiverPort)) != 0)
    {
        error = "cannot connect to " + settings.pluginMidiIn + " and " + settings.pluginMidiOut;
        return false;
    }

    // Let the plugin see a few stopped cycles at the first frame before rolling.
    sleepFor (0.3);
    if (settings.freewheel)
        jack_set_freewheel (sender, 1);
    jack_transport_start (sender);
    // A server that keeps time takes the take's own length; allow as much again and a little more.
    const auto patience =
        std::chrono::steady_clock::now() +
        std::chrono::duration<double> (2.0 * static_cast<double> (framesToRoll) / rate + 5.0);
    // Polls every 10 ms until followTake flags the end or the limit passes; 480000 frames at 48000
    // Hz allow 2 * 10 + 5 = 25 seconds.
    while (!takeFinished.load() && std::chrono::steady_clock::now() < patience)
        sleepFor (0.01);
    // Stops the transport again in case the limit expired, then leaves time for the stopped cycles
    // to reach the receiver.
    jack_transport_stop (sender);
    sleepFor (0.3);
    if (settings.freewheel)
        jack_set_freewheel (sender, 0);

    // After the clients are closed the receiver no longer writes, so the counts give the final
    // number of filled slots.
    closeClients();
    recordedCycles.resize (numCycles.load());
    events.resize (numEvents.load());

    if (!takeFinished.load())
    {
        error = "the take did not finish in time: " + std::to_string (framesInTake) + " of " +
                std::to_string (framesToRoll) + " frames rolled";
        return false;
    }

    const auto numToSend = messages.size();
    // Messages timed beyond the last rolled block are never handled, so they count as unsent too.
    const auto numSent = numMessagesHandled.load() - numMessagesMissed.load();
    if (numSent != numToSend)
    {
        error = "only " + std::to_string (numSent) + " of the " + std::to_string (numToSend) +
                " messages were sent at their frames while the transport rolled";
        return false;
    }
    return true;
}

void JackTransportProbe::fillTimebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position,
                                       int newPosition, void* self)
{
    // Runs on the sender's thread each cycle and writes the position from legWritten's map at the
    // cycle's frame.
    auto& probe = *static_cast<JackTransportProbe*> (self);
    // A leg that begins with a locate writes its map from the located frame on;
    // until JACK moves there the transport still rolls in the leg before.
    if (probe.awaitingLocate && newPosition != 0 &&
        static_cast<int64_t> (position->frame) == probe.take[probe.legPlayed].frame)
    {
        // Only a new position at the leg's own frame ends the wait, so cycles still at the old
        // frame keep the previous leg's map.
        probe.awaitingLocate = false;
        probe.legWritten = probe.legPlayed;
    }
    const auto& map = probe.take[probe.legWritten].map;
    writePosition (map.barBeatTickAt (static_cast<double> (position->frame)), *position);
}

// Switches legs only on cycle boundaries, but against the running total: with legs of 48000 and
// 24000 frames and 1024-frame periods, the first switch comes after 47 cycles (48128 frames), and
// the next is still due at 72000 frames.
void JackTransportProbe::followTake (jack_nframes_t numFrames)
{
    framesInTake += numFrames;
    if (takeFinished.load() || framesInTake < legEnds)
        return;

    if (++legPlayed == take.size())
    {
        // Keeps legPlayed a valid index into take for fillTimebase after the last leg.
        --legPlayed;
        jack_transport_stop (sender);
        takeFinished.store (true);
        return;
    }

    const auto& leg = take[legPlayed];
    legEnds += leg.rollFrames;
    if (leg.entry == TransportLeg::Entry::locate)
    {
        // The locate lands a cycle or more later, so fillTimebase keeps the previous leg's map
        // until it sees the new frame.
        awaitingLocate = true;
        jack_transport_locate (sender, static_cast<jack_nframes_t> (leg.frame));
    }
    else
    {
        // Without a locate the new leg's map applies from the next timebase call.
        legWritten = legPlayed;
    }
}

// Resumes at the first unhandled message and writes each one due before the block ends at its
// offset in the block: in a block from frame 10240 of 1024 frames, a message at 10300 goes at
// offset 60 and one at 11264 waits.
void JackTransportProbe::sendMessages (const jack_position_t& position, jack_nframes_t numFrames)
{
    auto* buffer = jack_port_get_buffer (senderPort, numFrames);
    const auto blockStart = static_cast<int64_t> (position.frame);
    const auto blockEnd = blockStart + static_cast<int64_t> (numFrames);
    auto next = numMessagesHandled.load();

    for (; next < messages.size() && messages[next].time < blockEnd; ++next)
    {
        const auto& message = messages[next];
        const jack_midi_data_t bytes[] = {static_cast<jack_midi_data_t> (message.status),
                                          static_cast<jack_midi_data_t> (message.data1),
                                          static_cast<jack_midi_data_t> (message.data2)};

        // A frame the transport has already passed cannot be hit any more.
        if (message.time < blockStart ||
            jack_midi_event_write (buffer, static_cast<jack_nframes_t> (message.time - blockStart), bytes,
                                   sizeof (bytes)) != 0)
            numMessagesMissed.store (numMessagesMissed.load() + 1);
    }

    // Only the sender's thread writes these counters, so plain loads and stores suffice.
    numMessagesHandled.store (next);
}

int JackTransportProbe::processSender (jack_nframes_t numFrames, void* self)
{
    auto& probe = *static_cast<JackTransportProbe*> (self);
    // Cleared on every cycle, stopped or not, so the plugin never sees stale events.
    jack_midi_clear_buffer (jack_port_get_buffer (probe.senderPort, numFrames));

    jack_position_t position{};
    // While stopped, no message is sent and the take does not advance, so stopped cycles never
    // count toward a leg.
    if (jack_transport_query (probe.sender, &position) != JackTransportRolling)
        return 0;

    probe.sendMessages (position, numFrames);
    probe.followTake (numFrames);
    return 0;
}

// Records every rolling cycle, the first stopped cycle after a roll and any stopped cycle carrying
// MIDI; each record holds the cycle's start frame, length, rolling flag, position and the index of
// its first event.
int JackTransportProbe::processReceiver (jack_nframes_t numFrames, void* self)
{
    auto& probe = *static_cast<JackTransportProbe*> (self);
    auto* buffer = jack_port_get_buffer (probe.receiverPort, numFrames);

    jack_position_t position{};
    const auto rolling = jack_transport_query (probe.receiver, &position) == JackTransportRolling;
    const auto start = static_cast<int64_t> (position.frame);
    const auto count = jack_midi_get_event_count (buffer);

    const auto cycleIndex = probe.numCycles.load();
    const auto afterRoll = cycleIndex > 0 && probe.recordedCycles[cycleIndex - 1].cycle.rolling;
    // A full cycle buffer drops the cycle and its events.
    if (cycleIndex >= probe.recordedCycles.size() || (!rolling && !afterRoll && count == 0))
        return 0;

    probe.recordedCycles[cycleIndex] = {
        {start, numFrames, rolling}, positionRead (position), probe.numEvents.load()};
    probe.numCycles.store (cycleIndex + 1);
    // rolledFrames ends at the end frame of the latest rolling cycle.
    if (rolling)
        probe.rolledFrames.store (start + numFrames);

    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        // Unreadable or empty events are skipped; missing data bytes are stored as 0.
        if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0)
            continue;

        const auto index = probe.numEvents.load();
        // Once events is full, the rest of this cycle's events are dropped, though the cycle stays
        // recorded.
        if (index >= maxEvents)
            return 0;

        // Event times become transport frames: the cycle's start frame plus the offset in the
        // cycle.
        probe.events[index] = {start + event.time, event.buffer[0], event.size > 1 ? event.buffer[1] : 0,
                               event.size > 2 ? event.buffer[2] : 0};
        probe.numEvents.store (index + 1);
    }
    return 0;
}
