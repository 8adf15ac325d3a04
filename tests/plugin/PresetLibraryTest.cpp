// The preset list, the host program interface, applying and capturing
// presets, and saving user presets.

#include "PresetTestSupport.h"

#include <csignal>
#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Expected values for one factory preset: its name, category, cable count and key sequence length.
// Each row is compared with the list entry at the same index, so the rows must follow the
// processor's list order.
struct FactoryRow
{
    const char* name;
    const char* category;
    size_t cables;
    int keySteps;
};

// Rows in program order. Later tests load presets by index into this order: 8 is "Breathing Orbs",
// 17 is "Berlin Five" and 24 is "Sequenced Plates". Adding a factory preset means changing the
// count of 29 here and in the checks below.
const FactoryRow kFactory[29] = {
    { "Init", "Init", 0, 0 },
    { "Cathedral of A", "Drone", 0, 0 },
    { "Low Choir", "Drone", 0, 0 },
    { "Swarm", "Drone", 0, 0 },
    { "Fifth Machine", "Drone", 0, 0 },
    { "Microtonal Fog", "Drone", 2, 0 },
    { "Volt Storm", "Drone", 0, 0 },
    { "Shimmer Garden", "Ambient", 0, 0 },
    { "Breathing Orbs", "Ambient", 2, 0 },
    { "Tape Memory", "Ambient", 0, 0 },
    { "Ocean of Noise", "Ambient", 2, 0 },
    { "Reverse Hymn", "Ambient", 0, 0 },
    { "Siren Tower", "Sci-Fi", 0, 0 },
    { "Birds at Dusk", "Sci-Fi", 0, 0 },
    { "Space Monster", "Sci-Fi", 0, 0 },
    { "Volleys", "Sci-Fi", 0, 0 },
    { "Random Robot", "Sci-Fi", 2, 0 },
    { "Berlin Five", "Sequence", 5, 0 },
    { "Pulser Ritual", "Sequence", 4, 0 },
    { "Techno Monster", "Sequence", 5, 0 },
    { "Flute Lead", "Keys", 0, 0 },
    { "Arp Constellation", "Keys", 0, 0 },
    { "Binaural VCOs", "Keys", 0, 0 },
    { "Pressure Pad", "Keys", 2, 0 },
    { "Sequenced Plates", "Keys", 0, 16 },
    { "Piezo Percussion", "Experimental", 2, 0 },
    { "Joystick Space", "Experimental", 3, 0 },
    { "Ring Bells", "Experimental", 1, 0 },
    { "Crushed Choir", "Experimental", 0, 0 },
};

using PresetLibrary = TempPresetFolder;
} // namespace

// Checks every factory entry three ways: the list entry, the host's program name, and the record
// parsed back from the entry's JSON.
TEST_F (PresetLibrary, FactoryListMatchesTheTableAndStartsOnInit)
{
    auto& p = makeProcessor();
    ASSERT_EQ (p.getNumPrograms(), 29);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getCurrentPresetName(), "Init");
    for (int i = 0; i < 29; ++i)
    {
        SCOPED_TRACE (kFactory[i].name);
        const auto& entry = (*p.presetList())[(size_t) i];
        EXPECT_TRUE (entry.isFactory);
        EXPECT_EQ (entry.name, kFactory[i].name);
        EXPECT_EQ (entry.category, kFactory[i].category);
        EXPECT_EQ (p.getProgramName (i), kFactory[i].name);
        // Parsing the stored JSON again proves that the file's text and the table agree through
        // the real reader.
        const auto record = nv::presetFromJson9 (entry.json);
        EXPECT_EQ (record.name, kFactory[i].name);
        EXPECT_EQ (record.category, kFactory[i].category);
        EXPECT_EQ (record.cables.size(), kFactory[i].cables);
        EXPECT_EQ (record.keySeqLength, kFactory[i].keySteps);
        // Every panel key of a factory file names a real row, and there are 11 to 82.
        auto* panel = entry.json["panel"].getDynamicObject();
        ASSERT_NE (panel, nullptr);
        EXPECT_GE (panel->getProperties().size(), 11);
        EXPECT_LE (panel->getProperties().size(), 82);
        // A negative index from panelIndex9 means an unknown key, so any misspelt panel id in a
        // factory file fails here.
        for (const auto& member : panel->getProperties())
            EXPECT_GE (nv::panelIndex9 (member.name.toString().toRawUTF8()), 0) << member.name.toString();
        // Settings keys name real, non-system settings.
        for (const auto& member : entry.json["settings"].getDynamicObject()->getProperties())
        {
            // The ASSERT keeps a negative index from being used to read extParams9 on the next
            // line.
            const int s = nv::extIndex9 (member.name.toString().toRawUTF8());
            ASSERT_GE (s, 0) << member.name.toString();
            EXPECT_FALSE (nv::extParams9()[(size_t) s].system);
        }
        // Every cable of a factory file survives the reader.
        EXPECT_EQ ((size_t) entry.json["cables"].size(), record.cables.size());
    }
    // Invalid indices answer "Init".
    for (int i : { -1, 29, 1000 })
        EXPECT_EQ (p.getProgramName (i), "Init");
}

