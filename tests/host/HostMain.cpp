// The host test runs in a home folder of its own: JUCE's LV2 hosting finds
// bundles only in ~/.lv2 and the system folders, and the instrument keeps its
// user presets under the home folder too. Both must start empty.

#include "HostSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
juce::File makeTemporaryHome()
{
    // Made atomically: other test processes may be creating folders beside it.
    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getChildFile ("drv9-host-home-XXXXXX")
                       .getFullPathName()
                       .toStdString();
    if (mkdtemp (pattern.data()) == nullptr)
        return {};
    return juce::File (pattern);
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    const auto home = makeTemporaryHome();
    if (home == juce::File())
    {
        fprintf (stderr, "cannot make a temporary home folder\n");
        return 1;
    }
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const juce::File bundle (DRV9_LV2_BUNDLE);
    const auto installed = home.getChildFile (".lv2").getChildFile (bundle.getFileName());
    if (! installed.getParentDirectory().createDirectory() || ! bundle.copyDirectoryTo (installed))
    {
        fprintf (stderr, "cannot install %s into %s\n", DRV9_LV2_BUNDLE, installed.getFullPathName().toRawUTF8());
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        drv9host::shutdown();
    }
    home.deleteRecursively();
    return result;
}
