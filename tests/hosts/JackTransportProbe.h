#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <jack/jack.h>

#include "tests/hosts/DemoPatternCheck.h"
#include "tests/hosts/TransportScript.h"

/** A small JACK host for a plugin running in another JACK client: it is the
    timebase master and plays a take (starts the transport, locates, changes
    its tempo map, stops), sends MIDI messages into the plugin at chosen frames
    and records every cycle with the position it carried and the plugin's MIDI
    output with transport frames.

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
        // Runs the graph as fast as it can instead of in real time; the
        // transport and every client's cycles run on as they would.
        bool freewheel = false;
    };

    explicit JackTransportProbe (Settings settingsToUse);
    ~JackTransportProbe();

    /** Opens the clients and connects them to the plugin. False (with the
        reason in error) when JACK could not be used. */
    bool open (std::string& error);

    /** The server's, once open has returned. */
    double sampleRate() const { return rate; }
    int64_t period() const { return framesPerPeriod; }

    /** Plays the take with the transport, sending the messages (three bytes,
        times in transport frames) on their frames, and stops it after the last
        leg. False (with the reason in error) when the take did not finish in
        time or a message could not be sent at its frame. */
    bool play (TransportScript takeToPlay, std::vector<TimedMidi> messagesToSend, std::string& error);

    /** What play recorded, once it has returned. */
    const std::vector<RecordedCycle>& cycles() const { return recordedCycles; }
    const std::vector<TimedMidi>& recorded() const { return events; }
    int64_t framesRolled() const { return rolledFrames.load(); }

private:
    static int processSender (jack_nframes_t numFrames, void* self);
    static int processReceiver (jack_nframes_t numFrames, void* self);
    static void fillTimebase (jack_transport_state_t, jack_nframes_t, jack_position_t* position,
                              int newPosition, void* self);

    void sendMessages (const jack_position_t& position, jack_nframes_t numFrames);
    void followTake (jack_nframes_t numFrames);
    void closeClients();

    Settings settings;
    jack_client_t* sender = nullptr;
    jack_client_t* receiver = nullptr;
    jack_port_t* senderPort = nullptr;
    jack_port_t* receiverPort = nullptr;
    double rate = 0.0;
    int64_t framesPerPeriod = 0;

    // Set before the clients run the take; read by the sender's thread.
    TransportScript take;
    std::vector<TimedMidi> messages;

    // The sender's thread alone runs its process and timebase callbacks.
    size_t legPlayed = 0;     // the leg the transport rolls in
    size_t legWritten = 0;    // the leg whose map writes the position
    int64_t legEnds = 0;      // rolled frames at which legPlayed ends
    int64_t framesInTake = 0; // rolled frames since the start
    bool awaitingLocate = false;
    std::atomic<bool> takeFinished{false};
    std::atomic<size_t> numMessagesHandled{0};
    std::atomic<size_t> numMessagesMissed{0};

    // Written by the receiver's process thread only while the clients are
    // active; read by the main thread after they were deactivated.
    std::vector<RecordedCycle> recordedCycles;
    std::vector<TimedMidi> events;
    std::atomic<size_t> numCycles{0};
    std::atomic<size_t> numEvents{0};
    std::atomic<int64_t> rolledFrames{0};
};
