-- Run by ardour7-lua: plays one of the sessions below with the plugin on one
-- MIDI track per format, each followed by the "Tamborix MIDI Log" processor,
-- and writes for each format the log of every cycle and MIDI event it saw
-- (FORMAT.log) and, for every sixteenth the transport passed, the sample where
-- Ardour's tempo map puts it (steps.txt), both into TAMBORIX_OUT_DIR. Where
-- the LV2 is expected to count its pattern from a bar position of its own (a
-- run that starts past a meter change), LV2.shifts says by how many steps.
-- With TAMBORIX_POSITION_LOG_PLUGIN, that LV2 plays along on a track of its
-- own to log the positions Ardour sends (tests/hosts/ardour-position-log.lv2).
-- The constant session also records each plugin's MIDI on a record-armed
-- track of its own. Settings come from the environment:
--   TAMBORIX_ARDOUR_RATE, TAMBORIX_ARDOUR_PERIOD  instead of the session's own
--   TAMBORIX_ARDOUR_LV2_METER_START=quarters      expect the LV2 to count the
--       song's quarters after a start past a meter change, as the VST3 does;
--       "bars" (the default): bars of the meter there, as Ardour tells them
local session_dir = assert (os.getenv ("TAMBORIX_SESSION_DIR"), "TAMBORIX_SESSION_DIR not set")
local out_dir = assert (os.getenv ("TAMBORIX_OUT_DIR"), "TAMBORIX_OUT_DIR not set")
local plan_name = assert (os.getenv ("TAMBORIX_ARDOUR_SESSION"), "TAMBORIX_ARDOUR_SESSION not set")
-- FORMAT=PLUGIN_ID words, e.g. "LV2=urn:tamborix:tamborix VST3=Tamborix".
local players_wanted = assert (os.getenv ("TAMBORIX_PLAYERS"), "TAMBORIX_PLAYERS not set")
local lv2_meter_start = os.getenv ("TAMBORIX_ARDOUR_LV2_METER_START") or "bars"

local function fail (message)
	print ("ardour: " .. message)
	io.stdout:flush ()
	os.exit (1)
end

if lv2_meter_start ~= "bars" and lv2_meter_start ~= "quarters" then
	fail ("TAMBORIX_ARDOUR_LV2_METER_START is " .. lv2_meter_start .. ", not bars or quarters")
end

