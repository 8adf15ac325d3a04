// A session manager of the test's own, speaking NSM (OSC over UDP, liblo) to
// the standalone app it starts, and a JACK MIDI source that moves the mod
// wheel (the joystick's Y axis) in it. It runs the whole session exchange:
//
//   1. start the app with NSM_URL, take its announcement, open a session
//      (client id drv9nsm), which must come back clean with the window
//      hidden; asks to show the window: without a display it stays hidden,
//      with one (with-display) it shows, and hides again on request;
//   2. save: the state file holds joy_y as a new instrument has it;
//   3. mod wheel to 127: the app reports itself dirty; save: clean again,
//      the state file holds joy_y 1;
//   4. SIGTERM: the app exits with status 0;
//   5. start it again and open the same session: clean, and a save writes
//      the same state back, byte for byte.
//
// Prints "CHECK name ok|FAIL detail" lines; exits 0 when all pass.
// Usage: drv9_fake_nsm APP SESSION_DIR [with-display]

#include <jack/jack.h>
#include <jack/midiport.h>
#include <lo/lo.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// liblo's LO_TT_IMMEDIATE is a C compound literal, which C++ lacks.
constexpr lo_timetag kImmediate { 0U, 1U };
constexpr const char* kClientId = "drv9nsm";
int failures = 0;

void check (const char* name, bool ok, const std::string& detail = {})
{
    std::printf ("CHECK %s %s %s\n", name, ok ? "ok" : "FAIL", detail.c_str());
    std::fflush (stdout);
    if (! ok)
        ++failures;
}

// One OSC message the app sent: its path and string arguments.
struct Received
{
    std::string path;
    std::vector<std::string> strings;
    lo_address from = nullptr;
};
std::vector<Received> inbox;

int onMessage (const char* path, const char* types, lo_arg** argv, int argc, lo_message msg, void*)
{
    Received r;
    r.path = path;
    for (int i = 0; i < argc; ++i)
        r.strings.push_back (types[i] == 's' ? std::string (&argv[i]->s) : std::to_string (argv[i]->i));
    const lo_address source = lo_message_get_source (msg);
    r.from = lo_address_new_with_proto (lo_address_get_protocol (source), lo_address_get_hostname (source),
                                        lo_address_get_port (source));
    inbox.push_back (std::move (r));
    return 0;
}

// Waits up to seconds for a message on path (with first string argument
// `first` when given); takes it out of the inbox.
bool waitFor (lo_server server, const std::string& path, double seconds, Received* out = nullptr,
              const std::string& first = {})
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds ((int) (seconds * 1000));
    for (;;)
    {
        for (size_t i = 0; i < inbox.size(); ++i)
            if (inbox[i].path == path && (first.empty() || (! inbox[i].strings.empty() && inbox[i].strings[0] == first)))
            {
                if (out != nullptr)
                    *out = inbox[i];
                inbox.erase (inbox.begin() + (long) i);
                return true;
            }
        if (std::chrono::steady_clock::now() > end)
            return false;
        lo_server_recv_noblock (server, 50);
    }
}

std::string describeInbox()
{
    std::string s = "(received:";
    for (const auto& r : inbox)
        s += " " + r.path;
    return s + ")";
}

