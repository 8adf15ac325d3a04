// Mends two faults in the dsp.ttl that JUCE 7.0.5 writes for the LV2 bundle.
// Runs after JUCE's own manifest step; running it twice changes nothing.
//
// 1. Choice parameters: JUCE gives each scale point its normalised position
//    (0, 0.2, 0.4, ...) while the parameter's range is the plain index range
//    (0..5). Hosts then show the wrong labels and send the wrong values. The
//    k-th scale point of a parameter gets the value k, its choice index.
// 2. The optional audio input: JUCE marks its ports connectionOptional, but
//    its LV2 wrapper enables every bus and copies from the input ports on every
//    run, so a host that leaves them unconnected crashes the plug-in. The input
//    ports are declared required instead: hosts connect them (silence when
//    there is nothing to feed).
//
// Usage: drv9_lv2_ttl_fix path/to/dsp.ttl

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

bool replaceAll (std::string& text, const std::string& from, const std::string& to)
{
    bool changed = false;
    for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
    {
        text.replace (at, from.size(), to);
        changed = true;
    }
    return changed;
}

// Renumbers the scale points of every parameter block ("plug:id ... .\n\n").
int renumberScalePoints (std::string& text)
{
    int blocks = 0;
    const std::string scale = "lv2:scalePoint ";
    const std::string value = "rdf:value ";
    for (size_t at = text.find (scale); at != std::string::npos; at = text.find (scale, at + 1))
    {
        int k = 0;
        // The block end moves as numbers change length: look it up each time.
        for (size_t v = text.find (value, at); v != std::string::npos && v < text.find (" .\n", at);
             v = text.find (value, v + 1))
        {
            const size_t start = v + value.size();
            const size_t end = text.find (" ;", start);
            if (end == std::string::npos)
                break;
            text.replace (start, end - start, std::to_string (k++));
        }
        ++blocks;
    }
    return blocks;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s dsp.ttl\n", argv[0]);
        return 2;
    }

    std::string text;
    {
        std::ifstream in (argv[1], std::ios::binary);
        if (! in)
        {
            std::fprintf (stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        text = buffer.str();
    }

    const int choiceParameters = renumberScalePoints (text);
    replaceAll (text,
                "pg:group plug:input_group_1 ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n",
                "pg:group plug:input_group_1 ;\n");

    std::ofstream out (argv[1], std::ios::binary | std::ios::trunc);
    out << text;
    if (! out)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf ("%s: %d choice parameters renumbered, audio input declared required\n", argv[1], choiceParameters);
    return 0;
}