TEST_F (PresetLibrary, InitAndTheDescribedPresetsHoldTheirValues)
{
    // plain() reads through the processor, so it can only be used after makeProcessor.
    auto& p = makeProcessor();
    // Init is applied at construction.
    EXPECT_FLOAT_EQ (plain ("mix_vol1"), 0.6f);
    EXPECT_FLOAT_EQ (plain ("mix_vol2"), 0.6f);
    for (const char* id :
         { "mix_vol3", "mix_vol4", "mix_vol5", "mix_vol6", "mix_vol7", "mix_vol8", "mix_vol9", "mix_vol10" })
        EXPECT_EQ (plain (id), 0.0f) << id;
    EXPECT_FLOAT_EQ (plain ("master"), 0.664f);
    EXPECT_EQ (plain ("lfoa_wave"), 1.0f); // default 2 clamped by the range
    // Init carries no settings, so loading it leaves every extra setting at its default.
    const auto init = nv::presetFromJson9 ((*p.presetList())[0].json);
    EXPECT_EQ (init.settings.size(), 0);

    using namespace nv::jk9;
    // Index 8 has two cables in its table row. Their order and colours must match the file
    // exactly.
    const auto orbs = nv::presetFromJson9 ((*p.presetList())[8].json);
    EXPECT_EQ (orbs.cables, (std::vector<nv::Cable9>{ { lfoa_out, d1_cvin, "red" }, { lfoa_out, d2_cvin, "yellow" } }));

    // Index 17 has five cables, compared in file order.
    const auto berlin = nv::presetFromJson9 ((*p.presetList())[17].json);
    EXPECT_EQ (berlin.cables, (std::vector<nv::Cable9>{ { seq_cvout, vcoa_voct, "red" },
                                                        { seq_cvout, vcob_voct, "blue" },
                                                        { seq_gateout, ega_gate, "yellow" },
                                                        { seq_gateout, egb_gate, "green" },
                                                        { ega_out, flt_cvl, "white" } }));

    // Index 24 is the only factory entry with key steps (16).
    const auto plates = nv::presetFromJson9 ((*p.presetList())[24].json);
    EXPECT_TRUE (plates.cables.empty());
    ASSERT_EQ (plates.settings.size(), 3);
    EXPECT_EQ ((double) plates.settings["kb_mode"], 2.0);
    EXPECT_EQ ((double) plates.settings["kb_scale"], 11.0);
    EXPECT_EQ ((double) plates.settings["kb_bpm"], 118.0);
    const int steps[16] = { 0, 3, 7, 10, 12, 10, 7, 3, 0, 5, 7, 12, 15, 12, 7, 5 };
    ASSERT_EQ (plates.keySeqLength, 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (plates.keySeq[i], steps[i]);

    // loadPreset both applies the record and sets the current program, unlike loadPresetData.
    p.loadPreset (24);
    EXPECT_EQ (plain ("kb_mode"), 2.0f);
    EXPECT_EQ (plain ("kb_scale"), 11.0f);
    EXPECT_FLOAT_EQ (plain ("kb_bpm"), 118.0f);
    EXPECT_EQ (p.getCurrentProgram(), 24);
    EXPECT_EQ (p.getCurrentPresetName(), "Sequenced Plates");
}

// A user file is listed only if it is a top-level .json file holding a JSON object. Its name comes
// from "name" or, failing that, from the file name.
TEST_F (PresetLibrary, UserFilesAreListedAfterTheFactoryInPathOrder)
{
    writeFile ("B.json", R"({"name": "Bee"})");
    writeFile ("a.json", R"({"name": "Ay"})");
    writeFile ("nameless.json", R"({"panel": {"master": 0.2}})");
    // Unparseable JSON is not listed.
    writeFile ("broken.json", R"({"name": "Broken")");
    // A top-level array is not an object, so it is not listed.
    writeFile ("array.json", R"([1, 2])");
    // The wrong extension is not listed, even with valid content.
    writeFile ("notes.txt", R"({"name": "Text"})");
    ASSERT_TRUE (folder.getChildFile ("sub").createDirectory());
    // Files in subfolders are not listed, so the scan does not descend into them.
    ASSERT_TRUE (folder.getChildFile ("sub/deep.json").replaceWithText (R"({"name": "Deep"})"));

    auto& p = makeProcessor();
    // 29 factory entries plus "Ay", "Bee" and "nameless" make 32.
    ASSERT_EQ (p.getNumPrograms(), 32);
    // "a.json" sorts before "B.json". In plain byte order 'B' (0x42) would precede 'a' (0x61), so
    // the path order here ignores case.
    EXPECT_EQ (p.getProgramName (29), "Ay");
    EXPECT_EQ (p.getProgramName (30), "Bee");
    EXPECT_EQ (p.getProgramName (31), "nameless"); // no "name": the file name
    for (int i = 29; i < 32; ++i)
    {
        EXPECT_FALSE ((*p.presetList())[(size_t) i].isFactory);
        EXPECT_EQ ((*p.presetList())[(size_t) i].category, "User");
    }
    // A user entry keeps the file it came from.
    EXPECT_EQ ((*p.presetList())[29].file, folder.getChildFile ("a.json"));

    // A rescan after files vanish drops them but keeps the current program.
    p.loadPreset (31);
    // The panel of nameless.json sets master to 0.2.
    EXPECT_FLOAT_EQ (plain ("master"), 0.2f);
    EXPECT_EQ (p.getCurrentPresetName(), "Init"); // the record's own name: absent means "Init"
    ASSERT_TRUE (folder.getChildFile ("a.json").deleteFile());
    ASSERT_TRUE (folder.getChildFile ("nameless.json").deleteFile());
    // 32 minus the two deleted files leaves 30 entries.
    p.rescanUserPresets();
    EXPECT_EQ (p.getNumPrograms(), 30);
    // The current index stays 31 even though the list now ends at 29.
    EXPECT_EQ (p.getCurrentProgram(), 31);
    // Out-of-range program changes are ignored.
    p.setCurrentProgram (30);
    // Both 30 and -1 lie outside a 30-entry list, so neither changes the program.
    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 31);
    EXPECT_EQ (p.getCurrentPresetName(), "Init");
}

