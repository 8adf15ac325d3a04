/*
 * Looks up xdg-open on a ':'-separated search path, starts it as a child process on the folder,
 * and then polls that process every kPollMs on the message thread until it gives an answer. Each
 * open replaces any earlier run and its callback. finish stops the polling and hands the result to
 * the stored callback at most once.
 */
#include "ui/shell/FolderOpener9.h"

namespace nv
{
namespace
{
// A process that is still running after 50 polls of 100 ms (5 s) counts as having opened the
// folder, and it is left running.
constexpr int kPollMs = 100, kPatienceTicks = 50; // a still running opener after 5 s has opened something
} // namespace

juce::File findProgram9 (const juce::String& program, const juce::String& searchPath)
{
    juce::StringArray folders;
    folders.addTokens (searchPath, ":", "");
    for (const auto& folder : folders)
    {
        // Relative entries are skipped, so an entry such as "." never resolves against the working
        // directory.
        if (!juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (program);
        if (candidate.existsAsFile())
            return candidate;
    }
    return {};
}

FolderOpener9::~FolderOpener9()
{
    stopTimer();
}

void FolderOpener9::open (const juce::File& folder, std::function<void (bool)> done, const juce::String& searchPath)
{
    stopTimer();
    // The earlier child process is released and its callback is replaced without being called.
    process.reset();
    whenDone = std::move (done);
    const auto opener = findProgram9 ("xdg-open", searchPath);
    if (opener == juce::File())
        return finish (false);
    process = std::make_unique<juce::ChildProcess>();
    if (!process->start (juce::StringArray{ opener.getFullPathName(), folder.getFullPathName() }, 0))
        return finish (false);
    ticks = 0;
    startTimer (kPollMs);
}

void FolderOpener9::timerCallback()
{
    if (process == nullptr)
        return finish (false);
    if (process->isRunning())
    {
        // Still running is not an answer until the patience runs out; each poll before that only
        // counts a tick.
        if (++ticks >= kPatienceTicks)
            finish (true);
        return;
    }
    // An exit code of 0 means xdg-open handed the folder on, and any other code reports failure.
    finish (process->getExitCode() == 0);
}

void FolderOpener9::finish (bool opened)
{
    stopTimer();
    // The callback is moved out and cleared before it runs, so it is called once at most, and it
    // may itself start a new open.
    auto done = std::move (whenDone);
    whenDone = nullptr;
    if (done)
        done (opened);
}

} // namespace nv
