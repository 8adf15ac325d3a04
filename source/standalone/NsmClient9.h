#pragma once

// A Non Session Manager (NSM) client over OSC (liblo): announces the app,
// answers open and save, reports dirty and clean and shows or hides the
// window on request. Everything runs on the message thread: the OSC socket
// is polled by a timer.

#include <juce_events/juce_events.h>

#include <lo/lo.h>

#include <functional>

namespace nv
{
class NsmClient9 : private juce::Timer
{
public:
    NsmClient9() = default;
    ~NsmClient9() override;

    // Opens the session: path is where the client keeps its files (a prefix
    // to add an extension to), clientId the JACK client name to use. Returns
    // an empty string on success, else the reason for the manager.
    std::function<juce::String (const juce::String& path, const juce::String& displayName,
                                const juce::String& clientId)>
        onOpen;
    // Saves the session's state; empty on success, else the reason.
    std::function<juce::String()> onSave;
    // The manager asks for the window to be shown (true) or hidden (false).
    std::function<void (bool show)> onShowGui;

    // Announces the app to the manager at url (the NSM_URL value) and starts
    // listening. False when the address or the socket cannot be made.
    bool announce (const juce::String& url, const juce::String& appName, const juce::String& executable);

    // Tells the manager whether the state differs from the last save or open.
    void setDirty (bool dirty);
    // Tells the manager whether the window shows.
    void setGuiShown (bool shown);

    // The session manager's name, once it has answered the announcement.
    const juce::String& managerName() const { return manager; }

private:
    void timerCallback() override;
    void reply (const char* path, const juce::String& message);
    void error (const char* path, int code, const juce::String& message);

    static int handleMessage (const char* path, const char* types, lo_arg** argv, int argc, lo_message,
                              void* self);

    lo_server server = nullptr;
    lo_address managerAddress = nullptr;
    juce::String manager;
    bool dirtyReported = false;
    bool guiShownReported = false;
    bool opened = false;
};
} // namespace nv
