#include "manual/ManualView.h"

#include <algorithm>

namespace nv
{
namespace manual
{
namespace
{

constexpr int kContentsTop = 64;     // first contents entry, pixels
constexpr int kTopLevelStep = 36;    // after a top-level entry
constexpr int kEntryStep = 28;       // after a second-level entry
constexpr int kPageOverlap = 60;     // kept on screen when paging, pixels
constexpr int kLineStep = 40;        // one arrow-key step, pixels
constexpr int kHeadingLead = 24;     // a contents click shows this much above the heading
constexpr int kCurrentSlack = 40;    // a heading this close below the top is already current
constexpr int kEntryTextWidth = 200; // a contents title's lines, pixels
constexpr int kEntryLineStep = 18;   // between the lines of a wrapped title

juce::Font entryFont (bool topLevel, bool bold)
{
    return juce::Font (topLevel ? 16.0f : 14.0f, bold ? juce::Font::bold : juce::Font::plain);
}

// A title in lines no wider than `width` in `font`, broken between words.
juce::StringArray wrapped (const juce::String& title, const juce::Font& font, float width)
{
    juce::StringArray words, lines;
    words.addTokens (title, " ", "");
    words.removeEmptyStrings();
    juce::String line;
    for (const auto& word : words)
    {
        const auto longer = line.isEmpty() ? word : line + " " + word;
        if (line.isNotEmpty() && font.getStringWidthFloat (longer) > width)
        {
            lines.add (line);
            line = word;
        }
        else
        {
            line = longer;
        }
    }
    if (line.isNotEmpty() || lines.isEmpty())
        lines.add (line);
    return lines;
}

void styleButton (juce::TextButton& b, const Theme& theme)
{
    b.setColour (juce::TextButton::buttonColourId, theme.surface);
    b.setColour (juce::TextButton::buttonOnColourId, theme.accent);
    b.setColour (juce::TextButton::textColourOffId, theme.ink);
    b.setColour (juce::TextButton::textColourOnId, theme.background);
    // Keys stay with the manual (paging, Escape) after a button is clicked.
    b.setWantsKeyboardFocus (false);
}

} // namespace

ManualView::ManualView (std::map<juce::String, juce::String> docsIn, ImageLoader imageFor, const Theme& themeIn)
    : theme (themeIn)
    , docs (std::move (docsIn))
    , closeButton (juce::String (juce::CharPointer_UTF8 ("\xc3\x97")))
{
    page.theme = theme;
    page.imageFor = std::move (imageFor);
    page.setOpaque (true);
    // Nothing under the manual shows through: the editor below need not be
    // painted when the manual repaints.
    setOpaque (true);

    viewport.setViewedComponent (&page, false);
    viewport.setScrollBarsShown (true, false);
    // A click on the page leaves the focus with the view, which pages and closes.
    viewport.setWantsKeyboardFocus (false);
    viewport.onVisibleAreaChanged = [this] { followViewport(); };
    addAndMakeVisible (viewport);

    for (auto* b : { &enButton, &esButton, &closeButton })
    {
        styleButton (*b, theme);
        addAndMakeVisible (*b);
    }
    enButton.onClick = [this] { switchLanguage ("en"); };
    esButton.onClick = [this] { switchLanguage ("es"); };
    closeButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };

