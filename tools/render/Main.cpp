// drv9-render: plays a preset through the real DRV9 processor and writes a WAV
// file, so anyone can hear a preset without a host.

#include "processor/DRV9Processor.h"
#include "DemoGestures9.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace
{
// Exit status codes: 1 for a bad command line, 2 for a preset or MIDI file that cannot be used, 3
// for a failed WAV write.
constexpr int kBadOption = 1;
constexpr int kBadPreset = 2;
constexpr int kWriteFailed = 3;

const char* kUsage = "usage: drv9-render [options] PRESET -o OUT.wav\n"
                     "\n"
                     "PRESET is a factory preset name (\"Berlin Five\", any case), its index 0..28,\n"
                     "or a preset file (.json).\n"
                     "\n"
                     "  -o, --output FILE       WAV file to write (24-bit stereo)\n"
                     "  -l, --length SECONDS    length of the render (default 10)\n"
                     "  -r, --rate HZ           sample rate (default 48000)\n"
                     "  -s, --oversampling N    engine oversampling 1, 2 or 4 (default 2)\n"
                     "  -k, --keys \"1 2\"        drone keys to hold for the whole render (1..6)\n"
                     "  -m, --midi FILE         a standard MIDI file to play\n"
                     "  -d, --demo              play the preset's demo gestures (drone keys, notes, moves)\n"
                     "  -b, --block N           host block size (default 512)\n"
                     "      --list              list the factory presets with their demo gestures\n"
                     "  -h, --help              this text\n";

int fail (int code, const juce::String& message)
{
    std::fprintf (stderr, "drv9-render: %s\n", message.toRawUTF8());
    return code;
}

// Accepts only digits and at most one dot, so "-1", "1e3" and "+2" are rejected while ".5" and
// "48000" pass; the value is written only on success.
bool parseNumber (const juce::String& text, double& value)
{
    const auto t = text.trim();
    if (t.isEmpty() || !t.containsOnly ("0123456789.") || t.indexOfChar ('.') != t.lastIndexOfChar ('.'))
        return false;
    value = t.getDoubleValue();
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;

    juce::String presetArg, outputPath, keysArg, midiPath;
    // Oversampling starts at -1 to mean not given, in which case the preset's own quality setting
    // is left as it is.
    double lengthSeconds = 10.0, rate = 48000.0, oversampling = -1.0, block = 512.0;
    bool demo = false, list = false, keysGiven = false;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg { juce::CharPointer_UTF8 (argv[i]) };
        // Takes the next argument as this option's value and moves i past it, so the main loop
        // does not read it as the preset; it fails when the option is last.
        auto value = [&] (juce::String& out)
        {
            if (i + 1 >= argc)
                return false;
            out = juce::String (juce::CharPointer_UTF8 (argv[++i]));
            return true;
        };
        auto number = [&] (double& out)
        {
            juce::String text;
            return value (text) && parseNumber (text, out);
        };

        // Help prints and exits at once, but options before it have already been checked and can
        // fail first.
        if (arg == "-h" || arg == "--help")
        {
            std::fputs (kUsage, stdout);
            return 0;
        }
        // A repeated option overwrites the earlier value.
        if (arg == "-o" || arg == "--output")
        {
            if (!value (outputPath))
                return fail (kBadOption, "--output needs a file name");
        }
        else if (arg == "-l" || arg == "--length")
        {
            if (!number (lengthSeconds) || lengthSeconds <= 0.0 || lengthSeconds > 3600.0)
                return fail (kBadOption, "--length needs a number of seconds above 0 and at most 3600");
        }
        else if (arg == "-r" || arg == "--rate")
        {
            if (!number (rate) || rate < 8000.0 || rate > 384000.0)
                return fail (kBadOption, "--rate needs a sample rate from 8000 to 384000 Hz");
        }
        else if (arg == "-s" || arg == "--oversampling")
        {
            if (!number (oversampling) || (oversampling != 1.0 && oversampling != 2.0 && oversampling != 4.0))
                return fail (kBadOption, "--oversampling must be 1, 2 or 4");
        }
        else if (arg == "-b" || arg == "--block")
        {
            // The block size must be a whole number, so 512.5 is rejected even though it parses.
            if (!number (block) || block < 1.0 || block > 65536.0 || block != std::floor (block))
                return fail (kBadOption, "--block needs a whole number of samples from 1 to 65536");
        }
        else if (arg == "-k" || arg == "--keys")
        {
            if (!value (keysArg))
                return fail (kBadOption, "--keys needs a list such as \"1 2\"");
            keysGiven = true;
        }
        else if (arg == "-m" || arg == "--midi")
        {
            if (!value (midiPath))
                return fail (kBadOption, "--midi needs a MIDI file");
        }
        else if (arg == "-d" || arg == "--demo")
            demo = true;
        else if (arg == "--list")
            list = true;
        else if (arg.startsWith ("-") && arg.length() > 1)
            return fail (kBadOption, "unknown option " + arg + " (see --help)");
        else if (presetArg.isEmpty())
            presetArg = arg;
        else
            return fail (kBadOption, "more than one preset given: \"" + presetArg + "\" and \"" + arg + "\"");
    }

    // No user presets: a user preset is rendered by giving its file.
    DRV9Processor processor{ juce::File() };
    const auto factory = processor.presetList();

    // Listing needs no preset or output, so it runs before those checks and exits.
    if (list)
    {
        for (size_t i = 0; i < factory->size(); ++i)
        {
            const auto& e = (*factory)[i];
            std::printf ("%2d  %-20s %-13s keys: %-10s notes: %s\n", (int) i, e.name.toRawUTF8(),
                         e.category.toRawUTF8(), e.json["demoKeys"].toString().toRawUTF8(),
                         e.json["demoNotes"].toString().toRawUTF8());
        }
        return 0;
    }
    if (presetArg.isEmpty())
        return fail (kBadOption, "no preset given (see --help)");
    if (outputPath.isEmpty())
        return fail (kBadOption, "no output file given: use -o OUT.wav");

    // The preset: a factory index, a factory name, or a file.
    juce::var presetJson;
    int factoryIndex = -1;
    // One to three digits are always read as a factory index: "007" is preset 7, and "99" fails
    // even if a file of that name exists.
    if (presetArg.containsOnly ("0123456789") && presetArg.length() <= 3)
    {
        factoryIndex = presetArg.getIntValue();
        if (factoryIndex >= (int) factory->size())
            return fail (kBadPreset, "no factory preset " + presetArg + " (there are " +
                                         juce::String ((int) factory->size()) + ", from 0)");
    }
    else
    {
        // The match ignores case, and with duplicate names the last one wins because the loop does
        // not stop.
        for (size_t i = 0; i < factory->size(); ++i)
            if ((*factory)[i].name.equalsIgnoreCase (presetArg))
                factoryIndex = (int) i;
    }
    if (factoryIndex >= 0)
    {
        processor.loadPreset (factoryIndex);
        presetJson = (*factory)[(size_t) factoryIndex].json;
    }
    else
    {
        // A file path is taken relative to the working directory.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (presetArg);
        if (!file.existsAsFile())
            return fail (kBadPreset, "\"" + presetArg + "\" is neither a factory preset nor a file (try --list)");
        juce::FileInputStream in (file);
        if (!in.openedOk())
            return fail (kBadPreset, "cannot read " + file.getFullPathName());
        presetJson = nv::parseJson9 (in.readEntireStreamAsString());
        // Anything that does not parse to a JSON object is refused before it reaches the
        // processor.
        if (presetJson.getDynamicObject() == nullptr)
            return fail (kBadPreset, file.getFullPathName() + " is not a preset (not a JSON object)");
        processor.loadPresetData (nv::presetFromJson9 (presetJson));
    }

    // What to play.
    nv::DemoGestures9 gestures;
    juce::String error;
    // The gestures are read from the preset JSON, which is why a factory preset keeps its JSON
    // next to loading it.
    if (demo && !nv::demoGesturesOf9 (presetJson, gestures, error))
        return fail (kBadPreset, "the preset's demo gestures do not read: " + error);
    if (keysGiven)
    {
        nv::DemoGestures9 extra;
        if (!nv::parseDemoGestures9 (keysArg, {}, extra, error))
            return fail (kBadOption, "--keys: " + error);
        // Keys from --keys are appended to any demo keys rather than replacing them.
        gestures.keys.insert (gestures.keys.end(), extra.keys.begin(), extra.keys.end());
    }
    juce::MidiMessageSequence midiSequence;
    if (midiPath.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (midiPath);
        juce::FileInputStream in (file);
        juce::MidiFile midiFile;
        if (!in.openedOk() || !midiFile.readFrom (in))
            return fail (kBadPreset, "cannot read MIDI file " + file.getFullPathName());
        // Times are converted to seconds before the tracks are merged, all at offset 0, and the
        // merged sequence is sorted by time.
        midiFile.convertTimestampTicksToSeconds();
        for (int t = 0; t < midiFile.getNumTracks(); ++t)
            midiSequence.addSequence (*midiFile.getTrack (t), 0.0);
        midiSequence.sort();
    }

    if (oversampling > 0.0)
        processor.setExtValue ("quality", oversampling == 1.0 ? 0.0f : (oversampling == 2.0 ? 1.0f : 2.0f));

    const int blockSize = (int) block;
    // For example, 10 s at 48000 Hz is 480000 samples.
    const auto total = (juce::int64) std::llround (lengthSeconds * rate);
    // No inputs and two outputs, so each block starts from a cleared buffer rather than input
    // audio.
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    nv::DemoPerformer9 performer (processor, gestures, rate);
    performer.addMidi (midiSequence);

    juce::AudioBuffer<float> out (2, (int) total);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    const bool showProgress = lengthSeconds >= 30.0;
    int lastTenth = 0;
    const auto started = std::chrono::steady_clock::now();
    // With 480000 samples and blocks of 512, 937 full blocks are followed by one of 256 samples.
    for (juce::int64 pos = 0; pos < total; pos += blockSize)
    {
        const int n = (int) std::min<juce::int64> (blockSize, total - pos);
        // Keeps the allocated memory when shrinking for the short last block.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        performer.prepareBlock (pos, n, midi);
        processor.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, (int) pos, buffer, ch, 0, n);

        // The share done in tenths, for example 4 after 40% of the samples; a block that crosses
        // several tenths prints only the latest.
        const int tenth = (int) (10 * (pos + n) / total);
        if (showProgress && tenth > lastTenth)
        {
            lastTenth = tenth;
            std::fprintf (stderr, "\rrendering %s: %3d %%", processor.getCurrentPresetName().toRawUTF8(), tenth * 10);
            std::fflush (stderr);
        }
    }
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    if (showProgress)
        std::fputc ('\n', stderr);

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    outFile.deleteFile();
    // Deleting first keeps the stream from appending to an old file.
    auto stream = std::make_unique<juce::FileOutputStream> (outFile);
    if (!stream->openedOk())
        return fail (kWriteFailed, "cannot write " + outFile.getFullPathName());
    juce::WavAudioFormat wav;
    // A 24-bit stereo writer is made at the render rate.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    // If no writer is made, the stream is still owned by its unique_ptr and is deleted on return.
    if (writer == nullptr)
        return fail (kWriteFailed, "cannot write a WAV file at " + juce::String (rate) + " Hz");
    // Releasing only after the writer exists stops the stream from being deleted twice.
    stream.release(); // the writer owns the stream now
    if (!writer->writeFromAudioSampleBuffer (out, 0, out.getNumSamples()))
        return fail (kWriteFailed, "writing " + outFile.getFullPathName() + " failed");
    // Destroying the writer finishes and closes the file before the summary is printed.
    writer.reset();

    const float peak = out.getMagnitude (0, out.getNumSamples());
    // Combines the channels as the root of their mean square: channel RMS levels 0.5 and 0.3 give
    // sqrt(0.17), about 0.41.
    const double rms = std::sqrt (0.5 * (std::pow (out.getRMSLevel (0, 0, out.getNumSamples()), 2.0) +
                                         std::pow (out.getRMSLevel (1, 0, out.getNumSamples()), 2.0)));
    std::printf ("%s: \"%s\", %.1f s at %.0f Hz -> %s\n", "drv9-render", processor.getCurrentPresetName().toRawUTF8(),
                 lengthSeconds, rate, outFile.getFullPathName().toRawUTF8());
    // Silence prints as -200 dBFS rather than minus infinity; 10 s rendered in 0.5 s gives a
    // real-time factor of 20.0x.
    std::printf ("peak %.1f dBFS, RMS %.1f dBFS, real-time factor %.1fx (%.2f s to render)\n",
                 juce::Decibels::gainToDecibels (peak, -200.0f), juce::Decibels::gainToDecibels ((float) rms, -200.0f),
                 wall > 0.0 ? lengthSeconds / wall : 0.0, wall);
    return 0;
}
