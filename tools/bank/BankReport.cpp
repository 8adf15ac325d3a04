// drv9-bank-report: plays every factory preset (or every preset file of a
// folder) with its demo gestures through the real processor and writes what a
// sound designer checks across a bank: a table of loudness, peak, balance,
// stereo image, sub-bass, onset, release tail and movement (Markdown and CSV),
// and a contact sheet of spectrograms (PNG).

#include "BankPlay9.h"

#include "processor/DRV9Processor.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdio>

namespace
{
// Printed for -h, and after an unknown option or an option that is missing its value.
const char* kUsage = "usage: drv9-bank-report [options]\n"
                     "\n"
                     "  -o, --output DIR      where bank.md, bank.csv and contact-sheet.png go (default bank-report)\n"
                     "      --from DIR        the preset files of DIR (sorted by name) instead of the factory bank\n"
                     "  -l, --length SECONDS  length of each render (default 20)\n"
                     "      --release SECONDS keys and notes are let go here at the latest (default 10)\n"
                     "  -h, --help            this text\n";

// Everything the table, the CSV and the contact sheet need from one preset's render, kept after
// the render itself is dropped.
struct Row
{
    juce::String name, category;
    nv::BankMetrics9 m;
    std::vector<float> spectrogram;
    std::vector<double> bands;
    // Release time in seconds, -1 for a preset that plays itself; drawn as a vertical line on its
    // tile.
    double release = -1.0;
    juce::StringArray faults;
};

// Spectrogram size for each preset, which is also the tile size in pixels on the contact sheet,
// one pixel per cell.
constexpr int kColumns = 400, kRows = 150;

juce::String fixed (double v, int places)
{
    return juce::String (v, places);
}

juce::String tailText (const nv::BankMetrics9& m)
{
    // A dash when there is no release; a tail that had not ended by the end of the render gets a >
    // prefix, as in >9.87.
    if (m.tailSeconds < 0.0)
        return "-";
    return (m.tailEnds ? "" : ">") + fixed (m.tailSeconds, 2);
}

juce::Colour heat (float db)
{
    // -110 dBFS black, through blue, violet and orange, to pale yellow at -10 dBFS.
    const float t = juce::jlimit (0.0f, 1.0f, (db + 110.0f) / 100.0f);
    static const juce::Colour stops[] = { juce::Colour (0xff000000), juce::Colour (0xff1b1464),
                                          juce::Colour (0xff7b1fa2), juce::Colour (0xffe8590c),
                                          juce::Colour (0xffffe680) };
    // Four segments of 25 dB each. -60 dBFS gives t = 0.5 and x = 2, exactly the middle stop. t =
    // 1 gives i = 3 with fraction 1, the last stop, so the lookup never reads past the array.
    const float x = t * 4.0f;
    const int i = juce::jmin (3, (int) x);
    return stops[i].interpolatedWith (stops[i + 1], x - (float) i);
}

juce::Image contactSheet (const std::vector<Row>& rows, double seconds)
{
    // Three tiles per line, each with an 18 px label above it and 8 px gaps around it: with 400 px
    // tiles the sheet is 3 × 408 + 8 = 1232 px wide.
    const int perLine = 3, tileW = kColumns, tileH = kRows, label = 18, gap = 8;
    const int lines = ((int) rows.size() + perLine - 1) / perLine;
    juce::Image image (juce::Image::RGB, perLine * (tileW + gap) + gap, lines * (tileH + label + gap) + gap, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202020));
    g.setFont (juce::Font (13.0f));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& row = rows[i];
        const int x0 = gap + (int) (i % perLine) * (tileW + gap);
        const int y0 = gap + (int) (i / perLine) * (tileH + label + gap);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String ((int) i) + "  " + row.name + "   " + fixed (row.m.loudnessLufs, 1) + " LUFS, " +
                        fixed (row.m.balanceDb, 1) + " dB L/R",
                    x0, y0, tileW, label, juce::Justification::centredLeft);
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r)
                image.setPixelAt (x0 + c, y0 + label + tileH - 1 - r,
                                  heat (row.spectrogram[(size_t) r * kColumns + (size_t) c]));
        // 100 Hz, 1 kHz and 10 kHz, and the release.
        g.setColour (juce::Colours::white.withAlpha (0.25f));
        for (double f : { 100.0, 1000.0, 10000.0 })
        {
            // Same log mapping as the rows of spectrogram9: 1 kHz sits at log(50)/log(1000) ≈
            // 0.566 of the height, 84 px up a 150 px tile.
            const int y = y0 + label + tileH - 1 - (int) (std::log (f / 20.0) / std::log (1000.0) * tileH);
            g.drawHorizontalLine (y, (float) x0, (float) (x0 + tileW));
        }
        if (row.release >= 0.0)
        {
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            // The columns span the whole render, so the release sits at release / seconds of the
            // tile width; this matches only when the render lasted `seconds`.
            const int x = x0 + (int) (row.release / seconds * tileW);
            g.drawVerticalLine (x, (float) (y0 + label), (float) (y0 + label + tileH));
        }
    }
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    // Lives until main returns, around all the JUCE work below.
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::String outDir = "bank-report", fromDir;
    nv::BankPlayOptions9 options;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // An option that takes a value but comes last has none to take, and falls through to the
        // bad-option branch.
        const bool hasValue = i + 1 < argc;
        if (arg == "-h" || arg == "--help")
        {
            std::fputs (kUsage, stdout);
            return 0;
        }
        if ((arg == "-o" || arg == "--output") && hasValue)
            outDir = argv[++i];
        else if (arg == "--from" && hasValue)
            fromDir = argv[++i];
        else if ((arg == "-l" || arg == "--length") && hasValue)
            options.seconds = juce::String (argv[++i]).getDoubleValue();
        else if (arg == "--release" && hasValue)
            options.releaseAt = juce::String (argv[++i]).getDoubleValue();
        else
        {
            std::fprintf (stderr, "drv9-bank-report: bad option %s\n%s", argv[i], kUsage);
            return 1;
        }
    }
    // Written as a negation, so a NaN fails too; a non-numeric argument reads as 0 and is
    // rejected.
    if (!(options.seconds > 1.0 && options.seconds <= 600.0 && options.releaseAt > 0.0 &&
          options.releaseAt < options.seconds))
    {
        std::fprintf (stderr,
                      "drv9-bank-report: the release must fall inside the render (0 < release < length <= 600)\n");
        return 1;
    }

    // The presets: the factory bank, or the files of a folder.
    std::vector<juce::var> presets;
    if (fromDir.isEmpty())
    {
        // A processor with no user preset folder, used only to read the factory list.
        DRV9Processor processor{ juce::File() };
        const auto factory = processor.presetList();
        for (const auto& e : *factory)
            presets.push_back (e.json);
    }
    else
    {
        const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (fromDir);
        auto files = dir.findChildFiles (juce::File::findFiles, false, "*.json");
        // Sorting the File objects orders them by path, which within one folder means by name.
        std::sort (files.begin(), files.end());
        for (const auto& f : files)
            presets.push_back (juce::JSON::parse (f.loadFileAsString()));
        if (presets.empty())
        {
            std::fprintf (stderr, "drv9-bank-report: no preset files in %s\n", dir.getFullPathName().toRawUTF8());
            return 2;
        }
    }

    std::vector<Row> rows;
    for (const auto& json : presets)
    {
        Row row;
        // Missing fields read as empty strings.
        row.name = json["name"].toString();
        row.category = json["category"].toString();
        nv::BankRender9 render;
        juce::String error;
        // No user preset folder for the render either. The first preset that fails to play stops
        // the whole report with code 2.
        if (!nv::playPreset9 (json, juce::File(), options, render, error))
        {
            std::fprintf (stderr, "drv9-bank-report: %s: %s\n", row.name.toRawUTF8(), error.toRawUTF8());
            return 2;
        }
        row.m = nv::measureBank9 (render);
        row.release = render.release;
        row.spectrogram = nv::spectrogram9 (render, kColumns, kRows);
        // The spectra compared below all cover the same stretch for every preset, from 0 to the
        // latest release time.
        row.bands = nv::bandSpectrum9 (render, 0.0, options.releaseAt);
        for (const auto& fault : nv::bankFaults9 (row.m))
            row.faults.add (fault);
        std::fprintf (stderr, "%-20s %6.1f LUFS\n", row.name.toRawUTF8(), row.m.loudnessLufs);
        rows.push_back (std::move (row));
    }

    // The closest pair of spectra: no two presets may sound alike.
    double closest = 1e9;
    juce::String closestPair;
    for (size_t a = 0; a < rows.size(); ++a)
        for (size_t b = a + 1; b < rows.size(); ++b)
        {
            const double d = nv::spectralDistance9 (rows[a].bands, rows[b].bands);
            if (d < closest)
                closest = d, closestPair = "\"" + rows[a].name + "\" and \"" + rows[b].name + "\"";
        }

    juce::String md, csv;
    md << "| # | Preset | LUFS | Peak dBFS | L/R dB | Corr | Mono dB | <20 Hz % | Onset s | Tail s | Move dB | Outside "
          "bounds |\n"
       << "|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    // In the CSV the name and the faults are quoted, but the category is not.
    csv << "index,name,category,lufs,peak_dbfs,lr_db,correlation,mono_drop_db,sub20_percent,onset_s,tail_s,tail_ends,"
           "movement_db,faults\n";
    int outside = 0;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rows[i];
        const auto& m = r.m;
        // Counts presets with at least one fault, not the faults themselves.
        outside += r.faults.isEmpty() ? 0 : 1;
        md << "| " << (int) i << " | " << r.name << " | " << fixed (m.loudnessLufs, 1) << " | " << fixed (m.peakDb, 1)
           << " | " << fixed (m.balanceDb, 1) << " | " << fixed (m.correlation, 2) << " | " << fixed (m.monoDropDb, 1)
           << " | " << fixed (100.0 * m.sub20Share, 1) << " | " << fixed (m.onsetSeconds, 3) << " | " << tailText (m)
           << " | " << fixed (m.movementDb, 1) << " | " << r.faults.joinIntoString ("; ") << " |\n";
        csv << (int) i << ",\"" << r.name << "\"," << r.category << "," << fixed (m.loudnessLufs, 2) << ","
            << fixed (m.peakDb, 2) << "," << fixed (m.balanceDb, 2) << "," << fixed (m.correlation, 3) << ","
            << fixed (m.monoDropDb, 2) << "," << fixed (100.0 * m.sub20Share, 2) << "," << fixed (m.onsetSeconds, 4)
            << "," << fixed (m.tailSeconds, 2) << "," << (m.tailEnds ? 1 : 0) << "," << fixed (m.movementDb, 2) << ",\""
            << r.faults.joinIntoString ("; ") << "\"\n";
    }
    md << "\nClosest spectra: " << closestPair << ", " << fixed (closest, 2)
       << " dB apart. Presets outside the bounds: " << outside << " of " << (int) rows.size() << ".\n";

    const auto dir = juce::File::getCurrentWorkingDirectory().getChildFile (outDir);
    dir.createDirectory();
    const auto sheetFile = dir.getChildFile ("contact-sheet.png");
    // Deleted first because a juce::FileOutputStream appends to an existing file, so the bytes of
    // an old sheet would stay in front of the new ones.
    sheetFile.deleteFile();
    juce::FileOutputStream sheet (sheetFile);
    // The writes run in order and stop at the first failure; the contact sheet is only drawn
    // inside this condition, after both text files are written.
    if (!dir.getChildFile ("bank.md").replaceWithText (md) || !dir.getChildFile ("bank.csv").replaceWithText (csv) ||
        !sheet.openedOk() || !juce::PNGImageFormat().writeImageToStream (contactSheet (rows, options.seconds), sheet))
    {
        std::fprintf (stderr, "drv9-bank-report: cannot write into %s\n", dir.getFullPathName().toRawUTF8());
        return 3;
    }
    // The Markdown table also goes to standard output, after the progress lines on standard error.
    std::fputs (md.toRawUTF8(), stdout);
    std::printf ("\nwritten: %s/{bank.md,bank.csv,contact-sheet.png}\n", dir.getFullPathName().toRawUTF8());
    return 0;
}
