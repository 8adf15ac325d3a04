// The processor tests run in a home folder of their own: a processor made
// with the default user preset folder (under the home folder) lists and saves
// presets there, never in the user's own folder.

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Made atomically: other test processes may be creating folders beside it.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("drv9-test-home-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
    {
        std::fprintf (stderr, "cannot make a temporary home folder\n");
        return 1;
    }
    const juce::File home (pattern);
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const int result = RUN_ALL_TESTS();
    home.deleteRecursively();
    return result;
}
