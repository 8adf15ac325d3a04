// Mends what JUCE 7.0.5 writes into the DRV9 LV2 bundle, so that hosts see the
// instrument as it is. Runs after JUCE's own manifest step; running it twice
// changes nothing.
//
// dsp.ttl:
// 1. Choice parameters: JUCE gives each scale point its normalised position
//    (0, 0.2, 0.4, ...) while the parameter's range is the plain index range
//    (0..5). Hosts then show the wrong labels and send the wrong values. The
//    k-th scale point of a parameter gets the value k, its choice index.
// 2. The optional audio input: JUCE marks its ports connectionOptional, but
//    its LV2 wrapper enables every bus and copies from the input ports on every
//    run, so a host that leaves them unconnected crashes the plug-in. The input
//    ports are declared required instead: hosts connect them (silence when
//    there is nothing to feed).
// 3. Defaults: JUCE declares each parameter's table default, but a new
//    instance plays the "Init" preset, which sets the mixer volumes and the
//    master level to other values. The declared default of every parameter the
//    Init preset names becomes the value Init gives it, so a host that resets a
//    control to its default, or draws a new automation lane, lands where a new
//    instance starts.
// 4. Author: JUCE writes "foaf:mbox <>", an empty address that resolves to the
//    dsp.ttl file itself, which hosts then show as the author's e-mail. The
//    line goes; the author keeps name and homepage.
//
// manifest.ttl:
// 5. The instrument class: lilv (and every host built on it, JUCE's own and
//    Ardour included) only knows that lv2:InstrumentPlugin is a kind of
//    generator plug-in, labelled "Instrument", when the LV2 core vocabulary
//    bundle (lv2core) is installed, which is a development package on most Linux
//    distributions. Without it the plug-in is an unclassified "Plugin", and
//    Ardour neither lists it as an instrument nor feeds its MIDI track's notes
//    into it as one. The manifest declares the two classes itself, with the
//    labels and parents lv2core 1.18 gives them, so the
//    bundle classifies on a machine that has nothing but the host, and on a
//    machine that has lv2core the triples are the same ones.
//
// Usage: drv9_lv2_ttl_fix path/to/DRV9.lv2 path/to/init-preset.json

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace
{

bool readFile (const std::string& path, std::string& text)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    std::stringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
}

bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool> (out);
}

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

// The "id": number members of one flat object member ("panel", "settings") of
// a preset file. The preset files are written by this project: flat objects
// of numbers, no nesting inside these two.
bool readNumberMembers (const std::string& json, const std::string& member, std::map<std::string, std::string>& out)
{
    const size_t key = json.find ("\"" + member + "\"");
    if (key == std::string::npos)
        return false;
    const size_t open = json.find ('{', key);
    const size_t close = json.find ('}', open);
    if (open == std::string::npos || close == std::string::npos)
        return false;

    for (size_t at = json.find ('"', open); at != std::string::npos && at < close; at = json.find ('"', at))
    {
        const size_t idEnd = json.find ('"', at + 1);
        const size_t colon = json.find (':', idEnd);
        if (idEnd == std::string::npos || colon == std::string::npos || colon > close)
            return false;
        const std::string id = json.substr (at + 1, idEnd - at - 1);
        size_t numStart = json.find_first_not_of (" \t\r\n", colon + 1);
        size_t numEnd = json.find_first_of (",}\r\n \t", numStart);
        const std::string number = json.substr (numStart, numEnd - numStart);
        char* parsedEnd = nullptr;
        std::strtod (number.c_str(), &parsedEnd);
        if (number.empty() || *parsedEnd != '\0')
            return false;
        out[id] = number;
        at = numEnd;
    }
    return true;
}

// Sets the lv2:default of the parameter block "plug:<id>"; false when the
// parameter is not in the description.
bool setDefault (std::string& text, const std::string& id, const std::string& value)
{
    const size_t block = text.find ("\nplug:" + id + "\n\ta lv2:Parameter ;");
    if (block == std::string::npos)
        return false;
    const size_t blockEnd = text.find (" .\n", block);
    const std::string key = "\tlv2:default ";
    const size_t at = text.find (key, block);
    if (at == std::string::npos || at > blockEnd)
        return false;
    const size_t start = at + key.size();
    const size_t end = text.find (" ;", start);
    text.replace (start, end - start, value);
    return true;
}

const char* const instrumentClasses =
    "\n"
    "# The plug-in classes this bundle's plug-in belongs to, as the LV2 core\n"
    "# vocabulary (lv2core) defines them, for hosts on machines without it.\n"
    "<http://lv2plug.in/ns/lv2core#InstrumentPlugin>\n"
    "\ta <http://www.w3.org/2000/01/rdf-schema#Class> ;\n"
    "\t<http://www.w3.org/2000/01/rdf-schema#label> \"Instrument Plugin\" ;\n"
    "\t<http://www.w3.org/2000/01/rdf-schema#subClassOf> <http://lv2plug.in/ns/lv2core#GeneratorPlugin> .\n"
    "\n"
    "<http://lv2plug.in/ns/lv2core#GeneratorPlugin>\n"
    "\ta <http://www.w3.org/2000/01/rdf-schema#Class> ;\n"
    "\t<http://www.w3.org/2000/01/rdf-schema#label> \"Generator Plugin\" ;\n"
    "\t<http://www.w3.org/2000/01/rdf-schema#subClassOf> <http://lv2plug.in/ns/lv2core#Plugin> .\n";

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s path/to/bundle.lv2 path/to/init-preset.json\n", argv[0]);
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string dspPath = bundle + "/dsp.ttl";
    const std::string manifestPath = bundle + "/manifest.ttl";

    std::string dsp, manifest, init;
    if (! readFile (dspPath, dsp) || ! readFile (manifestPath, manifest) || ! readFile (argv[2], init))
    {
        std::fprintf (stderr, "cannot read %s, %s or %s\n", dspPath.c_str(), manifestPath.c_str(), argv[2]);
        return 1;
    }

    const int choiceParameters = renumberScalePoints (dsp);
    replaceAll (dsp,
                "pg:group plug:input_group_1 ;\n\t\tlv2:portProperty lv2:connectionOptional ;\n",
                "pg:group plug:input_group_1 ;\n");
    replaceAll (dsp, "\t\tfoaf:mbox <> ;\n", "");

    std::map<std::string, std::string> initValues;
    if (! readNumberMembers (init, "panel", initValues) || ! readNumberMembers (init, "settings", initValues))
    {
        std::fprintf (stderr, "%s: no \"panel\" and \"settings\" objects of numbers\n", argv[2]);
        return 1;
    }
    for (const auto& [id, value] : initValues)
    {
        if (! setDefault (dsp, id, value))
        {
            std::fprintf (stderr, "%s: the Init preset's \"%s\" is no parameter of the bundle\n", dspPath.c_str(),
                          id.c_str());
            return 1;
        }
    }

    if (manifest.find ("lv2core#InstrumentPlugin>\n\ta <http://www.w3.org/2000/01/rdf-schema#Class>")
        == std::string::npos)
        manifest += instrumentClasses;

    if (! writeFile (dspPath, dsp) || ! writeFile (manifestPath, manifest))
    {
        std::fprintf (stderr, "cannot write the bundle's description in %s\n", bundle.c_str());
        return 1;
    }
    std::printf ("%s: %d choice parameters renumbered, audio input declared required, %zu defaults set from "
                 "Init, instrument class declared\n",
                 bundle.c_str(), choiceParameters, initValues.size());
    return 0;
}
