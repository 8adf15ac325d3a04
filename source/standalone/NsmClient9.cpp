/*
 * Speaks the NSM protocol over liblo. announce makes the manager's address and a socket, registers
 * one catch-all handler, sends the announcement and starts a 20 ms timer that drains incoming
 * messages on the message thread. handleMessage passes open, save and show or hide requests to the
 * onOpen, onSave and onShowGui callbacks and answers each request with /reply or /error. Dirty
 * state is sent only after a successful open, and only when it changes.
 */
#include "standalone/NsmClient9.h"

#include <unistd.h>

namespace nv
{
namespace
{
// liblo's LO_TT_IMMEDIATE is a C compound literal, which C++ lacks.
constexpr lo_timetag kImmediate { 0U, 1U };
// The NSM protocol's general error code (the manager shows the message).
constexpr int kNsmErrGeneral = -1;

// Gives the argument at index only when it exists and is typed 's', else an empty string, so a
// short or differently typed message compares unequal instead of reading past argv.
juce::String argString (const char* types, lo_arg** argv, int argc, int index)
{
    return index < argc && types[index] == 's' ? juce::String::fromUTF8 (&argv[index]->s) : juce::String();
}
} // namespace

NsmClient9::~NsmClient9()
{
    stopTimer();
    if (managerAddress != nullptr)
        lo_address_free (managerAddress);
    if (server != nullptr)
        lo_server_free (server);
}

bool NsmClient9::announce (const juce::String& url, const juce::String& appName, const juce::String& executable)
{
    managerAddress = lo_address_new_from_url (url.toRawUTF8());
    if (managerAddress == nullptr)
        return false;
    // Any free port, of the manager's protocol; the manager answers to the
    // address the announcement came from.
    server = lo_server_new_with_proto (nullptr, lo_address_get_protocol (managerAddress), nullptr);
    if (server == nullptr)
        return false;
    // A null path and null types route every message to handleMessage, which matches on the path
    // itself.
    lo_server_add_method (server, nullptr, nullptr, handleMessage, this);

    // Arguments: app name, capabilities, executable, API version 1.2, then the process id.
    lo_send_from (managerAddress, server, kImmediate, "/nsm/server/announce", "sssiii", appName.toRawUTF8(),
                  ":optional-gui:dirty:", executable.toRawUTF8(), 1, 2, (int) getpid());
    startTimer (20);
    return true;
}

void NsmClient9::setDirty (bool dirty)
{
    // Nothing is sent before an open succeeds, and repeated values are dropped, so frequent checks
    // send only changes.
    if (! opened || dirty == dirtyReported)
        return;
    dirtyReported = dirty;
    lo_send_from (managerAddress, server, kImmediate, dirty ? "/nsm/client/is_dirty" : "/nsm/client/is_clean",
                  "");
}

void NsmClient9::setGuiShown (bool shown)
{
    // Stored even without a socket, so the reply to the announcement can report the current state.
    guiShownReported = shown;
    if (server != nullptr)
        lo_send_from (managerAddress, server, kImmediate,
                      shown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", "");
}

void NsmClient9::reply (const char* path, const juce::String& message)
{
    lo_send_from (managerAddress, server, kImmediate, "/reply", "ss", path, message.toRawUTF8());
}

void NsmClient9::error (const char* path, int code, const juce::String& message)
{
    lo_send_from (managerAddress, server, kImmediate, "/error", "sis", path, code, message.toRawUTF8());
}

void NsmClient9::timerCallback()
{
    // Handles every queued message without waiting; each one reaches handleMessage on this thread.
    while (lo_server_recv_noblock (server, 0) > 0)
    {
    }
}

int NsmClient9::handleMessage (const char* path, const char* types, lo_arg** argv, int argc, lo_message,
                               void* self)
{
    auto& c = *static_cast<NsmClient9*> (self);
    const juce::String p (path);

    if (p == "/reply" && argString (types, argv, argc, 0) == "/nsm/server/announce")
    {
        // The announce reply's third argument is the manager's name.
        c.manager = argString (types, argv, argc, 2);
        // The window starts hidden in a session; the manager learns so.
        c.setGuiShown (c.guiShownReported);
    }
    else if (p == "/error" && argString (types, argv, argc, 0) == "/nsm/server/announce")
    {
        std::fprintf (stderr, "DRV9: the session manager refused the announcement: %s\n",
                      argString (types, argv, argc, 2).toRawUTF8());
    }
    else if (p == "/nsm/client/open" && argc >= 3)
    {
        // Without an onOpen handler, the open fails with "not ready".
        const auto failure = c.onOpen ? c.onOpen (argString (types, argv, argc, 0), argString (types, argv, argc, 1),
                                                  argString (types, argv, argc, 2))
                                      : juce::String ("not ready");
        if (failure.isEmpty())
        {
            c.opened = true;
            c.dirtyReported = true; // so that setDirty (false) is sent
            c.reply ("/nsm/client/open", "Opened.");
            c.setDirty (false);
        }
        else
        {
            c.error ("/nsm/client/open", kNsmErrGeneral, failure);
        }
    }
    else if (p == "/nsm/client/save")
    {
        const auto failure = c.onSave ? c.onSave() : juce::String ("not ready");
        if (failure.isEmpty())
        {
            c.reply ("/nsm/client/save", "Saved.");
            // After a good save the manager learns the state is clean; a failed save leaves the
            // dirty state as it was.
            c.setDirty (false);
        }
        else
        {
            c.error ("/nsm/client/save", kNsmErrGeneral, failure);
        }
    }
    else if (p == "/nsm/client/show_optional_gui" || p == "/nsm/client/hide_optional_gui")
    {
        if (c.onShowGui)
            c.onShowGui (p == "/nsm/client/show_optional_gui");
    }
    // Returning 0 tells liblo the message is handled, so it tries no further methods.
    return 0;
}
} // namespace nv