TEST_F (PresetLibrary, MissingFolderGivesNoUserPresets)
{
    // The folder is removed before the processor is built, which shows that a missing folder is
    // simply read as empty.
    ASSERT_TRUE (folder.deleteRecursively());
    auto& p = makeProcessor();
    EXPECT_EQ (p.getNumPrograms(), 29);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
}

// The test program runs in a temporary home folder (Main.cpp): a processor
// made with the default folder reads and writes there, not in the user's own.
TEST (PresetFolder, TheDefaultFolderInTestsIsNotTheUsersOwn)
{
    const auto folder = DRV9Processor::defaultUserPresetFolder();
    EXPECT_TRUE (folder.getFullPathName().endsWith ("Quendal/DRV9/Presets")) << folder.getFullPathName();
    // getpwuid reads the account database rather than HOME, so realHome is the account's real home
    // even when the test redirects HOME.
    const auto* account = getpwuid (getuid());
    ASSERT_NE (account, nullptr);
    const juce::File realHome (account->pw_dir);
    EXPECT_FALSE (folder.isAChildOf (realHome)) << folder.getFullPathName();
    // The marker in the temporary home's name shows the folder sits under the test home.
    EXPECT_TRUE (folder.getFullPathName().contains ("drv9-test-home-")) << folder.getFullPathName();
}