-- Tempo points are {quarter, bpm}; a ramped one glides to the next point's
-- tempo; note = 8 writes the tempo in eighths (bpm then counts eighths).
-- Meters are {quarter, beats per bar, beat unit}, each on a bar line.
-- Starts, locates and loops are in quarters (a start may also be a sample);
-- a start or locate in quarters goes to the first sample of that quarter.
-- A loop plays its range `passes` times after the first.
local steps_map = { { 0, 120 }, { 4, 90 }, { 8, 150 } }
local gentle_ramp = { { 0, 100 }, { 4, 100, ramped = true }, { 20, 140 } }
local long_ramp = { { 0, 90 }, { 8, 90, ramped = true }, { 32, 150 } }
local three_four_then_four = { { 0, 3, 4 }, { 3, 4, 4 } }
local four_four_then_seven_eight = { { 0, 4, 4 }, { 4, 7, 8 } }
local plans = {
	-- Stops in a silent step, so the recording ends on no note cut short.
	constant = { cycle = 1024, tempi = { { 0, 120 } }, stop_after = 7.8, record = true },
	ramp = { cycle = 256, tempi = gentle_ramp, stop_after = 24.25 },
	steps = { cycle = 1024, tempi = steps_map, stop_after = 14.25 },
	-- 300001 lies after the last change, inside step 47, which is silent.
	["steps-start"] = { cycle = 1024, tempi = steps_map, start = 300001, stop_after = 19 },
	["steps-locate"] = { cycle = 1024, tempi = steps_map, locate = { after = 2, to_sample = 300001 }, stop_after = 19 },
	-- Inside step 46, which sounds: it must sound at once.
	["steps-start-sounding"] = { cycle = 1024, tempi = steps_map, start = 293001, stop_after = 16 },
	["slowdown-in-cycle"] = { cycle = 2048, tempi = { { 0, 240 }, { 9, 60 } }, stop_after = 12, changes_in_cycle = true },
	["speedup-in-cycle"] = { cycle = 2048, tempi = { { 0, 60 }, { 3, 240 } }, stop_after = 8, changes_in_cycle = true },

	-- Ramps from gentle to steep, up and down.
	["ramp-60-200"] = { cycle = 2048, rate = 96000, tempi = { { 0, 60, ramped = true }, { 8, 200 } }, stop_after = 12 },
	["ramp-200-60"] = { cycle = 2048, rate = 96000, tempi = { { 0, 200, ramped = true }, { 8, 60 } }, stop_after = 11 },
	["ramp-160-80"] = { cycle = 1024, tempi = { { 0, 160 }, { 2, 160, ramped = true }, { 10, 80 } }, stop_after = 13 },
	["ramp-40-90"] = { cycle = 2048, rate = 44100, tempi = { { 0, 40 }, { 1, 40, ramped = true }, { 5, 90 } }, stop_after = 8 },
	["ramp-120-240"] = { cycle = 64, tempi = { { 0, 120, ramped = true }, { 8, 240 } }, stop_after = 14 },
	-- Starts, a locate and loops inside a ramp: the first step plays once.
	["ramp-start"] = { cycle = 256, tempi = long_ramp, start_at = 21, stop_after = 26 },
	["ramp-start-off-grid"] = { cycle = 1024, tempi = long_ramp, start_at = 13.61, stop_after = 18 },
	["ramp-locate"] = { cycle = 256, tempi = long_ramp, locate = { after = 2, to = 17.3 }, stop_after = 22 },
	["ramp-loop"] = { cycle = 256, tempi = gentle_ramp, loop = { from = 6, to = 14, passes = 3 } },
	["ramp-loop-off-grid"] = { cycle = 1024, tempi = gentle_ramp, loop = { from = 6.3, to = 13.9, passes = 3 } },

	-- A tempo written in eighths: 240 of them a minute is 120 quarters.
	eighths = { cycle = 1024, tempi = { { 0, 240, note = 8 } }, stop_after = 8.25 },
	["eighths-ramp"] = { cycle = 512, tempi = { { 0, 200, note = 8 }, { 4, 200, note = 8, ramped = true }, { 12, 280, note = 8 } },
	                     stop_after = 16 },

	-- Meters whose beat is not a quarter, and changes while rolling: the
	-- pattern runs on in quarters from the song's start.
	["meter-6-8"] = { cycle = 1024, meters = { { 0, 6, 8 } }, tempi = { { 0, 120 } }, stop_after = 24.25 },
	["meter-6-8-eighths"] = { cycle = 1024, meters = { { 0, 6, 8 } }, tempi = { { 0, 240, note = 8 } }, stop_after = 24.25 },
	["meter-7-8"] = { cycle = 1024, meters = { { 0, 7, 8 } }, tempi = { { 0, 120 } }, stop_after = 24.25 },
	["meter-2-2"] = { cycle = 1024, meters = { { 0, 2, 2 } }, tempi = { { 0, 120 } }, stop_after = 24.25 },
	["meter-2-2-ramp"] = { cycle = 256, meters = { { 0, 2, 2 } }, tempi = gentle_ramp, stop_after = 24.25 },
	["meter-6-8-ramp"] = { cycle = 512, meters = { { 0, 6, 8 } }, tempi = gentle_ramp, stop_after = 24.25 },
	["meter-4-4-to-3-4"] = { cycle = 1024, meters = { { 0, 4, 4 }, { 8, 3, 4 } }, tempi = { { 0, 120 } }, stop_after = 20 },
	["meter-4-4-to-5-4"] = { cycle = 1024, meters = { { 0, 4, 4 }, { 8, 5, 4 } }, tempi = { { 0, 120 } }, stop_after = 20 },
	["meter-5-4-to-4-4"] = { cycle = 1024, meters = { { 0, 5, 4 }, { 10, 4, 4 } }, tempi = { { 0, 120 } }, stop_after = 20 },
	-- Here a bar count of the new meter would move the pattern by a quarter.
	["meter-3-4-to-4-4"] = { cycle = 1024, meters = three_four_then_four, tempi = { { 0, 120 } }, stop_after = 16 },
	["meter-4-4-to-7-8"] = { cycle = 1024, meters = four_four_then_seven_eight, tempi = { { 0, 120 } }, stop_after = 16 },
	["meter-6-8-to-4-4"] = { cycle = 1024, meters = { { 0, 6, 8 }, { 6, 4, 4 } }, tempi = { { 0, 120 } }, stop_after = 16 },
	["meter-and-tempo"] = { cycle = 512, meters = { { 0, 4, 4 }, { 8, 3, 4 } }, tempi = { { 0, 120 }, { 8, 90 } }, stop_after = 17 },
	-- Past a meter change Ardour tells only bar and beat: see LV2.shifts.
	["meter-start"] = { cycle = 1024, meters = three_four_then_four, tempi = { { 0, 120 } }, start_at = 11, stop_after = 20 },
	["meter-start-off-beat"] = { cycle = 1024, meters = four_four_then_seven_eight, tempi = { { 0, 120 } }, start_at = 12.25,
	                             stop_after = 20 },
	["meter-locate"] = { cycle = 1024, meters = three_four_then_four, tempi = { { 0, 120 } }, locate = { after = 1, to = 15 },
	                     stop_after = 22 },
}
local plan = plans[plan_name] or fail ("no session called " .. plan_name)

