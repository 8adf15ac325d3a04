/*
 * Builds a processor and a panel view on it and exposes one step of the view's clock as tick(), so
 * animation runs only when a test advances time. The view's clock is bound to the fixture's `now`
 * field, so each tick() first moves `now` forward and then lets the view simulate and report what
 * it would repaint. Mouse helpers send synthesised events straight to the view's handlers, which
 * means no desktop window or real input is involved. Lookup helpers turn control and jack ids into
 * positions and values through the view model and the processor.
 */
#pragma once

// A panel view on a processor without user presets, with a clock the test
// drives, and synthesised mouse events in view coordinates.

#include "processor/DRV9Processor.h"
#include "ui/panel/PanelView9.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

class PanelFixture : public testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI gui;
    // Declared before `view`, so C++ destroys the view first and the processor it was built on
    // afterwards.
    std::unique_ptr<DRV9Processor> proc = std::make_unique<DRV9Processor> (juce::File());
    std::unique_ptr<nv::PanelView9> view;
    double now = 1000.0; // ms, the view's clock

    void SetUp() override
    {
        view = std::make_unique<nv::PanelView9> (*proc);
        // The lambda captures `this` and reads `now` on each call, so the view sees each change
        // tick() makes.
        view->clock = [this] { return now; };
        view->setVisible (true); // as in its editor
        view->build();
        view->rebuildCables();
    }

    // One 40 Hz tick of the injected clock.
    std::vector<juce::Rectangle<int>> tick (double ms = 25.0)
    {
        // Time moves before view->tick() runs, so the view simulates exactly `ms` of elapsed time;
        // the rope tests read an empty result as nothing to repaint.
        now += ms;
        return view->tick();
    }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods = {}, int clicks = 1) const
    {
        const auto t = juce::Time::getCurrentTime();
        // The view is both event component and originator, so `p` is taken as view coordinates;
        // the event time doubles as the mouse-down time.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                 0.0f, view.get(), view.get(), t, p, t, clicks, false);
    }

    static juce::ModifierKeys left (int extra = 0)
    {
        return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
    }
    static juce::ModifierKeys right() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

    void press (juce::Point<float> p, juce::ModifierKeys mods = left()) { view->mouseDown (event (p, mods)); }
    void drag (juce::Point<float> p, juce::ModifierKeys mods = left()) { view->mouseDrag (event (p, mods)); }
    // Defaults to no modifiers, since no button is held once it is released.
    void release (juce::Point<float> p, juce::ModifierKeys mods = {}) { view->mouseUp (event (p, mods)); }
    void click (juce::Point<float> p, juce::ModifierKeys mods = left())
    {
        press (p, mods);
        // The release carries no modifiers whatever `mods` the press used.
        release (p);
    }

    const nv::PanelCtl9& ctl (const char* id) const
    {
        const auto* c = view->model.find (id);
        // A failure reports which id was missing.
        EXPECT_NE (c, nullptr) << id;
        return *c;
    }
    juce::Point<float> centre (const char* id) const { return ctl (id).hit.getCentre(); }
    float value (const char* id) const { return proc->panelValue (nv::panelIndex9 (id)); }
    void set (const char* id, float plain) { proc->setExtValue (id, plain); }
    int jack (const char* id) const { return nv::jk9::jackIndex (id); }
    juce::Point<float> socket (const char* id) const { return view->jacks[(size_t) jack (id)].socket; }

    std::vector<nv::Cable9> cables() const { return proc->cables(); }

    // The view painted into an image at `scale`.
    juce::Image render (float scale = 1.0f)
    {
        juce::Image img (juce::Image::RGB, juce::roundToInt ((float) view->getWidth() * scale),
                         juce::roundToInt ((float) view->getHeight() * scale), true);
        juce::Graphics g (img);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The transform scales painting done in view units, so the image at scale 2 has twice the
        // view's pixel size in each direction.
        view->paintEntireComponent (g, true);
        return img;
    }
};
