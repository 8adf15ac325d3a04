// Decodes a PNG written by the snapshot mode and checks it: its size, and
// that it shows something (many colours, light and dark areas), not a blank.
//
//     drv9_png_check file.png width height [height tolerance [size-only]]
//
// "size-only" skips the blank test (a manual view built without its text).
// Prints the measured figures; exits 0 when the picture passes, 1 otherwise.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>
#include <set>

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::cerr << "usage: drv9_png_check file.png width height [height tolerance [size-only]]\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const int width = std::atoi (argv[2]), height = std::atoi (argv[3]);
    const int tolerance = argc > 4 ? std::atoi (argv[4]) : 0;
    const bool sizeOnly = argc > 5 && juce::String (argv[5]) == "size-only";

    juce::FileInputStream in (file);
    juce::PNGImageFormat png;
    if (!in.openedOk() || !png.canUnderstand (in))
    {
        std::cout << file.getFileName() << ": not a PNG file\n";
        return 1;
    }
    in.setPosition (0);
    const auto image = png.decodeImage (in);
    if (!image.isValid())
    {
        std::cout << file.getFileName() << ": does not decode\n";
        return 1;
    }

    std::set<juce::uint32> colours;
    double sum = 0.0, sumSq = 0.0;
    int n = 0;
    for (int y = 0; y < image.getHeight(); y += 3)
        for (int x = 0; x < image.getWidth(); x += 3, ++n)
        {
            const auto c = image.getPixelAt (x, y);
            colours.insert (c.getARGB() & 0xFFF0F0F0u);
            const double v = c.getPerceivedBrightness();
            sum += v;
            sumSq += v * v;
        }
    const double mean = sum / n, spread = std::sqrt (juce::jmax (0.0, sumSq / n - mean * mean));
    std::cout << file.getFileName() << ": " << image.getWidth() << " x " << image.getHeight() << ", " << colours.size()
              << " colours, brightness " << mean << " +- " << spread << "\n";

    bool ok = image.getWidth() == width && std::abs (image.getHeight() - height) <= tolerance;
    if (!ok)
        std::cout << "  expected " << width << " x " << height << " (height +- " << tolerance << ")\n";
    if (!sizeOnly && (colours.size() < 200 || spread < 0.05))
    {
        std::cout << "  looks blank\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