local sample_rate = tonumber (os.getenv ("TAMBORIX_ARDOUR_RATE") or "") or plan.rate or 48000
local cycle_length = tonumber (os.getenv ("TAMBORIX_ARDOUR_PERIOD") or "") or plan.cycle
-- The dummy backend runs its cycles this much faster than real time; the
-- samples the plugin sees are the same.
local backend_speed = "10x Speed"

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
if backend:isnil () then fail ("no dummy backend") end
if backend:set_driver (backend_speed) ~= 0 then fail ("the dummy backend has no " .. backend_speed) end
backend:set_device_name ("Silence")
backend:set_sample_rate (sample_rate)
backend:set_buffer_size (cycle_length)
if AudioEngine:start (false) ~= 0 then fail ("the audio engine did not start") end
if backend:sample_rate () ~= sample_rate or backend:buffer_size () ~= cycle_length then
	fail ("the engine runs " .. backend:buffer_size () .. " samples per cycle at " .. backend:sample_rate () .. " Hz")
end

if not create_session (session_dir, "check", sample_rate) then fail ("cannot create a session in " .. session_dir) end

local function at_quarter (quarter)
	return Temporal.timepos_t.from_ticks (math.floor (quarter * Temporal.ticks_per_beat + 0.5))
end

-- Tempo map ---------------------------------------------------------------

local map = Temporal.TempoMap.fetch_writable ()
for _, meter in ipairs (plan.meters or {}) do
	map:set_meter (Temporal.Meter (meter[2], meter[3]), at_quarter (meter[1]))