TEST_F (PresetLibrary, LoadingAppliesPanelAndSettingsAndLeavesSystemSettings)
{
    auto& p = makeProcessor();
    // Non-default system settings and a non-default Keys Mode.
    p.setExtValue ("quality", 2.0f);
    p.setExtValue ("output", -6.0f);
    p.setExtValue ("panel", 3.0f);
    p.setExtValue ("midi_drone", 0.0f);
    p.setExtValue ("bend_range", 7.0f);
    p.setExtValue ("kb_mode", 1.0f);
    p.setExtValue ("drift", 0.9f);
    // Controller 7 is mapped to master. The check near the end shows that loading keeps this
    // mapping.
    p.midiLearn().assign (7, nv::master);

    // Any row or setting the record does not set keeps the Preset9 default, and loading applies
    // those defaults too.
    nv::Preset9 record;
    record.name = "Applied";
    record.panel[nv::d1_tune1] = 1.7f;                                  // clamped to 1
    record.panel[nv::d2_tune1] = -3.0f;                                 // clamped to 0
    record.panel[nv::vcoa_wave] = 4.6f;                                 // nearest choice
    record.panel[nv::fx_cart_l] = 99.0f;                                // last choice
    record.panel[nv::master] = std::numeric_limits<float>::quiet_NaN(); // not a number: default
    record.settings.set ("kb_scale", 11.0);
    record.settings.set ("kb_bpm", 500.0); // clamped to 300
    record.settings.set ("quality", 0.0);  // system: ignored
    // An unknown settings key is skipped without failing the load.
    record.settings.set ("unknown", 1.0);
    // loadPresetData applies the record but leaves the program index alone.
    p.loadPresetData (record);

    EXPECT_EQ (plain ("d1_tune1"), 1.0f);
    EXPECT_EQ (plain ("d2_tune1"), 0.0f);
    // 4.6 rounds to the nearest choice, 5.
    EXPECT_EQ (plain ("vcoa_wave"), 5.0f);
    // 99 clamps to 12, the last cartridge choice.
    EXPECT_EQ (plain ("fx_cart_l"), 12.0f);
    // NaN falls back to the row's default of 0.75, not to Init's 0.664.
    EXPECT_FLOAT_EQ (plain ("master"), 0.75f);
    EXPECT_EQ (plain ("kb_mode"), 0.0f); // absent: back to "Keyboard"
    // drift is absent from the record, so it returns to its default of 0.3 instead of keeping 0.9.
    EXPECT_FLOAT_EQ (plain ("drift"), 0.3f);
    EXPECT_EQ (plain ("kb_scale"), 11.0f);
    EXPECT_EQ (plain ("kb_bpm"), 300.0f);
    EXPECT_EQ (plain ("quality"), 2.0f);
    EXPECT_EQ (plain ("output"), -6.0f);
    EXPECT_EQ (plain ("panel"), 3.0f);
    EXPECT_EQ (plain ("midi_drone"), 0.0f);
    EXPECT_EQ (plain ("bend_range"), 7.0f);
    EXPECT_EQ (p.midiLearn().mapping (7), (int) nv::master);
    EXPECT_EQ (p.getCurrentPresetName(), "Applied");
    EXPECT_EQ (p.getCurrentProgram(), 0); // only loadPreset sets the program
}

