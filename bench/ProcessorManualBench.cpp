// The manual's page (it rides in the JUCE benchmark binary): parsing a
// manual-sized document, laying it out for a window width (every resize and
// language change), and painting one screen of it at the top, in the middle
// and as the whole page. A screen's paint lays out only the blocks it shows,
// so it costs the same wherever the page is scrolled.

#include "manual/Page.h"

#include <benchmark/benchmark.h>

namespace
{

// About 70 KB of Markdown: 12 chapters of headings, paragraphs, items, a
// quote and a table each.
juce::String manualSizedDocument()
{
    juce::String s;
    for (int chapter = 1; chapter <= 12; ++chapter)
    {
        s << "# Chapter " << chapter << "\n\n";
        for (int section = 1; section <= 4; ++section)
        {
            s << "## Section " << chapter << "." << section << "\n\n";
            for (int p = 0; p < 4; ++p)
                s << "The **drones** drift slowly against each other while the orbs follow the light in the room; "
                     "the `d1_tune1` knob sets the first oscillator and every paragraph here takes several lines "
                     "in a window of ordinary width.\n\n";
            s << "- a bullet item with a few words\n- another one\n1. a numbered step\n2. and the next\n\n";
            s << "> A quote that warns about something loud.\n\n";
        }
        s << "| Jack | Normal | Range |\n|---|---|---|\n";
        for (int row = 0; row < 8; ++row)
            s << "| `d" << row << "_gate` | drone key " << row << " | 0 to 10 V |\n";
        s << "\n";
    }
    return s;
}

const juce::String& document()
{
    static const juce::String doc = manualSizedDocument();
    return doc;
}

void parseManual (benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize (nv::manual::parse (document()));
    state.counters["kbytes"] = (double) document().getNumBytesAsUTF8() / 1024.0;
}

void layoutManual (benchmark::State& state)
{
    nv::manual::Page page;
    page.blocks = nv::manual::parse (document());
    for (auto _ : state)
        page.layoutFor ((int) state.range (0));
    state.counters["blocks"] = (double) page.blocks.size();
    state.counters["page_height"] = page.totalHeight;
}

// Argument: where the screen starts, in hundredths of the page; 100 paints
// the whole page instead.
void paintManual (benchmark::State& state)
{
    nv::manual::Page page;
    page.blocks = nv::manual::parse (document());
    page.layoutFor (800);
    const int screen = 700;
    const bool whole = state.range (0) >= 100;
    const int top = whole ? 0 : (int) ((page.totalHeight - screen) * state.range (0) / 100);
    const int height = whole ? page.totalHeight : screen;
    juce::Image target (juce::Image::RGB, 800, height, false);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        g.setOrigin (0, -top);
        g.reduceClipRegion (0, top, 800, height);
        page.paint (g);
    }
}

} // namespace

BENCHMARK (parseManual)->Unit (benchmark::kMillisecond);
BENCHMARK (layoutManual)->Arg (800)->Arg (1400)->Unit (benchmark::kMillisecond);
BENCHMARK (paintManual)->Arg (0)->Arg (50)->Arg (100)->Unit (benchmark::kMillisecond);
