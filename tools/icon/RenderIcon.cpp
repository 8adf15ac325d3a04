// Renders DRV9's application icon (resources/desktop/drv9.svg) into the PNG
// sizes the desktop package installs next to the SVG, through JUCE's own SVG
// drawing, so nothing outside the project's build is needed.
//
// Usage: drv9_icon_render path/to/drv9.svg output-folder
//        writes drv9-48.png, drv9-128.png and drv9-256.png

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s drv9.svg output-folder\n", argv[0]);
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::File svgFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    auto drawable = juce::Drawable::createFromSVGFile (svgFile);
    if (drawable == nullptr)
    {
        std::fprintf (stderr, "%s: not an SVG drawing\n", argv[1]);
        return 1;
    }
    folder.createDirectory();
    for (const int size : { 48, 128, 256 })
    {
        juce::Image image (juce::Image::ARGB, size, size, true);
        {
            juce::Graphics g (image);
            drawable->drawWithin (g, { 0.0f, 0.0f, (float) size, (float) size }, juce::RectanglePlacement::centred, 1.0f);
        }
        const auto file = folder.getChildFile ("drv9-" + juce::String (size) + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (! out.openedOk() || ! png.writeImageToStream (image, out))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