end
local ramped = {}
for _, point in ipairs (plan.tempi) do
	local tempo = map:set_tempo (Temporal.Tempo (point[2], point[2], point.note or 4), at_quarter (point[1]))
	if point.ramped then ramped[#ramped + 1] = tempo end
end
-- A ramp needs the point it glides to in place first.
for _, tempo in ipairs (ramped) do map:set_ramped (tempo, true) end
Temporal.TempoMap.update (map)
map = Temporal.TempoMap.read ()

local function quarter_bpm (point) return point[2] * 4 / (point.note or 4) end

-- Make sure Ardour holds the map as meant: each point's tempo just after it
-- (at the point itself Ardour still tells the tempo before), and a ramp's
-- tempo halfway strictly between its ends.
for i, point in ipairs (plan.tempi) do
	local bpm = map:quarters_per_minute_at (at_quarter (point[1] + 1 / Temporal.ticks_per_beat))
	if math.abs (bpm - quarter_bpm (point)) > 0.01 then
		fail ("the tempo after quarter " .. point[1] .. " is " .. bpm .. " quarters a minute, not " .. quarter_bpm (point))
	end
	local next_point = plan.tempi[i + 1]
	if point.ramped then
		local halfway = map:quarters_per_minute_at (at_quarter ((point[1] + next_point[1]) / 2))
		local low, high = math.min (quarter_bpm (point), quarter_bpm (next_point)), math.max (quarter_bpm (point), quarter_bpm (next_point))
		if not (halfway > low + 1 and halfway < high - 1) then
			fail ("the ramp from quarter " .. point[1] .. " does not glide: " .. halfway .. " bpm halfway")
		end
	end
end

-- Where each meter section starts, in quarters and in bars before it, and
-- how many quarters its bars hold.
local sections = {}
do
	local bars, from, bar_quarters = 0, 0, 4
	for _, meter in ipairs (plan.meters or { { 0, 4, 4 } }) do
		local passed = (meter[1] - from) / bar_quarters
		if passed ~= math.floor (passed) then fail ("the meter at quarter " .. meter[1] .. " is not on a bar line") end
		bars, from, bar_quarters = bars + passed, meter[1], meter[2] * 4 / meter[3]
		sections[#sections + 1] = { from = from, bars = bars, bar_quarters = bar_quarters, divisions = meter[2] }
		local bbt = map:bbt_at (at_quarter (from))
		-- At its own point Ardour still tells the meter before.
		local meter_there = map:meter_at (at_quarter (from + 1 / Temporal.ticks_per_beat))
		if bbt.bars ~= bars + 1 or bbt.beats ~= 1 or bbt.ticks ~= 0 or meter_there:divisions_per_bar () ~= meter[2]
		   or meter_there:note_value () ~= meter[3] then
			fail ("quarter " .. from .. " is " .. bbt:str () .. " in " .. meter_there:divisions_per_bar () .. "/"
			      .. meter_there:note_value () .. ", not bar " .. math.floor (bars + 1) .. " of " .. meter[2] .. "/" .. meter[3])
		end
	end
end

-- How many steps ahead of the song's own count the LV2 is expected to play
-- after a run starts at this quarter. Ardour tells it bar and beat only, so
-- past a meter change it can count the bars as if the whole song were in
-- the meter there: quarters = bar x its quarters + the quarters into the bar.
local function lv2_shift_at (quarter)
	if lv2_meter_start == "quarters" then return 0 end
	local section = sections[1]
	for _, candidate in ipairs (sections) do
		if candidate.from <= quarter then section = candidate end
	end
	local shift = (section.bars * section.bar_quarters - section.from) * 4
	if shift ~= math.floor (shift) then fail ("a shift of " .. shift .. " steps at quarter " .. quarter) end
	return math.floor (shift)
end

-- The first sample at or after the quarter's place on the timeline;
-- sample_at rounds down, the distance tells whether it was exact.
local function quarter_sample (quarter)
	local position = at_quarter (quarter)
	local sample = map:sample_at (position)
	if Temporal.timepos_t (sample):distance (position):magnitude () > 0 then sample = sample + 1 end
	return sample
end

local function step_sample (step) return quarter_sample (step / 4) end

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

local function shared_memory_of (logger)
	return logger:to_insert ():plugin (0):to_luaproc ():shmem ()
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

	local player = { format = format, shm = shared_memory_of (logger) }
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

-- An LV2 of its own on a track of its own keeps what Ardour tells an LV2
-- about its transport.
local position_log = os.getenv ("TAMBORIX_POSITION_LOG_PLUGIN") or ""
if position_log ~= "" then
	local info = ARDOUR.LuaAPI.new_plugin_info (position_log, ARDOUR.PluginType.LV2)
	if info:isnil () then fail ("Ardour does not know the LV2 " .. position_log) end
	local track = Session:new_midi_track (midi, stereo, false, info, nil, nil, 1, "Positions", order,
	                                      ARDOUR.TrackMode.Normal, true, false):front ()
	if track:isnil () or track:nth_plugin (0):isnil () then fail ("cannot build the track that logs Ardour's positions") end
end

-- Loop range --------------------------------------------------------------

-- Lua cannot make a range the loop range, so the session is saved with a
-- range marker, which becomes the loop range in the file, and loaded again.
local loop_start
if plan.loop then
	loop_start = quarter_sample (plan.loop.from)
	local loop_end = quarter_sample (plan.loop.to)
	local range = Session:locations ():add_range (Temporal.timepos_t (loop_start), Temporal.timepos_t (loop_end))
	if not range then fail ("cannot add a range") end
	range:set_name ("tamborix-loop")
	Session:save_state ("", false, false, false, false, false)
	close_session ()

	local path = session_dir .. "/check.ardour"
	local file = io.open (path, "r") or fail ("cannot read " .. path)
	local text = file:read ("a")
	file:close ()
	local found
	text, found = text:gsub ('(<Location [^>]-name="tamborix%-loop"[^>]-flags=")IsRangeMarker"', '%1IsAutoLoop,IsHidden"')
	if found ~= 1 then fail ("no range marker to make the loop range in " .. path) end
	file = io.open (path, "w") or fail ("cannot write " .. path)
	file:write (text)
	file:close ()

	if not load_session (session_dir, "check") then fail ("cannot load the session again") end
	map = Temporal.TempoMap.read ()
	local loop = Session:locations ():auto_loop_location ()
	if not loop or loop:start ():samples () ~= loop_start or loop:_end ():samples () ~= loop_end then
		fail ("the session has no loop range from sample " .. loop_start .. " to " .. loop_end)
	end
	for _, player in ipairs (players) do
		local track = Session:route_by_name (player.format)
		if track:isnil () or track:nth_plugin (1):isnil () then fail ("the loaded session lost the " .. player.format .. " track") end
		player.shm = shared_memory_of (track:nth_plugin (1))
	end
end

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

local start = plan.start or (plan.start_at and quarter_sample (plan.start_at)) or 0
locate (start, ARDOUR.LocateTransportDisposition.MustStop)
wait_until ("the locate to " .. start, function ()
	return Session:transport_sample () == start and not Session:transport_rolling ()
end)
-- Let the plugin see a few stopped cycles before rolling.
ARDOUR.LuaAPI.usleep (30000)
if plan.record then Session:maybe_enable_record (false) end

local locate_to
if plan.loop then
	-- Looping starts at the loop range's start and rolls.
	start = loop_start
	Session:request_play_loop (true, true)
	wait_until ("the loop to start", function () return Session:transport_rolling () end)
	local passes, last = 0, Session:transport_sample ()
	wait_until ("the loop to come back " .. plan.loop.passes .. " times", function ()
		local now = Session:transport_sample ()
		if now < last then passes = passes + 1 end
		last = now
		return passes >= plan.loop.passes and now > loop_start
	end)
else
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	if plan.locate then
		locate_to = plan.locate.to_sample or quarter_sample (plan.locate.to)
		local leave = map:sample_at (at_quarter (plan.locate.after))
		wait_until ("quarter " .. plan.locate.after, function () return Session:transport_sample () >= leave end)
		locate (locate_to, ARDOUR.LocateTransportDisposition.MustRoll)
		wait_until ("the locate to " .. locate_to, function ()
			return Session:transport_sample () >= locate_to and Session:transport_rolling ()
		end)
	end
	local stop = map:sample_at (at_quarter (plan.stop_after))
	wait_until ("quarter " .. plan.stop_after, function () return Session:transport_sample () > stop end)
end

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
	file:write ("# the " .. player.format .. " plugin in Ardour's " .. plan_name .. " session at " .. sample_rate .. " Hz, "
	            .. cycle_length .. " samples a cycle\n")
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
-- a locate, from where that went; a loop must have come back to its start.
local starts_found = {}
for i, cycle in ipairs (cycles) do
	if i == 1 or cycles[i - 1][1] + cycles[i - 1][2] ~= cycle[1] then
		starts_found[cycle[1]] = (starts_found[cycle[1]] or 0) + 1
	end
end
for _, from in ipairs { start, locate_to } do
	if not starts_found[from] then fail ("the transport did not start rolling at sample " .. from) end
end
if plan.loop and starts_found[loop_start] < plan.loop.passes + 1 then
	fail ("the loop started at sample " .. loop_start .. " only " .. starts_found[loop_start] .. " times")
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

-- Runs that start past a meter change, by their first sample.
file = io.open (out_dir .. "/LV2.shifts", "w") or fail ("cannot write into " .. out_dir)
file:write ("# run start and how many steps ahead the LV2 plays there (" .. lv2_meter_start .. ")\n")
-- Sessions that start or locate to a sample have one meter throughout.
local run_quarters = { [start] = plan.start_at or (plan.loop and plan.loop.from) or 0 }
if locate_to then run_quarters[locate_to] = plan.locate.to or 0 end
for sample, quarter in pairs (run_quarters) do
	local shift = lv2_shift_at (quarter)
	if shift ~= 0 then file:write (string.format ("%d %d\n", sample, shift)) end
end
file:close ()

Session:save_state ("", false, false, false, false, false)
close_session ()
print ("ardour: played the " .. plan_name .. " session up to sample " .. last_sample)