pid_t startApp (const char* app, const std::string& url)
{
    setenv ("NSM_URL", url.c_str(), 1);
    pid_t pid = 0;
    char* argv[] = { const_cast<char*> (app), nullptr };
    if (posix_spawn (&pid, app, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// Waits up to seconds for the app to end; its exit status, or -1.
int waitExit (pid_t pid, double seconds)
{
    for (int i = 0; i < (int) (seconds * 20); ++i)
    {
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    return -1;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

// The value attribute of the parameter with this id in a state blob (its
// XML text), or -1 when it is missing.
double paramValue (const std::string& state, const std::string& id)
{
    const auto at = state.find ("id=\"" + id + "\"");
    if (at == std::string::npos)
        return -1;
    const auto end = state.find ('>', at);
    const auto v = state.find ("value=\"", at);
    if (v == std::string::npos || v > end)
        return -1;
    return std::atof (state.c_str() + v + 7);
}

// The JACK side: a MIDI output that sends one mod wheel message on request.
std::atomic<int> modWheelToSend { -1 };
jack_port_t* midiOut = nullptr;

int process (jack_nframes_t frames, void*)
{
    void* buffer = jack_port_get_buffer (midiOut, frames);
    jack_midi_clear_buffer (buffer);
    const int value = modWheelToSend.exchange (-1);
    if (value >= 0)
    {
        const jack_midi_data_t message[3] = { 0xB0, 1, (jack_midi_data_t) value };
        jack_midi_event_write (buffer, 0, message, 3);
    }
    return 0;
}

// Opens the session for a freshly started app; the app's address, or null
// when a step fails.
lo_address openSession (lo_server server, const std::string& prefix, const char* round)
{
    Received announce;
    const bool announced = waitFor (server, "/nsm/server/announce", 30, &announce);
    check ("nsm-announce", announced && announce.strings.size() >= 6 && announce.strings[0] == "DRV9"
                               && announce.strings[1].find (":optional-gui:") != std::string::npos
                               && announce.strings[1].find (":dirty:") != std::string::npos,
           std::string (round) + (announced ? " capabilities " + announce.strings[1] : " no announcement"));
    if (! announced)
        return nullptr;
    lo_send_from (announce.from, server, kImmediate, "/reply", "ssss", "/nsm/server/announce", "hello",
                  "drv9-fake-nsm", ":server-control:");
    check ("nsm-gui-hidden-at-start", waitFor (server, "/nsm/client/gui_is_hidden", 10), round);

    lo_send_from (announce.from, server, kImmediate, "/nsm/client/open", "sss", prefix.c_str(), "DRV9",
                  kClientId);
    const bool opened = waitFor (server, "/reply", 30, nullptr, "/nsm/client/open");
    check ("nsm-open", opened, std::string (round) + " " + describeInbox());
    check ("nsm-clean-after-open", opened && waitFor (server, "/nsm/client/is_clean", 10), round);
    return opened ? announce.from : nullptr;
}

bool save (lo_server server, lo_address app, const char* what)
{
    lo_send_from (app, server, kImmediate, "/nsm/client/save", "");
    const bool saved = waitFor (server, "/reply", 20, nullptr, "/nsm/client/save");
    check ("nsm-save", saved, what);
    return saved;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && ! (argc == 4 && std::strcmp (argv[3], "with-display") == 0))
    {
        std::fprintf (stderr, "usage: %s APP SESSION_DIR [with-display]\n", argv[0]);
        return 2;
    }
    const bool withDisplay = argc == 4;
    const char* app = argv[1];
    const std::string prefix = std::string (argv[2]) + "/DRV9.nfake";
    const std::string stateFile = prefix + ".drv9state";

    lo_server server = lo_server_new_with_proto (nullptr, LO_UDP, nullptr);
    if (server == nullptr)
        return 1;
    lo_server_add_method (server, nullptr, nullptr, onMessage, nullptr);
    // The loopback address, not the machine's name that liblo would put in
    // the URL: a machine without its own name in /etc/hosts (a fresh
    // container) cannot resolve that.
    const std::string url = "osc.udp://127.0.0.1:" + std::to_string (lo_server_get_port (server)) + "/";

    jack_client_t* jack = jack_client_open ("drv9fakensm", JackNoStartServer, nullptr);
    if (jack == nullptr)
    {
        check ("jack-client", false, "no JACK server");
        return 1;
    }
    midiOut = jack_port_register (jack, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (jack, process, nullptr);
    jack_activate (jack);

    // Round 1: a new session, saved; the mod wheel moved, saved again.
    pid_t pid = startApp (app, url);
    lo_address appAddress = pid > 0 ? openSession (server, prefix, "new") : nullptr;
    if (appAddress == nullptr)
    {
        check ("app-session", false, pid > 0 ? "the session did not open" : "the app did not start");
        if (pid > 0)
            waitExit (pid, 0.1);
        return 1;
    }
    const std::string port = std::string (kClientId) + ":midi_in";
    check ("jack-name-from-session", jack_port_by_name (jack, port.c_str()) != nullptr, port);

    lo_send_from (appAddress, server, kImmediate, "/nsm/client/show_optional_gui", "");
    if (withDisplay)
    {
        check ("nsm-gui-shown", waitFor (server, "/nsm/client/gui_is_shown", 20), describeInbox());
        lo_send_from (appAddress, server, kImmediate, "/nsm/client/hide_optional_gui", "");
        check ("nsm-gui-hidden", waitFor (server, "/nsm/client/gui_is_hidden", 20), describeInbox());
    }
    else
    {
        check ("nsm-gui-stays-hidden-without-display", waitFor (server, "/nsm/client/gui_is_hidden", 10));
    }

    save (server, appAddress, "fresh");
    const std::string fresh = readFile (stateFile);
    const double joyFresh = paramValue (fresh, "joy_y");

    jack_connect (jack, jack_port_name (midiOut), port.c_str());
    modWheelToSend = 127;
    check ("nsm-dirty-after-mod-wheel", waitFor (server, "/nsm/client/is_dirty", 10), describeInbox());
    save (server, appAddress, "moved");
    check ("nsm-clean-after-save", waitFor (server, "/nsm/client/is_clean", 10));
    const std::string moved = readFile (stateFile);
    const double joyMoved = paramValue (moved, "joy_y");
    check ("state-holds-the-move", joyFresh >= 0 && joyFresh < 0.99 && joyMoved > 0.999,
           "joy_y " + std::to_string (joyFresh) + " -> " + std::to_string (joyMoved));

    kill (pid, SIGTERM);
    const int status = waitExit (pid, 10);
    check ("app-exits-on-sigterm", status == 0, "exit status " + std::to_string (status));

    // Round 2: the same session again.
    pid = startApp (app, url);
    appAddress = pid > 0 ? openSession (server, prefix, "reopened") : nullptr;
    if (appAddress != nullptr)
    {
        save (server, appAddress, "reopened");
        const std::string back = readFile (stateFile);
        check ("state-comes-back", back == moved && paramValue (back, "joy_y") > 0.999,
               "joy_y " + std::to_string (paramValue (back, "joy_y")) + ", " + std::to_string (back.size())
                   + " bytes, saved " + std::to_string (moved.size()));
        kill (pid, SIGTERM);
        check ("app-exits-on-sigterm", waitExit (pid, 10) == 0, "reopened");
    }
    else if (pid > 0)
    {
        waitExit (pid, 0.1);
    }

    jack_client_close (jack);
    lo_server_free (server);
    std::printf ("%s\n", failures == 0 ? "NSM session round trip ok" : "NSM session round trip FAILED");
    return failures == 0 ? 0 : 1;
}
