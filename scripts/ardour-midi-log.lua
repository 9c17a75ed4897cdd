ardour {
	["type"]    = "dsp",
	name        = "Tamborix MIDI Log",
	category    = "Utility",
	license     = "MIT",
	author      = "Tamborix",
	description = [[Passes MIDI through and logs every cycle the transport rolls and every MIDI event,
at transport samples, into shared memory for the script that runs the session.]]
}

-- A recorded MIDI file keeps positions in ticks, coarser than the few samples
-- the check allows; here each event keeps the sample it came at.
--
-- Shared memory, in ints: [0] ints used, [1] set once the log is full, then
-- records of four: a cycle is START, -1 (rolling) or -2 (stopped), LENGTH,
-- OFFSET; an event is SAMPLE, STATUS, DATA1, DATA2.
local capacity = 1 << 20
local header = 2

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = -1, audio_out = -1 } }
end

function dsp_init (rate)
	self:shmem ():allocate (header + capacity)
	self:shmem ():atomic_set_int (0, 0)
	self:shmem ():atomic_set_int (1, 0)
end

function dsp_configure (ins, outs)
	n_out = outs
end

local was_rolling = false

function dsp_runmap (bufs, in_map, out_map, n_samples, offset)
	ARDOUR.DSP.process_map (bufs, n_out, in_map, out_map, n_samples, offset)

	local shm = self:shmem ()
	local rolling = Session:transport_rolling ()
	local events = bufs:get_midi (in_map:get (ARDOUR.DataType ("midi"), 0)):table ()
	-- Stopped cycles matter only when they carry MIDI or end a run.
	if not rolling and not was_rolling and #events == 0 then return end
	was_rolling = rolling

	local used = shm:atomic_get_int (0)
	if used + 4 * (#events + 1) > capacity then
		shm:atomic_set_int (1, 1)
		return
	end

	local log = shm:to_int (header):array ()
	local start = Session:transport_sample ()
	log[used + 1], log[used + 2], log[used + 3], log[used + 4] = start, rolling and -1 or -2, n_samples, offset
	used = used + 4
	for _, event in ipairs (events) do
		local bytes = event:buffer ():array ()
		local size = event:size ()
		log[used + 1] = start + event:time ()
		log[used + 2] = bytes[1]
		log[used + 3] = size > 1 and bytes[2] or 0
		log[used + 4] = size > 2 and bytes[3] or 0
		used = used + 4
	end
	shm:atomic_set_int (0, used)
end