    setWantsKeyboardFocus (true);
    setLanguage ("en");
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

ManualView::~ManualView()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    viewport.onVisibleAreaChanged = nullptr;
    viewport.setViewedComponent (nullptr, false);
}

void ManualView::setLanguage (const juce::String& id)
{
    language = docs.count (id) != 0 ? id : juce::String ("en");
    enButton.setToggleState (language == "en", juce::dontSendNotification);
    esButton.setToggleState (language == "es", juce::dontSendNotification);

    const auto text = docs.find (language);
    page.blocks = parse (text != docs.end() ? text->second : juce::String());

    toc.clear();
    for (size_t i = 0; i < page.blocks.size(); ++i)
    {
        const auto& b = page.blocks[i];
        if (b.type != kHeading1 && b.type != kHeading2)
            continue;
        TocEntry entry;
        for (const auto& span : b.spans)
            entry.title += span.text;
        entry.block = (int) i;
        entry.topLevel = b.type == kHeading1;
        toc.push_back (std::move (entry));
    }
    // Wrapped as the widest way they are drawn: bold.
    tocLines.clear();
    for (const auto& entry : toc)
        tocLines.push_back (wrapped (entry.title, entryFont (entry.topLevel, true), (float) kEntryTextWidth));

    // resized() lays the page out for the viewport's width.
    resized();
    viewport.setViewPosition (0, 0);
    followViewport();
    repaint();
}

int ManualView::headingTop (size_t entry) const
{
    const int block = entry < toc.size() ? toc[entry].block : -1;
    return block >= 0 && (size_t) block < page.blockTop.size() ? (int) page.blockTop[(size_t) block] : 0;
}

void ManualView::switchLanguage (const juce::String& id)
{
    // Where the reader is: the current entry, and how far into its part
    // (0 at its heading as a contents click shows it, 1 at the next one).
    const int top = viewport.getViewPositionY();
    const auto entry = (size_t) current;
    double into = 0.0;
    if (entry < toc.size())
    {
        const int from = headingTop (entry) - kHeadingLead;
        const int to = entry + 1 < toc.size() ? headingTop (entry + 1) - kHeadingLead : page.getHeight();
        if (to > from)
            into = juce::jlimit (0.0, 1.0, (double) (top - from) / (double) (to - from));
    }

    setLanguage (id);
    if (top > 0 && !toc.empty())
    {
        const auto same = std::min (entry, toc.size() - 1);
        const int from = headingTop (same) - kHeadingLead;
        const int to = same + 1 < toc.size() ? headingTop (same + 1) - kHeadingLead : page.getHeight();
        int y = from + juce::roundToInt (into * (double) (to - from));
        // The next part's heading stays below the point where it would become current.
        if (same + 1 < toc.size())
            y = std::min (y, headingTop (same + 1) - kCurrentSlack - 1);
        scrollTo (std::max (from, y));
    }
    if (onLanguageChanged)
        onLanguageChanged (language);
}

void ManualView::layoutPage()
{
    // The vertical scroll bar appears or goes with the page's height, which
    // changes the width the page is laid out for: once more when it did.
    const int width = viewport.getMaximumVisibleWidth();
    page.layoutFor (width);
    if (viewport.getMaximumVisibleWidth() != width)
        page.layoutFor (viewport.getMaximumVisibleWidth());
}

void ManualView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const int side = contentsWidth();

    closeButton.setBounds (w - 46, 12, 34, 30);
    esButton.setBounds (closeButton.getX() - 52, 12, 46, 30);
    enButton.setBounds (esButton.getX() - 50, 12, 46, 30);

    viewport.setBounds (side, 0, std::max (0, w - side), std::max (0, h));
    layoutPage();
    tocHit.assign (toc.size(), {});
    followViewport();
    keepFocus();
}

void ManualView::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
    keepFocus();
}

void ManualView::keepFocus()
{
    // A resize by the window's border or the editor's corner gives the focus
    // to what was clicked there (the window, the editor), and a window coming
    // to the front gives it to itself: the manual takes it back, so that its
    // keys and Escape keep working. Never from another window.
    if (!isShowing())
        return;
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == nullptr || focused == this || isParentOf (focused))
        return;
    auto* top = getTopLevelComponent();
    if (focused == top || top->isParentOf (focused))
        grabKeyboardFocus();
}

void ManualView::globalFocusChanged (juce::Component*)
{
    // Told afterwards, on the message thread: the window that just got the
    // focus from the system, or a click in it, hands it to the manual.
    keepFocus();
}

int ManualView::entryHeight (size_t entry) const
{
    const int step = toc[entry].topLevel ? kTopLevelStep : kEntryStep;
    const int lines = entry < tocLines.size() ? std::max (1, tocLines[entry].size()) : 1;
    return step + (lines - 1) * kEntryLineStep;
}

int ManualView::entryFor (int viewY) const
{
    int found = 0;
    for (size_t j = 0; j < toc.size(); ++j)
    {
        const int block = toc[j].block;
        if (block < 0 || (size_t) block >= page.blockTop.size())
            continue;
        if ((int) page.blockTop[(size_t) block] <= viewY + kCurrentSlack)
            found = (int) j;
    }
    return found;
}