TEST_F (PresetLibrary, KeySequenceAndCablesReachTheAudioThread)
{
    auto& p = makeProcessor();
    // Preparing first lets renderBlocks run real blocks that take pending data.
    p.prepareToPlay (48000.0, 256);

    // Each load should fire each UI notice exactly once.
    int cablesChanged = 0, presetChanged = 0;
    p.setUiCallback (DRV9Processor::UiNotice::cablesChanged, [&] { ++cablesChanged; });
    p.setUiCallback (DRV9Processor::UiNotice::presetChanged, [&] { ++presetChanged; });

    p.loadPreset (24); // Sequenced Plates: 16 steps
    EXPECT_EQ (cablesChanged, 1);
    EXPECT_EQ (presetChanged, 1);
    EXPECT_EQ (p.currentAsPreset ("x", "").keySeqLength, 16); // pending, not yet taken
    // This renders one block of 256 samples, which is where the engine takes the pending sequence.
    renderBlocks (p, 256, 256);
    EXPECT_EQ (p.audioEngine().keySeqLength, 16);
    EXPECT_EQ (p.audioEngine().keySeq[2], 7);

    p.loadPreset (17); // Berlin Five: five cables, empty key sequence
    // The cable table maps each input jack to its source. It changes on the message thread at
    // once, while the engine's copy changes only after a block.
    EXPECT_EQ (p.cableStore().table()[(size_t) nv::jk9::flt_cvl], nv::jk9::ega_out);
    EXPECT_EQ (p.cableStore().table()[(size_t) nv::jk9::vcob_voct], nv::jk9::seq_cvout);
    renderBlocks (p, 256, 256);
    // The empty sequence replaces the 16 steps from the previous preset.
    EXPECT_EQ (p.audioEngine().keySeqLength, 0);
    EXPECT_EQ (p.audioEngine().cableSource[nv::jk9::ega_gate], nv::jk9::seq_gateout);
    EXPECT_EQ (p.currentAsPreset ("x", "").keySeqLength, 0);
}

