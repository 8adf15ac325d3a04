/*
 * Turns the standalone app's argument list into StandaloneOptions9, stopping at the first mistake,
 * and supplies the usage text. Flags take no value; --jack-name and --preset take one, either as
 * "--name=value" or as the next argument. Any error leaves its message in the returned options.
 */
#include "standalone/CommandLine9.h"

namespace nv
{
StandaloneOptions9 parseStandaloneOptions9 (const juce::StringArray& args)
{
    StandaloneOptions9 o;
    for (int i = 0; i < args.size() && o.error.isEmpty(); ++i)
    {
        auto name = args[i];
        juce::String value;
        bool hasValue = false;
        // Only "--" names are split, at the first "=": "--preset=A=B" gives name "--preset" and
        // value "A=B". "-h=x" is not split and is reported as unknown.
        if (name.startsWith ("--") && name.containsChar ('='))
        {
            value = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
            hasValue = true;
        }
        const auto takeValue = [&] (juce::String& into)
        {
            if (! hasValue)
            {
                // Advancing i consumes the next argument, even one beginning with "--", so it is
                // not read again as an option.
                if (i + 1 >= args.size())
                {
                    o.error = "option " + name + " needs a value";
                    return;
                }
                value = args[++i];
            }
            // A value that is blank after trimming counts as missing.
            if (value.trim().isEmpty())
                o.error = "option " + name + " needs a value";
            else
                into = value;
        };

        if ((name == "--help" || name == "-h") && ! hasValue)
            o.help = true;
        else if (name == "--no-gui" && ! hasValue)
            o.noGui = true;
        else if (name == "--list-presets" && ! hasValue)
            o.listPresets = true;
        else if (name == "--jack-name")
            takeValue (o.jackName);
        else if (name == "--preset")
            takeValue (o.preset);
        else if (hasValue && (name == "--help" || name == "--no-gui" || name == "--list-presets"))
            o.error = "option " + name + " takes no value";
        else
            o.error = "unknown option " + args[i].quoted();
    }
    return o;
}

juce::String standaloneUsage9()
{
    // Wording must stay in step with the options parseStandaloneOptions9 accepts.
    return "Usage: DRV9 [options]\n"
           "\n"
           "DRV9, the ambient drone synthesizer. With a JACK server running (JACK2 or PipeWire's JACK) it\n"
           "is a JACK client with a MIDI input and two audio outputs; otherwise it uses the audio and MIDI\n"
           "devices chosen under Options > Audio/MIDI Settings. Started by a session manager (NSM_URL\n"
           "set), it keeps its state in the session.\n"
           "\n"
           "Options:\n"
           "  --help               print this text and exit\n"
           "  --no-gui             run without a window, played from MIDI (settings are still saved)\n"
           "  --jack-name NAME     the JACK client's name (default DRV9)\n"
           "  --preset NAME        load the factory or user preset of that name\n"
           "  --list-presets       print the names of the factory and user presets and exit\n"
           "\n"
           "Mistakes on the command line exit with status 2.\n";
}
} // namespace nv
