#pragma once

// The manual over the whole editor: a table of contents on the left, the
// scrolling page on the right and the EN, ES and close buttons at the top
// right. The contents entry of the part being read is highlighted, whatever
// scrolled the page (wheel, scroll bar, keys, a contents click); a title too
// long for the column wraps onto more lines. The view is opaque and keeps the
// keyboard focus in its window while it is open, also through a resize.

#include "manual/ManualResources.h"
#include "manual/Page.h"
#include "manual/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

namespace nv
{
namespace manual
{

class ManualView : public juce::Component, private juce::FocusChangeListener
{
public:
    static constexpr int kContentsWidth = 230; // the contents column, pixels

    struct TocEntry
    {
        juce::String title;    // the heading's text
        int block = -1;        // index into the page's blocks
        bool topLevel = false; // a heading 1
    };

    // A viewport that reports every change of what it shows.
    struct PageViewport : juce::Viewport
    {
        std::function<void()> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onVisibleAreaChanged)
                onVisibleAreaChanged();
        }
    };

    // `docs` maps language ids ("en", "es") to Markdown; shows English until
    // setLanguage is called.
    ManualView (std::map<juce::String, juce::String> docs, ImageLoader imageFor, const Theme& theme);
    ~ManualView() override;

    // Shows the language `id`, or English when there is no text for it, from the top.
    void setLanguage (const juce::String& id);
    // The EN and ES buttons: the language `id` at the same part of the
    // manual (the same contents entry, as far into it), then onLanguageChanged.
    void switchLanguage (const juce::String& id);
    std::function<void (const juce::String& id)> onLanguageChanged;

    // The contents entry shown as current: the last one whose heading starts
    // at most 40 pixels below the top of the visible page; 0 when none does.
    int currentEntry() const { return current; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentSizeChanged() override;

    Theme theme;
    std::map<juce::String, juce::String> docs;
    juce::String language;
    PageViewport viewport;
    Page page;
    juce::TextButton enButton{ "EN" }, esButton{ "ES" }, closeButton;
    std::vector<TocEntry> toc;
    std::vector<juce::Rectangle<int>> tocHit; // clickable area of each contents entry, set while painting
    std::vector<juce::StringArray> tocLines;  // each contents entry's title as it is wrapped
    std::function<void()> onClose;

private:
    int current = 0;
    bool forwardingWheel = false; // inside mouseWheelMove, handing the wheel to the viewport

    int contentsWidth() const { return std::min (getWidth(), kContentsWidth); }
    int entryFor (int viewY) const;
    int entryHeight (size_t entry) const; // its step down to the next entry
    int headingTop (size_t entry) const;  // its heading's top on the page
    void keepFocus();
    void globalFocusChanged (juce::Component* focused) override;
    void followViewport();
    void layoutPage();
    void scrollTo (int y);
    int contentsScroll() const;
};

} // namespace manual
} // namespace nv
