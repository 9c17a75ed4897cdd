#include "tests/hosts/JackTransportProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <jack/midiport.h>
#include <jack/transport.h>

namespace
{
constexpr size_t maxEvents = 1 << 16;
constexpr int beatsPerBar = 4;
constexpr double ticksPerBeat = 1920.0;

void sleepFor (double seconds)
{
    std::this_thread::sleep_for (std::chrono::duration<double> (seconds));
}

jack_client_t* openClient (const char* name, const std::string& server)
{
    jack_status_t status{};
    const auto options = static_cast<jack_options_t> (JackNoStartServer | JackServerName);
    return jack_client_open (name, options, &status, server.c_str());
}
} // namespace

JackTransportProbe::JackTransportProbe (Settings settingsToUse) : settings (std::move (settingsToUse))
{
    // The sender walks the messages in time order.
    std::stable_sort (settings.messagesToSend.begin(), settings.messagesToSend.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.time < b.time; });
    events.resize (maxEvents);
}

JackTransportProbe::~JackTransportProbe()
{
    closeClients();
}

void JackTransportProbe::closeClients()
{
    for (auto** client : {&sender, &receiver})
    {
        if (*client == nullptr)
            continue;
        jack_deactivate (*client);
        jack_client_close (*client);
        *client = nullptr;
    }
}

bool JackTransportProbe::run (std::string& error)
{
    sender = openClient ("tamborix-probe-send", settings.serverName);
    receiver = openClient ("tamborix-probe-receive", settings.serverName);
    if (sender == nullptr || receiver == nullptr)
    {
        error = "cannot open JACK clients on server " + settings.serverName;
        return false;
    }

    rate = jack_get_sample_rate (sender);
    senderPort = jack_port_register (sender, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    receiverPort = jack_port_register (receiver, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (senderPort == nullptr || receiverPort == nullptr ||
        jack_set_process_callback (sender, processSender, this) != 0 ||
        jack_set_process_callback (receiver, processReceiver, this) != 0 ||
        jack_set_timebase_callback (sender, 0, fillTimebase, this) != 0)
    {
        error = "cannot set up the JACK clients";
        return false;
    }

    jack_transport_stop (sender);
    jack_transport_locate (sender, 0);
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

    // Let the plugin see a few stopped cycles at frame 0 before rolling.
    sleepFor (0.3);
    jack_transport_start (sender);
    sleepFor (settings.seconds);
    jack_transport_stop (sender);
    sleepFor (0.3);

    closeClients();
    events.resize (numEvents.load());

    const auto numToSend = settings.messagesToSend.size();
    const auto numSent = numMessagesHandled.load() - numMessagesMissed.load();
    if (numSent != numToSend)
    {
        error = "only " + std::to_string (numSent) + " of the " + std::to_string (numToSend) +
                " messages were sent at their frames while the transport rolled";
        return false;
    }
    return true;
}

void JackTransportProbe::fillTimebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int,
                                       void* self)
{
    const auto& probe = *static_cast<JackTransportProbe*> (self);
    const auto beats =
        static_cast<double> (position->frame) * probe.settings.bpm / (60.0 * position->frame_rate);
    const auto wholeBeats = static_cast<int64_t> (std::floor (beats));

    position->valid = JackPositionBBT;
    position->beats_per_minute = probe.settings.bpm;
    position->beats_per_bar = beatsPerBar;
    position->beat_type = 4;
    position->ticks_per_beat = ticksPerBeat;
    position->bar = static_cast<int32_t> (wholeBeats / beatsPerBar) + 1;
    position->beat = static_cast<int32_t> (wholeBeats % beatsPerBar) + 1;
    position->tick = static_cast<int32_t> ((beats - static_cast<double> (wholeBeats)) * ticksPerBeat);
    position->bar_start_tick = static_cast<double> (position->bar - 1) * beatsPerBar * ticksPerBeat;
}

int JackTransportProbe::processSender (jack_nframes_t numFrames, void* self)
{
    auto& probe = *static_cast<JackTransportProbe*> (self);
    auto* buffer = jack_port_get_buffer (probe.senderPort, numFrames);
    jack_midi_clear_buffer (buffer);

    jack_position_t position{};
    if (jack_transport_query (probe.sender, &position) != JackTransportRolling)
        return 0;

    const auto blockStart = static_cast<int64_t> (position.frame);
    const auto blockEnd = blockStart + static_cast<int64_t> (numFrames);
    const auto& messages = probe.settings.messagesToSend;
    auto next = probe.numMessagesHandled.load();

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
            probe.numMessagesMissed.store (probe.numMessagesMissed.load() + 1);
    }

    probe.numMessagesHandled.store (next);
    return 0;
}

int JackTransportProbe::processReceiver (jack_nframes_t numFrames, void* self)
{
    auto& probe = *static_cast<JackTransportProbe*> (self);
    auto* buffer = jack_port_get_buffer (probe.receiverPort, numFrames);

    jack_position_t position{};
    if (jack_transport_query (probe.receiver, &position) != JackTransportRolling)
        return 0;

    probe.rolledFrames.store (static_cast<int64_t> (position.frame) + numFrames);

    const auto count = jack_midi_get_event_count (buffer);
    for (uint32_t i = 0; i < count; ++i)
    {
        jack_midi_event_t event{};
        if (jack_midi_event_get (&event, buffer, i) != 0 || event.size == 0)
            continue;

        const auto index = probe.numEvents.load();
        if (index >= maxEvents)
            return 0;

        probe.events[index] = {static_cast<int64_t> (position.frame) + event.time, event.buffer[0],
                               event.size > 1 ? event.buffer[1] : 0, event.size > 2 ? event.buffer[2] : 0};
        probe.numEvents.store (index + 1);
    }
    return 0;
}
