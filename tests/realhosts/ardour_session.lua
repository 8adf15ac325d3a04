-- One step of the Ardour check of DRV9 (run by ardour_session.sh under
-- ardour7-lua, with a JACK server of the script's own):
--   DRV9_STEP=discover  Ardour looks at its plug-in folders once (it notes a
--                     new VST3 bundle, which its scanner then indexes);
--   DRV9_STEP=find    (for the installed package) Ardour lists DRV9 in both
--                     formats, as an instrument, from the system folders;
--   DRV9_STEP=create  a session with a MIDI track playing DRV9 as its
--                     instrument: a factory preset chosen through the host,
--                     live notes in, sound out, "Output" set through the host
--                     and heard, a recorded MIDI region, saved;
--   DRV9_STEP=reopen  the saved session loaded again: the plug-in, its preset
--                     and its Output value are back, the region plays, and the
--                     session is saved once more as snapshot "reopened".
-- Every finding is printed as "CHECK <name> ok|FAIL <detail>"; the shell
-- script fails on any FAIL or on a missing "DONE".

local step    = os.getenv ("DRV9_STEP")
local format  = os.getenv ("DRV9_FORMAT")            -- "LV2" or "VST3"
local plugId  = os.getenv ("DRV9_PLUGIN_ID")         -- LV2 URI or VST3 class id
local dir     = os.getenv ("DRV9_SESSION_DIR")
local name    = os.getenv ("DRV9_SESSION_NAME")
local midiSrc = os.getenv ("DRV9_MIDI_SOURCE")        -- JACK port of the note sequencer
local work    = os.getenv ("DRV9_WORK")              -- scratch folder for recordings
local probe   = os.getenv ("DRV9_PROBE")             -- drv9_realhost_probe
local jackClient = "drv9ardour"                       -- Ardour's JACK client name here
local outputDb = -12.0                                -- the Output value the host sets

local function check (what, ok, detail)
	print (string.format ("CHECK %s %s %s", what, ok and "ok" or "FAIL", detail or ""))
end

-- Peak level (dBFS) of the track's audio outputs over the next `seconds`,
-- recorded from its JACK ports by jack_rec while Ardour keeps running (a
-- meter read from a script without a GUI holds stale peaks). NaN when the
-- recording holds non-finite samples.
local function loudest (track, seconds)
	local file = work .. "/take" .. tostring (os.time ()) .. tostring (math.random (1e6)) .. ".wav"
	local ports = ""
	for c = 0, 1 do
		ports = ports .. " '" .. jackClient .. ":" .. track:output ():audio (c):name () .. "'"
	end
	os.execute ("jack_rec -f '" .. file .. "' -d " .. seconds .. " -b 32" .. ports .. " >/dev/null 2>&1")
	local stats = io.popen ("'" .. probe .. "' wav '" .. file .. "'"):read ("*a")
	local frames, peak, nonfinite = stats:match ("frames (%d+) peak_dbfs (%S+) rms_dbfs %S+ nonfinite (%d+)")
	if not frames or tonumber (frames) < seconds * 40000 then return -math.huge end
	if tonumber (nonfinite) > 0 then return 0 / 0 end
	return tonumber (peak)
end

local function audible (level) return level == level and level > -60 and level < 20 end

-- The host's control of DRV9's "Output": for LV2 a patch property (Ardour
-- keeps no list of them for scripts, so it is found by its name among the
-- insert's property controls), for VST3 a plug-in parameter.
local function outputControl (insert)
	if format == "LV2" then
		for id = 0, 5000 do
			local c = insert:to_automatable ():automation_control (Evoral.Parameter (8 --[[PluginPropertyAutomation]], 0, id), false)
			if not c:isnil () and c:name () == "property-" .. plugId .. ":output" then return c end
		end
		return nil
	end
	local plugin = insert:plugin (0)
	local n = 0
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_control (i) and plugin:parameter_is_input (i) then
			local _, pd = plugin:get_parameter_descriptor (i, ARDOUR.ParameterDescriptor ())
			if pd[2].label == "Output" then return n end
			n = n + 1
		end
	end
	return nil
end

-- The Output value as the host sends it: plain dB for the LV2 property, the
-- normalised 0..1 value (range -24..6 dB) for the VST3 parameter.
local hostOutputValue = format == "LV2" and outputDb or (outputDb + 24) / 30

-- create_session and load_session start the engine themselves, stopping it
-- first if it runs: the steps with a session leave it to them, since a JACK
-- client stopped and reopened at once can find its callbacks still running
-- (Ardour then fails to register its own ports and crashes).
AudioEngine:set_backend ("JACK", jackClient, "")
local function engineStarted () check ("engine-started", AudioEngine:running ()) end

if step == "discover" then
	check ("engine-started", AudioEngine:start (false) == 0)
	for _ in ARDOUR.LuaAPI.list_plugins ():iter () do end
elseif step == "find" then
	check ("engine-started", AudioEngine:start (false) == 0)
	for _, f in ipairs ({ { "LV2", ARDOUR.PluginType.LV2, os.getenv ("DRV9_LV2_URI") }, { "VST3", ARDOUR.PluginType.VST3, "DRV9" } }) do
		local info = ARDOUR.LuaAPI.new_plugin_info (f[3], f[2])
		check ("installed-" .. f[1] .. "-found", not info:isnil () and info:is_instrument (),
			info:isnil () and "not listed" or (f[1] == "VST3" and "instrument, " .. tostring (info.path) or "instrument"))
	end
elseif step == "create" then
	local s = create_session (dir, name, 48000)
	engineStarted ()
	check ("session-created", s ~= nil)

	local info = ARDOUR.LuaAPI.new_plugin_info (plugId, format == "LV2" and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3)
	check ("plugin-found", not info:isnil ())
	check ("listed-as-instrument", info:is_instrument (), "category " .. tostring (info.category))
	check ("author", info.creator == "Quendal", tostring (info.creator))

	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, info, nil, nil, 1, "DRV9",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
	local track = tracks:front ()
	local proc = track:the_instrument ()
	check ("track-instrument", not proc:isnil () and proc:name () == "DRV9")
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)

	-- Ardour's preset list of the instance: the 29 factory programs.
	local names = { "Init", "Cathedral of A", "Low Choir", "Swarm", "Fifth Machine", "Microtonal Fog",
		"Volt Storm", "Shimmer Garden", "Breathing Orbs", "Tape Memory", "Ocean of Noise", "Reverse Hymn",
		"Siren Tower", "Birds at Dusk", "Space Monster", "Volleys", "Random Robot", "Berlin Five",
		"Pulser Ritual", "Techno Monster", "Flute Lead", "Arp Constellation", "Binaural VCOs", "Pressure Pad",
		"Sequenced Plates", "Piezo Percussion", "Joystick Space", "Ring Bells", "Crushed Choir" }
	local missing = ""
	for _, n in ipairs (names) do
		local ps = plugin:preset_by_label (n)
		if not (ps and ps.valid) then missing = missing .. " '" .. n .. "'" end
	end
	check ("factory-presets-listed", missing == "", missing == "" and "29 of 29" or "missing" .. missing)

	if format == "LV2" then
		-- What Ardour reads as the declared defaults: a new instance's values.
		for _, d in ipairs ({ { "master", 0.664 }, { "width", 0.5 }, { "output", 0.0 } }) do
			for id = 0, 5000 do
				local c = insert:to_automatable ():automation_control (Evoral.Parameter (8, 0, id), false)
				if not c:isnil () and c:name () == "property-" .. plugId .. ":" .. d[1] then
					check ("declared-default-" .. d[1], math.abs (c:desc ().normal - d[2]) < 1e-4,
						tostring (c:desc ().normal))
					break
				end
			end
		end
	end

	-- A keyboard preset first: the notes themselves make its sound.
	local keys = plugin:preset_by_label ("Flute Lead")
	check ("keys-preset-loaded", keys and keys.valid and plugin:load_preset (keys))

	-- Live notes from the sequencer, heard through the track and the master bus.
	track:input ():disconnect_all (nil)
	track:input ():connect (track:input ():midi (0), midiSrc, nil)
	track:output ():disconnect_all (nil)
	for c = 0, 1 do
		track:output ():connect (track:output ():audio (c), Session:master_out ():input ():audio (c):name (), nil)
	end
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
	local before = loudest (track, 3)
	check ("live-notes-sound", audible (before), string.format ("%.1f dBFS", before))

	-- Output set through the host: heard about as much quieter.
	local control = outputControl (insert)
	check ("output-control-found", control ~= nil)
	if format == "LV2" then
		control:set_value (hostOutputValue, PBD.GroupControlDisposition.NoGroup)
	else
		ARDOUR.LuaAPI.set_processor_param (proc, control, hostOutputValue)
	end
	local after = loudest (track, 3)
	local drop = before - after
	check ("host-output-heard", audible (after) and drop > -outputDb / 2 and drop < -outputDb * 2,
		string.format ("%.1f dBFS, %.1f dB quieter", after, drop))

	-- The preset the session keeps: a sequence with five cables.
	local preset = plugin:preset_by_label ("Berlin Five")
	check ("preset-loaded", preset and preset.valid and plugin:load_preset (preset))

	-- A recorded region of the live notes (it also gives the session its range).
	track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
	Session:maybe_enable_record (false)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (5000000)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (1000000)
	Session:disable_record (false, false)
	track:rec_enable_control ():set_value (0, PBD.GroupControlDisposition.NoGroup)
	local regions = track:playlist ():region_list ():size ()
	check ("region-recorded", regions == 1, regions .. " regions")

	check ("saved", Session:save_state ("", false, false, false, false, false) == 0)
	close_session ()
elseif step == "reopen" then
	local s = load_session (dir, name)
	engineStarted ()
	check ("session-loaded", s ~= nil)
	local track = Session:route_by_name ("DRV9")
	check ("track-back", not track:isnil ())
	track = track:to_track ():to_midi_track ()
	local proc = track:the_instrument ()
	check ("instrument-back", not proc:isnil () and proc:name () == "DRV9")
	local insert = proc:to_insert ()
	local plugin = insert:plugin (0)
	check ("preset-name-back", plugin:last_preset ().label == "Berlin Five", plugin:last_preset ().label)
	if format == "VST3" then
		local value = ARDOUR.LuaAPI.get_processor_param (proc, outputControl (insert), true)
		check ("output-value-back", math.abs (value - hostOutputValue) < 1e-3, tostring (value))
	end

	-- The recorded notes played from the region (no live input this time).
	track:input ():disconnect_all (nil)
	track:monitoring_control ():set_value (ARDOUR.MonitorChoice.MonitorDisk, PBD.GroupControlDisposition.NoGroup)
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	ARDOUR.LuaAPI.usleep (500000)
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	local played = loudest (track, 3)
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check ("region-plays", audible (played), string.format ("%.1f dBFS", played))

	check ("saved-again", Session:save_state ("reopened", false, false, false, false, false) == 0)
	close_session ()
end
print ("DONE")
