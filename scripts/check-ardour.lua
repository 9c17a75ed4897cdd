-- Run by ardour7-lua: plays one of the sessions below with the plugin on one
-- MIDI track per format, each followed by the "Tamborix MIDI Log" processor,
-- and writes for each format the log of every cycle and MIDI event it saw
-- (FORMAT.log) and, for every sixteenth the transport passed, the sample where
-- Ardour's tempo map puts it (steps.txt), both into TAMBORIX_OUT_DIR.
-- The constant session also records each plugin's MIDI on a record-armed
-- track of its own. Settings come from the environment.
local session_dir = assert (os.getenv ("TAMBORIX_SESSION_DIR"), "TAMBORIX_SESSION_DIR not set")
local out_dir = assert (os.getenv ("TAMBORIX_OUT_DIR"), "TAMBORIX_OUT_DIR not set")
local plan_name = assert (os.getenv ("TAMBORIX_ARDOUR_SESSION"), "TAMBORIX_ARDOUR_SESSION not set")
-- FORMAT=PLUGIN_ID words, e.g. "LV2=urn:tamborix:tamborix VST3=Tamborix".
local players_wanted = assert (os.getenv ("TAMBORIX_PLAYERS"), "TAMBORIX_PLAYERS not set")

local function fail (message)
	print ("ardour: " .. message)
	io.stdout:flush ()
	os.exit (1)
end

-- Tempo points are {quarter, bpm}; a ramped one glides to the next point's tempo.
-- Stops and starts are in quarters and samples on Ardour's timeline.
local steps_map = { { 0, 120 }, { 4, 90 }, { 8, 150 } }
local plans = {
	-- Stops in a silent step, so the recording ends on no note cut short.
	constant = { cycle = 1024, tempi = { { 0, 120 } }, stop_after = 7.8, record = true },
	ramp = { cycle = 256, tempi = { { 0, 100 }, { 4, 100, ramped = true }, { 20, 140 } }, stop_after = 24.25 },
	steps = { cycle = 1024, tempi = steps_map, stop_after = 14.25 },
	-- 300001 lies after the last change, inside step 47, which is silent.
	["steps-start"] = { cycle = 1024, tempi = steps_map, start = 300001, stop_after = 19 },
	["steps-locate"] = { cycle = 1024, tempi = steps_map, locate = { after = 2, to = 300001 }, stop_after = 19 },
	-- Inside step 46, which sounds: it must sound at once.
	["steps-start-sounding"] = { cycle = 1024, tempi = steps_map, start = 293001, stop_after = 16 },
	["slowdown-in-cycle"] = { cycle = 2048, tempi = { { 0, 240 }, { 9, 60 } }, stop_after = 12, changes_in_cycle = true },
	["speedup-in-cycle"] = { cycle = 2048, tempi = { { 0, 60 }, { 3, 240 } }, stop_after = 8, changes_in_cycle = true },
}
local plan = plans[plan_name] or fail ("no session called " .. plan_name)

local sample_rate = 48000
-- The dummy backend runs its cycles this much faster than real time; the
-- samples the plugin sees are the same.
local backend_speed = "10x Speed"

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend:isnil () then fail ("no dummy backend") end
if backend:set_driver (backend_speed) ~= 0 then fail ("the dummy backend has no " .. backend_speed) end
backend:set_device_name ("Silence")
backend:set_sample_rate (sample_rate)
backend:set_buffer_size (plan.cycle)
if AudioEngine:start (false) ~= 0 then fail ("the audio engine did not start") end
if backend:sample_rate () ~= sample_rate or backend:buffer_size () ~= plan.cycle then
	fail ("the engine runs " .. backend:buffer_size () .. " samples per cycle at " .. backend:sample_rate () .. " Hz")
end

if not create_session (session_dir, "check", sample_rate) then fail ("cannot create a session in " .. session_dir) end

local function at_quarter (quarter)
	return Temporal.timepos_t.from_ticks (math.floor (quarter * Temporal.ticks_per_beat + 0.5))
end

-- Tempo map ---------------------------------------------------------------

