-- Run by ardour7-lua: puts the plugin on a MIDI track, records its MIDI output
-- on a second, record-armed MIDI track while the transport rolls from 0 at the
-- session's 120 bpm, then stops and saves. Settings come from the environment.
local session_dir = assert (os.getenv ("TAMBORIX_SESSION_DIR"), "TAMBORIX_SESSION_DIR not set")
local plugin_id = assert (os.getenv ("TAMBORIX_PLUGIN"), "TAMBORIX_PLUGIN not set")
local plugin_type = ({ LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 })[os.getenv ("TAMBORIX_PLUGIN_TYPE")]
local seconds = tonumber (os.getenv ("TAMBORIX_SECONDS") or "4")
assert (plugin_type, "TAMBORIX_PLUGIN_TYPE must be LV2 or VST3")

local function fail (message)
	print ("ardour: " .. message)
	os.exit (1)
end

-- The hidden dummy backend needs no audio hardware.
local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend:isnil () then fail ("no dummy backend") end
backend:set_device_name ("Silence")
backend:set_sample_rate (48000)
backend:set_buffer_size (1024)
if AudioEngine:start (false) ~= 0 then fail ("the audio engine did not start") end

local session = create_session (session_dir, "check", 48000)
if not session then fail ("cannot create a session in " .. session_dir) end

local bpm = Temporal.TempoMap.read ():tempo_at (Temporal.timepos_t (0)):note_types_per_minute ()
if math.abs (bpm - 120) > 1e-9 then fail ("the session's tempo is " .. bpm .. ", not 120") end

local info = ARDOUR.LuaAPI.new_plugin_info (plugin_id, plugin_type)
if info:isnil () then fail ("Ardour does not know the plugin " .. plugin_id) end

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local order = ARDOUR.PresentationInfo.max_order
local player = Session:new_midi_track (midi, stereo, false, info, nil, nil, 1, "Player", order,
                                       ARDOUR.TrackMode.Normal, true, false):front ()
local recorder = Session:new_midi_track (midi, stereo, false, ARDOUR.PluginInfo (), nil, nil, 1, "Recorder", order,
                                         ARDOUR.TrackMode.Normal, false, false):front ()
if player:isnil () or recorder:isnil () or player:nth_plugin (0):isnil () then fail ("cannot build the tracks") end

-- The player's only MIDI output port carries the plugin's MIDI.
if player:output ():n_ports ():n_midi () ~= 1 then fail ("the plugin's track has no MIDI output") end
local player_midi_out = player:output ():midi (0)
recorder:input ():disconnect_all (nil)
if player_midi_out:connect (recorder:input ():nth (0):name ()) ~= 0 then fail ("cannot route the plugin's MIDI") end

recorder:to_track ():rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (300000)
Session:maybe_enable_record (false)
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (math.floor (seconds * 1000000))
if not Session:actively_recording () then fail ("the session was not recording") end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
Session:save_state ("", false, false, false, false, false)
close_session ()
print ("ardour: recorded " .. seconds .. " s")
