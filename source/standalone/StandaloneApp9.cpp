// The standalone app. With a JACK server running it is a JACK client of its
// own (JackHost9, JackWindow9); without one, JUCE's standalone window and
// holder open the ALSA audio and MIDI devices as before. Started by a session
// manager (NSM_URL set), it keeps its state in the session (NsmClient9). The
// command line is read by parseStandaloneOptions9.

#include "processor/DRV9Processor.h"
#include "standalone/CommandLine9.h"
#include "standalone/JackHost9.h"
#include "standalone/JackWindow9.h"
#include "standalone/NsmClient9.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace
{
// Set by SIGTERM and SIGINT; the app's timer quits on it.
std::atomic<int> quitSignal { 0 };
static_assert (std::atomic<int>::is_always_lock_free);

void onQuitSignal (int signal)
{
    quitSignal.store (signal);
}

// The preset of this name (exact, else ignoring case), or -1.
int presetNamed (juce::AudioProcessor& p, const juce::String& name)
{
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (pass == 0 ? p.getProgramName (i) == name : p.getProgramName (i).equalsIgnoreCase (name))
                return i;
    return -1;
}

// A window can open: DISPLAY names an X display that answered. (Without
// DISPLAY, X clients would try display :0, which belongs to someone else.)
bool displayAvailable()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0
           && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

class DRV9StandaloneApp : public juce::JUCEApplication, private juce::Timer
{
public:
    DRV9StandaloneApp()
    {
        // The same settings file as JUCE's own standalone app.
        juce::PropertiesFile::Options settingsOptions;
        settingsOptions.applicationName = getApplicationName();
        settingsOptions.filenameSuffix = ".settings";
        settingsOptions.osxLibrarySubFolder = "Application Support";
        settingsOptions.folderName = "~/.config";
        appProperties.setStorageParameters (settingsOptions);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        options = nv::parseStandaloneOptions9 (getCommandLineParameterArray());
        if (options.error.isNotEmpty())
            return failUsage (options.error);
        if (options.help)
        {
            std::fputs (nv::standaloneUsage9().toRawUTF8(), stdout);
            return quit();
        }

        // The instrument of the JACK and session paths; also the one that
        // checks a preset name before any device opens.
        processor = juce::createPluginFilterOfType (juce::AudioProcessor::wrapperType_Standalone);
        processor->disableNonMainBuses();
        if (auto* drv9 = dynamic_cast<DRV9Processor*> (processor.get()))
            drv9->setAppSettings (settings());
        if (options.listPresets)
        {
            for (int i = 0; i < processor->getNumPrograms(); ++i)
                std::printf ("%s\n", processor->getProgramName (i).toRawUTF8());
            return quit();
        }
        int preset = -1;
        if (options.preset.isNotEmpty() && (preset = presetNamed (*processor, options.preset)) < 0)
            return failUsage ("no factory or user preset is named " + options.preset.quoted()
                              + " (--list-presets lists them)");

        std::signal (SIGTERM, onQuitSignal);
        std::signal (SIGINT, onQuitSignal);
        if (options.noGui || ! displayAvailable())
            headless = true;

        if (const char* url = std::getenv ("NSM_URL"); url != nullptr && *url != 0)
            startSession (url, preset);
        else if (jack.open (options.jackName.isNotEmpty() ? options.jackName : getApplicationName()))
            startJack (preset);
        else
            startDevices (preset);
        startTimer (kTickMs);
    }

    void shutdown() override
    {
        stopTimer();
        nsm.reset();
        jackWindow.reset();
        jack.close();
        deviceWindow.reset();
        deviceHolder.reset();
        processor.reset();
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        saveSettingsState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    void failUsage (const juce::String& message)
    {
        std::fprintf (stderr, "DRV9: %s\nTry 'DRV9 --help'.\n", message.toRawUTF8());
        setApplicationReturnValue (2);
        quit();
    }

    juce::PropertySet* settings() { return appProperties.getUserSettings(); }

    //==========================================================================
    // JACK: the app's own client, its state in the settings file.
    void startJack (int preset)
    {
        restoreSettingsState (*processor);
        if (preset >= 0)
            loadPreset (*processor, preset);
        if (! jack.start (*processor, true))
        {
            std::fprintf (stderr, "DRV9: the JACK server refused the client's ports; using the audio devices.\n");
            jack.close();
            return startDevices (preset);
        }
        std::fprintf (stderr, "DRV9: JACK client \"%s\" running\n", jack.clientName().toRawUTF8());
        if (! headless)
            showJackWindow (true);
    }

    void showJackWindow (bool show)
    {
        if (! show)
        {
            jackWindow.reset();
            return;
        }
        if (jackWindow == nullptr)
        {
            jackWindow = std::make_unique<nv::JackWindow9> (getApplicationName(), *processor, settings());
            jackWindow->onClose = [this] {
                if (nsm != nullptr)
                    hideSessionWindow();
                else
                    systemRequestedQuit();
            };
        }
        jackWindow->setVisible (true);
        jackWindow->toFront (true);
    }

    //==========================================================================
    // No JACK server: JUCE's standalone holder opens the devices, in its
    // window unless the app runs headless.
    void startDevices (int preset)
    {
        processor.reset(); // the holder makes its own
#ifdef JucePlugin_PreferredChannelConfigurations
        juce::StandalonePluginHolder::PluginInOuts channels[] = { JucePlugin_PreferredChannelConfigurations };
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations (channels,
                                                                                      juce::numElementsInArray (channels));
#else
        const juce::Array<juce::StandalonePluginHolder::PluginInOuts> configurations;
#endif
        if (headless)
        {
            deviceHolder = std::make_unique<juce::StandalonePluginHolder> (settings(), false, juce::String(), nullptr,
                                                                           configurations);
        }
        else
        {
            deviceWindow = std::make_unique<juce::StandaloneFilterWindow> (
                getApplicationName(),
                juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                settings(), false, juce::String(), nullptr, configurations);
            deviceWindow->setVisible (true);
        }
        if (preset >= 0)
            if (auto* holder = devicesHolder(); holder != nullptr && holder->processor != nullptr)
                loadPreset (*holder->processor, preset);
    }

    juce::StandalonePluginHolder* devicesHolder()
    {
        return deviceWindow != nullptr ? deviceWindow->pluginHolder.get() : deviceHolder.get();
    }

    //==========================================================================
    // A session manager: the JACK client opens with the name the session
    // gives, the state lives in the session's folder, the window starts hidden.
    void startSession (const char* url, int preset)
    {
        if (preset >= 0)
            loadPreset (*processor, preset);
        nsm = std::make_unique<nv::NsmClient9>();
        nsm->onOpen = [this] (const juce::String& path, const juce::String&, const juce::String& clientId)
        { return openSession (path, clientId); };
        nsm->onSave = [this] { return saveSession(); };
        nsm->onShowGui = [this] (bool show) { show ? showSessionWindow() : hideSessionWindow(); };
        const auto executable = juce::File (juce::File::getSpecialLocation (juce::File::currentExecutableFile))
                                    .getFileName();
        if (! nsm->announce (url, getApplicationName(), executable))
        {
            std::fprintf (stderr, "DRV9: NSM_URL %s is not an OSC address a session manager answers on\n", url);
            nsm.reset();
            setApplicationReturnValue (1);
            quit();
        }
    }

    juce::String openSession (const juce::String& path, const juce::String& clientId)
    {
        if (! jack.isOpen())
        {
            if (! jack.open (clientId.isNotEmpty() ? clientId : getApplicationName()))
                return "no JACK server is running";
            if (! jack.start (*processor, false))
            {
                jack.close();
                return "the JACK server refused the client's ports";
            }
            std::fprintf (stderr, "DRV9: JACK client \"%s\" running in session\n", jack.clientName().toRawUTF8());
        }
        sessionFile = juce::File (path + ".drv9state");
        // A new session starts from the instrument as it is (Init, or the
        // preset named on the command line).
        if (sessionFile.existsAsFile())
        {
            juce::MemoryBlock data;
            if (! sessionFile.loadFileAsData (data) || data.getSize() == 0)
                return "cannot read " + sessionFile.getFullPathName();
            processor->setStateInformation (data.getData(), (int) data.getSize());
        }
        processor->getStateInformation (sessionSaved);
        return {};
    }

    juce::String saveSession()
    {
        if (sessionFile == juce::File())
            return "no session is open";
        juce::MemoryBlock data;
        processor->getStateInformation (data);
        juce::TemporaryFile temporary (sessionFile);
        if (! temporary.getFile().replaceWithData (data.getData(), data.getSize()) || ! temporary.overwriteTargetFileWithTemporary())
            return "cannot write " + sessionFile.getFullPathName();
        sessionSaved = data;
        return {};
    }

    void showSessionWindow()
    {
        const bool canShow = ! options.noGui && displayAvailable();
        if (canShow)
            showJackWindow (true);
        nsm->setGuiShown (canShow);
    }

    void hideSessionWindow()
    {
        showJackWindow (false);
        nsm->setGuiShown (false);
    }

    //==========================================================================
    void restoreSettingsState (juce::AudioProcessor& p)
    {
        juce::MemoryBlock data;
        if (auto* s = settings(); s != nullptr && data.fromBase64Encoding (s->getValue ("filterState"))
                                  && data.getSize() > 0)
            p.setStateInformation (data.getData(), (int) data.getSize());
    }

    // The instrument's state into the settings file, as JUCE's holder keeps
    // it; a session keeps its own.
    void saveSettingsState()
    {
        if (nsm != nullptr)
            return;
        if (auto* holder = devicesHolder())
            holder->savePluginState();
        else if (processor != nullptr)
            if (auto* s = settings())
            {
                juce::MemoryBlock data;
                processor->getStateInformation (data);
                s->setValue ("filterState", data.toBase64Encoding());
            }
    }

    static void loadPreset (juce::AudioProcessor& p, int index)
    {
        // Straight to the preset: a program change right after a restored
        // state would be taken for a host's echo of it.
        if (auto* drv9 = dynamic_cast<DRV9Processor*> (&p))
            drv9->loadPreset (index);
        else
            p.setCurrentProgram (index);
    }

    // The app's own watch: a quit signal, the JACK server's departure and a
    // session's unsaved changes. Nothing here needs a fast answer, and an
    // idle app should hardly wake: four ticks a second, the session's state
    // compared every half second.
    static constexpr int kTickMs = 250, kTicksPerDirtyCheck = 2;

    void timerCallback() override
    {
        if (const int signal = quitSignal.exchange (0); signal != 0)
        {
            // A session manager ends its clients with SIGTERM after saving
            // what it wants kept.
            saveSettingsState();
            quit();
            return;
        }
        if (jack.serverGone())
        {
            std::fprintf (stderr, "DRV9: the JACK server has gone away; quitting.\n");
            saveSettingsState();
            quit();
            return;
        }
        if (nsm != nullptr && sessionFile != juce::File() && ++ticksSinceDirtyCheck >= kTicksPerDirtyCheck)
        {
            ticksSinceDirtyCheck = 0;
            juce::MemoryBlock now;
            processor->getStateInformation (now);
            nsm->setDirty (now != sessionSaved);
        }
    }

    juce::ApplicationProperties appProperties;
    nv::StandaloneOptions9 options;
    bool headless = false;

    // JACK and session path: the app's own instrument and client.
    std::unique_ptr<juce::AudioProcessor> processor;
    nv::JackHost9 jack;
    std::unique_ptr<nv::JackWindow9> jackWindow;
    std::unique_ptr<nv::NsmClient9> nsm;
    juce::File sessionFile;         // the session's state file
    juce::MemoryBlock sessionSaved; // the state as last opened or saved
    int ticksSinceDirtyCheck = 0;

    // Device path: JUCE's holder, alone or in its window.
    std::unique_ptr<juce::StandaloneFilterWindow> deviceWindow;
    std::unique_ptr<juce::StandalonePluginHolder> deviceHolder;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new DRV9StandaloneApp();
}