TEST_F (PresetLibrary, CaptureReadsThePublishedSequenceNotTheEngine)
{
    // The engine's sequence belongs to the audio thread; the message thread
    // reads the copy published at the end of each block.
    auto& p = makeProcessor();
    p.prepareToPlay (48000.0, 256);
    renderBlocks (p, 256, 256); // takes Init's empty pending sequence

    const int recorded[4] = { 5, 9, -1, 12 };
    // This writes straight into the engine, standing for a sequence the audio thread recorded.
    std::copy (std::begin (recorded), std::end (recorded), p.audioEngine().keySeq);
    p.audioEngine().keySeqLength = 4;
    EXPECT_EQ (p.currentAsPreset ("x", "").keySeqLength, 0); // not yet published

    // One block publishes the engine's four steps.
    renderBlocks (p, 256, 256);
    auto captured = p.currentAsPreset ("x", "");
    ASSERT_EQ (captured.keySeqLength, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (captured.keySeq[i], recorded[i]);
    // The slot just past the length holds -1.
    EXPECT_EQ (captured.keySeq[4], -1);
}

TEST_F (PresetLibrary, CaptureHoldsOnlyChangedNonSystemSettings)
{
    auto& p = makeProcessor();
    p.setExtValue ("kb_mode", 2.0f);
    p.setExtValue ("drift", 0.30005f); // within 0.0001 of the default
    p.setExtValue ("quality", 0.0f);   // system
    // setValue sets a panel row by index, whereas setExtValue sets a setting by id.
    p.setValue (nv::fx_x, 0.125f);
    p.setCables ({ { nv::jk9::lfob_out, nv::jk9::fx_cvx, "green" } });
    const auto record = p.currentAsPreset ("Mine", "User");
    EXPECT_EQ (record.name, "Mine");
    EXPECT_EQ (record.category, "User");
    // Only kb_mode remains: drift is within tolerance of its default and quality is a system
    // setting.
    ASSERT_EQ (record.settings.size(), 1);
    EXPECT_EQ ((double) record.settings["kb_mode"], 2.0);
    EXPECT_EQ (record.panel[nv::fx_x], 0.125f);
    ASSERT_EQ (record.cables.size(), 1u);
    EXPECT_EQ (record.cables[0].color, "green");
}

TEST_F (PresetLibrary, SavingWritesReadableFilesAndOverwritesByName)
{
    auto& p = makeProcessor();
    p.setValue (nv::d1_tune3, 0.3125f);
    p.setValue (nv::vcoa_wave, 3.0f);
    p.setExtValue ("kb_scale", 5.0f);
    p.setCables (
        { { nv::jk9::lfoa_out, nv::jk9::d1_cvin, "red" }, { nv::jk9::seq_cvout, nv::jk9::vcoa_voct, "blue" } });
    // Apart from three key steps, this record keeps Preset9 defaults. It is applied later to reset
    // the state before the second save.
    nv::Preset9 seq;
    seq.keySeqLength = 3;
    seq.keySeq[0] = 0;
    seq.keySeq[1] = 7;
    seq.keySeq[2] = -1;

    // Surrounding spaces are trimmed, and the preset keeps the colon in its name. Only the file
    // name goes through createLegalFileName.
    ASSERT_TRUE (p.saveUserPreset ("  My: Pad  "));
    const auto file = folder.getChildFile (juce::File::createLegalFileName ("My: Pad") + ".json");
    ASSERT_TRUE (file.existsAsFile());
    // 29 factory entries plus the new file make 30.
    EXPECT_EQ (p.getNumPrograms(), 30);
    EXPECT_EQ (p.getCurrentProgram(), 29);
    EXPECT_EQ (p.getCurrentPresetName(), "My: Pad");

    // UTF-8 without a byte-order mark, every line break "\r\n".
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto* b = static_cast<const unsigned char*> (bytes.getData());
    // A byte-order mark would make the first byte 0xEF rather than '{'.
    EXPECT_EQ (b[0], '{');
    const auto text = bytes.toString();
    EXPECT_TRUE (text.contains ("\r\n"));
    // Once every "\r\n" is removed, any '\n' left would be a bare line feed.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (nv::presetFromJson9 (juce::JSON::parse (text)).category, "User");

    // Saving the same name again replaces the file: one entry, made current.
    p.loadPresetData (seq);
    p.setValue (nv::d1_tune3, 0.75f);
    ASSERT_TRUE (p.saveUserPreset ("My: Pad"));
    EXPECT_EQ (p.getNumPrograms(), 30);
    EXPECT_EQ (p.getCurrentProgram(), 29);
    // Saving by the same name replaced the file rather than adding a second one.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false).size(), 1);

    // The file loads back to the same panel, settings, cables and sequence.
    p.loadPreset (0);
    // Init leaves kb_scale at 0 before the saved file is loaded back.
    EXPECT_EQ (plain ("kb_scale"), 0.0f);
    p.loadPreset (29);
    EXPECT_EQ (plain ("d1_tune3"), 0.75f);
    EXPECT_EQ (plain ("vcoa_wave"), 2.0f); // the default record's value, applied before the second save
    EXPECT_EQ (plain ("kb_scale"), 0.0f);
    // The sequence is read while it is still pending from the file, since no block has run.
    const auto back = p.currentAsPreset ("", "");
    EXPECT_EQ (back.cables.size(), 0u);
    ASSERT_EQ (back.keySeqLength, 3);
    EXPECT_EQ (back.keySeq[1], 7);
    EXPECT_EQ (back.keySeq[2], -1);

    EXPECT_FALSE (p.saveUserPreset ("   ")); // an empty name saves nothing
}

TEST_F (PresetLibrary, SavedValuesOfEveryKindComeBack)
{
    auto& p = makeProcessor();
    p.setValue (nv::d1_tune3, 0.3125f);
    p.setValue (nv::vcoa_wave, 3.0f);
    p.setValue (nv::fx_cart_r, 11.0f);
    p.setExtValue ("kb_scale", 5.0f);
    p.setExtValue ("kb_bpm", 97.5f);
    const std::vector<nv::Cable9> patch{ { nv::jk9::lfoa_out, nv::jk9::d1_cvin, "red" },
                                         { nv::jk9::seq_cvout, nv::jk9::vcoa_voct, "blue" } };
    p.setCables (patch);
    ASSERT_TRUE (p.saveUserPreset ("Kinds"));
    // This snapshot is taken after saving, so it matches what was written.
    const auto before = p.currentAsPreset ("", "");

    // Loading "Swarm" first moves the state away, so the reload has to restore everything.
    p.loadPreset (3);
    p.loadPreset (29);
    const auto after = p.currentAsPreset ("", "");
    // Every panel row is compared, traced by its id.
    for (int row = 0; row < nv::kPanelCount9; ++row)
        EXPECT_FLOAT_EQ (after.panel[row], before.panel[row]) << nv::panelParam9 (row).id;
    EXPECT_EQ (after.settings, before.settings);
    EXPECT_EQ (after.cables, patch);
    // A fractional setting survives the file round trip.
    EXPECT_EQ (plain ("kb_bpm"), 97.5f);
}

namespace
{
// Caps the size of any file this process writes, as a full disk would.
struct FileSizeLimit
{
    // Writing past the soft RLIMIT_FSIZE raises SIGXFSZ, which would end the process by default.
    // With the signal ignored, the write fails with EFBIG instead, and the test carries on.
    explicit FileSizeLimit (rlim_t bytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &previous);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }
    // The limit is restored before the handler, so no SIGXFSZ can arrive under the old handler
    // while the cap is still set.
    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }
    // This holds the limits in force before the constructor ran.
    rlimit previous{};
    void (*previousHandler) (int) = nullptr;
};
} // namespace

