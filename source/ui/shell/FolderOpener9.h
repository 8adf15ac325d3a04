#pragma once

// Shows a folder in the desktop's file manager through xdg-open, and tells
// afterwards whether that worked: a machine without xdg-open, or whose
// xdg-open finds nothing to open folders with, gets a "no" instead of
// silence.

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace nv
{

// The full path of `program` in one of the folders of `searchPath` (PATH's
// form, folders separated by ':'), or an empty file.
juce::File findProgram9 (const juce::String& program, const juce::String& searchPath);

class FolderOpener9 : private juce::Timer
{
public:
    FolderOpener9() = default;
    ~FolderOpener9() override;

    // Starts xdg-open on `folder`; `done` is called on the message thread
    // with true once xdg-open has handed the folder on (or still runs after a
    // few seconds, which only a program that opened it does), with false when
    // there is no xdg-open or it gave up. At once with false when xdg-open is
    // not on `searchPath` (PATH by default). A second call replaces the first.
    void open (const juce::File& folder, std::function<void (bool opened)> done,
               const juce::String& searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", {}));

private:
    void timerCallback() override;
    void finish (bool opened);

    std::unique_ptr<juce::ChildProcess> process;
    std::function<void (bool)> whenDone;
    int ticks = 0;
};

} // namespace nv
