#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "tests/hosts/DemoPatternCheck.h"

/** A small JACK host for a plugin running in another JACK client: it is the
    timebase master (tempo and 4/4 metre), rolls the transport from frame 0,
    sends MIDI messages into the plugin at chosen frames and records the
    plugin's MIDI output with transport frames.

    Sending and receiving use two clients, so the graph runs
    sender -> plugin -> receiver within one cycle instead of closing a loop. */
class JackTransportProbe
{
public:
    struct Settings
    {
        std::string serverName;
        std::string pluginMidiIn;
        std::string pluginMidiOut;
        double bpm = 120.0;
        double seconds = 4.0;
        std::vector<TimedMidi> messagesToSend; // three-byte messages, times in transport frames
    };

    explicit JackTransportProbe (Settings settingsToUse);
    ~JackTransportProbe();

    /** Connects, rolls the transport for the set time and stops it. False (with
        the reason in error) when JACK could not be used or a message could not
        be sent at its frame. */
    bool run (std::string& error);

    /** The plugin's output, in transport frames, once run has returned. */
    const std::vector<TimedMidi>& recorded() const { return events; }
    int64_t framesRolled() const { return rolledFrames.load(); }
    double sampleRate() const { return rate; }

private:
    static int processSender (jack_nframes_t numFrames, void* self);
    static int processReceiver (jack_nframes_t numFrames, void* self);
    static void fillTimebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position, int,
                              void* self);

    void closeClients();

    Settings settings;
    jack_client_t* sender = nullptr;
    jack_client_t* receiver = nullptr;
    jack_port_t* senderPort = nullptr;
    jack_port_t* receiverPort = nullptr;
    double rate = 0.0;

    // Written by the receiver's process thread only while the clients are
    // active; read by the main thread after they were deactivated.
    std::vector<TimedMidi> events;
    std::atomic<size_t> numEvents{0};
    std::atomic<int64_t> rolledFrames{0};
    // Written by the sender's process thread only.
    std::atomic<size_t> numMessagesHandled{0};
    std::atomic<size_t> numMessagesMissed{0};
};