TEST_F (PresetLibrary, AFailedWriteKeepsTheOldFile)
{
    auto& p = makeProcessor();
    p.setValue (nv::d1_tune1, 0.25f);
    ASSERT_TRUE (p.saveUserPreset ("Keep"));
    const auto file = folder.getChildFile ("Keep.json");
    const auto good = file.loadFileAsString();
    // Over 2000 characters, the file is sure to exceed the 1000-byte cap used below.
    ASSERT_GT (good.length(), 2000);

    p.setValue (nv::d1_tune1, 0.875f);
    // This makes program 5 current, so an unchanged program afterwards shows the failed save did
    // not switch to the user entry.
    p.loadPreset (5);
    bool saved = true;
    {
        // The scope ends before the file is read back, so the limit is lifted by then.
        const FileSizeLimit full (1000); // the new text is several kilobytes
        saved = p.saveUserPreset ("Keep");
    }
    EXPECT_FALSE (saved);
    EXPECT_EQ (file.loadFileAsString(), good);
    // No temporary file is left beside it, and the list and name are unchanged.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 5);
    EXPECT_EQ (p.getCurrentPresetName(), p.getProgramName (5));
    EXPECT_EQ (p.getNumPrograms(), 30);

    // The same helper, on its own, with a target that does not exist yet.
    const auto fresh = folder.getChildFile ("fresh.json");
    {
        const FileSizeLimit full (10);
        // "x\n" repeated 100 times is 200 bytes, well over the cap of 10.
        EXPECT_FALSE (nv::writeTextFileSafely9 (fresh, juce::String::repeatedString ("x\n", 100)));
    }
    // A failed write leaves no partial file behind.
    EXPECT_FALSE (fresh.exists());
    EXPECT_TRUE (nv::writeTextFileSafely9 (fresh, "a\nb"));
    // Line feeds are written as "\r\n".
    EXPECT_EQ (fresh.loadFileAsString(), "a\r\nb");
}