void ManualView::followViewport()
{
    const int entry = entryFor (viewport.getViewPositionY());
    if (entry != current)
    {
        current = entry;
        repaint (0, 0, contentsWidth(), getHeight());
    }
}

int ManualView::contentsScroll() const
{
    // A list taller than the window scrolls so that the current entry stays
    // in view, near the middle.
    int y = kContentsTop;
    int currentY = y;
    for (size_t j = 0; j < toc.size(); ++j)
    {
        if ((int) j == current)
            currentY = y;
        y += entryHeight (j);
    }
    const int overflow = y + 12 - getHeight();
    if (overflow <= 0)
        return 0;
    return juce::jlimit (0, overflow, currentY - getHeight() / 2);
}

void ManualView::paint (juce::Graphics& g)
{
    const int side = contentsWidth();
    g.fillAll (theme.background);
    g.setColour (theme.surface);
    g.fillRect (0, 0, side, getHeight());

    tocHit.assign (toc.size(), {});
    int y = kContentsTop - contentsScroll();
    for (size_t j = 0; j < toc.size(); ++j)
    {
        const auto& entry = toc[j];
        const bool isCurrent = (int) j == current;
        const int height = entryHeight (j);
        const int lines = j < tocLines.size() ? tocLines[j].size() : 0;
        tocHit[j] = { 0, y - 2, kContentsWidth, 28 + (height - (entry.topLevel ? kTopLevelStep : kEntryStep)) };
        // The panel below repaints often and the view with it: entries
        // outside the repainted area are not laid out.
        if (g.clipRegionIntersects (tocHit[j]))
        {
            g.setColour (isCurrent ? theme.accent : entry.topLevel ? theme.ink : theme.dim);
            g.setFont (entryFont (entry.topLevel, entry.topLevel || isCurrent));
            if (lines <= 1)
                g.drawFittedText (entry.title, 18, y, kEntryTextWidth, 26, juce::Justification::centredLeft, 1, 1.0f);
            else
                for (int k = 0; k < lines; ++k)
                    g.drawFittedText (tocLines[j][k], 18, y + k * kEntryLineStep, kEntryTextWidth, 26,
                                      juce::Justification::centredLeft, 1, 1.0f);
        }
        y += height;
    }
}

void ManualView::scrollTo (int y)
{
    viewport.setViewPosition (0, std::max (0, y));
}

void ManualView::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    for (size_t j = 0; j < tocHit.size() && j < toc.size(); ++j)
    {
        if (!tocHit[j].contains (p))
            continue;
        const int block = toc[j].block;
        const bool valid = block >= 0 && (size_t) block < page.blockTop.size();
        scrollTo ((valid ? (int) page.blockTop[(size_t) block] : 0) - kHeadingLead);
        repaint();
        return;
    }
}

void ManualView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A viewport with nothing to scroll hands the wheel to its parent, this
    // view, which would hand it back for ever.
    if (forwardingWheel)
        return;
    const juce::ScopedValueSetter<bool> forwarding (forwardingWheel, true);
    viewport.mouseWheelMove (e.getEventRelativeTo (&viewport), wheel);
}

bool ManualView::keyPressed (const juce::KeyPress& key)
{
    // With a modifier held the key belongs to the host application.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    const int top = viewport.getViewPositionY();
    const int height = viewport.getViewHeight();
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();
        return true;
    }
    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::pageDownKey)
        scrollTo (top + height - kPageOverlap);
    else if (code == juce::KeyPress::pageUpKey)
        scrollTo (top - height + kPageOverlap);
    else if (code == juce::KeyPress::downKey)
        scrollTo (top + kLineStep);
    else if (code == juce::KeyPress::upKey)
        scrollTo (top - kLineStep);
    else if (code == juce::KeyPress::homeKey)
        scrollTo (0);
    else if (code == juce::KeyPress::endKey)
        scrollTo (page.getHeight());
    else
        return false;
    return true;
}

} // namespace manual
} // namespace nv