local map = Temporal.TempoMap.fetch_writable ()
local ramped = {}
for _, point in ipairs (plan.tempi) do
	local tempo = map:set_tempo (Temporal.Tempo (point[2], point[2], 4), at_quarter (point[1]))
	if point.ramped then ramped[#ramped + 1] = tempo end
end
-- A ramp needs the point it glides to in place first.
for _, tempo in ipairs (ramped) do map:set_ramped (tempo, true) end
Temporal.TempoMap.update (map)
map = Temporal.TempoMap.read ()

-- Make sure Ardour holds the map as meant: each point's tempo just after it
-- (at the point itself Ardour still tells the tempo before), and a ramp's
-- tempo halfway strictly between its ends.
for i, point in ipairs (plan.tempi) do
	local bpm = map:quarters_per_minute_at (at_quarter (point[1] + 1 / Temporal.ticks_per_beat))
	if math.abs (bpm - point[2]) > 0.01 then fail ("the tempo after quarter " .. point[1] .. " is " .. bpm .. ", not " .. point[2]) end
	local next_point = plan.tempi[i + 1]
	if point.ramped then
		local halfway = map:quarters_per_minute_at (at_quarter ((point[1] + next_point[1]) / 2))
		if not (halfway > math.min (point[2], next_point[2]) + 1 and halfway < math.max (point[2], next_point[2]) - 1) then
			fail ("the ramp from quarter " .. point[1] .. " does not glide: " .. halfway .. " bpm halfway")
		end
	end
end

-- The first sample at or after the sixteenth's place on the timeline;
-- sample_at rounds down, the distance tells whether it was exact.
local function step_sample (step)
	local position = at_quarter (step / 4)
	local sample = map:sample_at (position)
	if Temporal.timepos_t (sample):distance (position):magnitude () > 0 then sample = sample + 1 end
	return sample
end

-- Tracks ------------------------------------------------------------------

local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
local order = ARDOUR.PresentationInfo.max_order
local plugin_types = { LV2 = ARDOUR.PluginType.LV2, VST3 = ARDOUR.PluginType.VST3 }

local function index_of (route, processor)
	local i = 0
	while not route:nth_processor (i):isnil () do
		if route:nth_processor (i):sameinstance (processor) then return i end
		i = i + 1
	end
end

local players = {}
for format, plugin_id in players_wanted:gmatch ("(%w+)=(%S+)") do
	local plugin_type = plugin_types[format] or fail ("no plugin format " .. format)
	local info = ARDOUR.LuaAPI.new_plugin_info (plugin_id, plugin_type)
	if info:isnil () then fail ("Ardour does not know the " .. format .. " plugin " .. plugin_id) end

	local track = Session:new_midi_track (midi, stereo, false, info, nil, nil, 1, format, order,
	                                      ARDOUR.TrackMode.Normal, true, false):front ()
	if track:isnil () or track:nth_plugin (0):isnil () then fail ("cannot build the " .. format .. " track") end

	-- The log goes right after the plugin, so it sees exactly what the plugin sends.
	local logger = ARDOUR.LuaAPI.new_luaproc (Session, "Tamborix MIDI Log")
	if logger:isnil () then fail ("Ardour does not know the Tamborix MIDI Log script") end
	local plugin = track:nth_plugin (0)
	if track:add_processor_by_index (logger, 1, nil, true) ~= 0 then fail ("cannot add the log to the " .. format .. " track") end
	local plugin_at, logger_at = index_of (track, plugin), index_of (track, logger)
	if not plugin_at or logger_at ~= plugin_at + 1 then fail ("the log does not follow the " .. format .. " plugin") end

	local player = { format = format, shm = logger:to_insert ():plugin (0):to_luaproc ():shmem () }
	if plan.record then
		-- The track's only MIDI output carries the plugin's MIDI.
		local recorder = Session:new_midi_track (midi, stereo, false, ARDOUR.PluginInfo (), nil, nil, 1,
		                                         "Recorder " .. format, order, ARDOUR.TrackMode.Normal, false, false):front ()
		if recorder:isnil () or track:output ():n_ports ():n_midi () ~= 1 then fail ("cannot record the " .. format .. " track") end
		recorder:input ():disconnect_all (nil)
		if track:output ():midi (0):connect (recorder:input ():nth (0):name ()) ~= 0 then fail ("cannot route the " .. format .. " plugin's MIDI") end
		recorder:to_track ():rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	end
	players[#players + 1] = player
end
if #players == 0 then fail ("no plugin to play in " .. players_wanted) end

-- Transport ---------------------------------------------------------------

local function wait_until (what, condition)
	-- Polls often: at the backend's speed a millisecond is 480 samples.
	for _ = 1, 30000 do
		if condition () then return end
		ARDOUR.LuaAPI.usleep (1000)
	end
	fail ("waited too long for " .. what)
end

local function locate (sample, disposition)
	Session:request_locate (sample, false, disposition, ARDOUR.TransportRequestSource.TRS_UI)
end

local start = plan.start or 0
locate (start, ARDOUR.LocateTransportDisposition.MustStop)
wait_until ("the locate to " .. start, function ()
	return Session:transport_sample () == start and not Session:transport_rolling ()
end)
-- Let the plugin see a few stopped cycles before rolling.
ARDOUR.LuaAPI.usleep (30000)
if plan.record then Session:maybe_enable_record (false) end
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)

if plan.locate then
	local leave = map:sample_at (at_quarter (plan.locate.after))
	wait_until ("quarter " .. plan.locate.after, function () return Session:transport_sample () >= leave end)
	locate (plan.locate.to, ARDOUR.LocateTransportDisposition.MustRoll)
	wait_until ("the locate to " .. plan.locate.to, function ()
		return Session:transport_sample () >= plan.locate.to and Session:transport_rolling ()
	end)
end

local stop = map:sample_at (at_quarter (plan.stop_after))
wait_until ("quarter " .. plan.stop_after, function () return Session:transport_sample () > stop end)
if plan.record and not Session:actively_recording () then fail ("the session was not recording") end
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
wait_until ("the stop", function () return not Session:transport_rolling () end)
-- Note-offs that the stop brings.
ARDOUR.LuaAPI.usleep (50000)

-- Logs --------------------------------------------------------------------

local last_sample = 0
local cycles = {}
for _, player in ipairs (players) do
	local shm = player.shm
	if shm:atomic_get_int (1) ~= 0 then fail ("the " .. player.format .. " log is full") end
	local used = shm:atomic_get_int (0)
	local ints = shm:to_int (2):array ()
	local file = io.open (out_dir .. "/" .. player.format .. ".log", "w") or fail ("cannot write into " .. out_dir)
	file:write ("# the " .. player.format .. " plugin in Ardour's " .. plan_name .. " session\n")
	for i = 1, used, 4 do
		local first, kind, third, fourth = ints[i], ints[i + 1], ints[i + 2], ints[i + 3]
		if kind < 0 then
			-- A cycle the plugin insert splits would show its MIDI twice.
			if fourth ~= 0 then fail ("the " .. player.format .. " log ran a cycle in parts") end
			file:write (string.format ("cycle %d %d %s\n", first, third, kind == -1 and "rolling" or "stopped"))
			if kind == -1 then
				last_sample = math.max (last_sample, first + third)
				if player == players[1] then cycles[#cycles + 1] = { first, third } end
			end
		else
			file:write (string.format ("%d %d %d %d\n", first, kind, third, fourth))
		end
	end
	file:close ()
end

-- The transport must have rolled from where the session starts it and, after
-- a locate, from where that went.
for _, from in ipairs { start, plan.locate and plan.locate.to } do
	local found = false
	for i, cycle in ipairs (cycles) do
		found = found or (cycle[1] == from and (i == 1 or cycles[i - 1][1] + cycles[i - 1][2] ~= from))
	end
	if not found then fail ("the transport did not start rolling at sample " .. from) end
end

-- Every tempo change of a session that wants them inside a cycle must fall
-- strictly inside one the transport rolled, not on a boundary.
if plan.changes_in_cycle then
	for i = 2, #plan.tempi do
		local change = map:sample_at (at_quarter (plan.tempi[i][1]))
		local inside = false
		for _, cycle in ipairs (cycles) do
			inside = inside or (cycle[1] < change and change < cycle[1] + cycle[2])
		end
		if not inside then fail ("the tempo change at sample " .. change .. " is not inside a rolling cycle") end
	end
end

-- Steps up to the first one after everything rolled.
local file = io.open (out_dir .. "/steps.txt", "w") or fail ("cannot write into " .. out_dir)
file:write ("# step and the sample Ardour's tempo map puts it at, in the " .. plan_name .. " session\n")
local step = 0
repeat
	local sample = step_sample (step)
	file:write (string.format ("%d %d\n", step, sample))
	step = step + 1
until sample > last_sample
file:close ()

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("ardour: played the " .. plan_name .. " session up to sample " .. last_sample)
