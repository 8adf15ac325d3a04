/*
 * Paints the whole panel in back-to-front layers: the background photo scaled to device pixels,
 * then bars, orbs, held plates, the keyboard display, the cartridge label, LED glows, controls,
 * drone keys and the joystick. Cables and their plugs follow, then the overlays: learn mark, focus
 * ring, drop-target ring and readout bubble. It reads the view's model and the shared PanelState9
 * and writes only its own caches: the scaled background and its colour, the sprite drawer's live
 * flag and the stretched flag. resizing() opens a live window in which a background of the wrong
 * size is stretched instead of rebuilt, and wantsSharpRepaint is true for a painter that has
 * painted while live once that window has closed. Most layers first test the clip region, so a
 * partial repaint skips what it does not touch.
 */
#include "ui/panel/PanelPainter9.h"

#include "processor/DRV9Processor.h"
#include "processor/ParamFormat9.h"
#include "ui/panel/PanelPhotos9.h"
#include "ui/panel/PanelView9.h"

namespace nv
{

PanelPainter9::PanelPainter9 (const PanelView9& v, const PanelState9& s)
    : view (v)
    , state (s)
{
}

void PanelPainter9::glow (juce::Graphics& g, juce::Point<float> c, juce::Colour colour, float amount)
{
    // Nothing is drawn below 1%. Otherwise a radial halo 9 px in radius fades to clear from at
    // most 55% opacity, and a 3.78 px core sits on top.
    if (amount <= 0.01f)
        return;
    juce::ColourGradient halo (colour.withAlpha (juce::jlimit (0.0f, 1.0f, 0.55f * amount)), c, colour.withAlpha (0.0f),
                               c.translated (9.0f, 0.0f), true);
    g.setGradientFill (halo);
    g.fillEllipse (c.x - 9.0f, c.y - 9.0f, 18.0f, 18.0f);
    // Moves each channel 37.5% of the way to white: 0 becomes 96, 200 becomes 221, and 255 stays
    // 255.
    auto lighten = [] (juce::uint8 v)
    { return (juce::uint8) juce::roundToInt (255.0f - 0.625f * (255.0f - (float) v)); };
    g.setColour (juce::Colour (lighten (colour.getRed()), lighten (colour.getGreen()), lighten (colour.getBlue()))
                     .withAlpha (juce::jmin (amount, 1.0f)));
    g.fillEllipse (c.x - 1.89f, c.y - 1.89f, 3.78f, 3.78f);
}

void PanelPainter9::drawCable (juce::Graphics& g, const juce::Path& path, const juce::String& colourWord,
                               bool shadowPass)
{
    // Skipped when nothing is clipped in, or when the rope's bounds, widened by 16 px, miss the
    // clip; the margin covers the shadow's 5 × 9 px offset plus half its 11 px width.
    if (g.getClipBounds().isEmpty() ||
        !g.clipRegionIntersects (path.getBounds().getSmallestIntegerContainer().expanded (16)))
        return;
    auto stroke = [&g] (const juce::Path& p, float width, juce::Colour c)
    {
        g.setColour (c);
        g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    // The shadow pass strokes a copy shifted 5 px right and 9 px down, a wide band and then a
    // narrower one, and returns; drawCables runs it for every rope before any rope body.
    if (shadowPass)
    {
        juce::Path moved (path);
        moved.applyTransform (juce::AffineTransform::translation (5.0f, 9.0f));
        stroke (moved, 11.0f, juce::Colour (0x1A000000));
        stroke (moved, 6.0f, juce::Colour (0x33000000));
        return;
    }
    const auto c = col9::cable (colourWord);
    // Each channel scaled by 4/7 for the 5.4 px outline under the 4.2 px body, e.g. 210 becomes
    // 120.
    auto dark = [] (juce::uint8 v) { return (juce::uint8) ((float) v * 0.5714286f); };
    stroke (path, 5.4f, juce::Colour (dark (c.getRed()), dark (c.getGreen()), dark (c.getBlue())));
    stroke (path, 4.2f, c);
    juce::Path highlight (path);
    highlight.applyTransform (juce::AffineTransform::translation (-0.9f, -1.2f));
    // A 1.2 px highlight shifted up and left; white cables use a different highlight colour from
    // the rest.
    stroke (highlight, 1.2f, juce::Colour (colourWord == "white" ? 0x8CFFFFFFu : 0x4CFFFFFFu));
}

void PanelPainter9::drawPlug (juce::Graphics& g, int jack, const juce::String& colourWord)
{
    // A jack outside the view's jack list, including -1, draws no plug.
    if (jack < 0 || jack >= (int) view.jacks.size())
        return;
    const auto& row = jk9::jacks[jack];
    sprites.draw (g, view.plugSprite (colourWord), view.assets.project (row.x, row.y, 0.0f), 0);
}

void PanelPainter9::paint (juce::Graphics& g)
{
    // Every picture below is a cached copy at the device's resolution, copied
    // to whole device pixels (see drawAtDevicePixels9): none is resampled here.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    // live is read once, so every layer of this paint agrees on it; a paint made while live marks
    // the painter stretched, and wantsSharpRepaint later reports it.
    const bool isLive = live();
    sprites.setLive (isLive);
    stretched = stretched || isLive;
    const int colour = view.panelColour();
    // drawBackground returns false only when no scaled photo could be had.
    if (!drawBackground (g, colour))
        g.fillAll (col9::panelFill (colour)); // and the controls on top: they still work

    drawBars (g);
    drawOrbs (g);
    drawPlates (g);
    drawDisplay (g);
    drawCartridge (g);
    for (const auto& led : view.leds)
        if (g.clipRegionIntersects (
                juce::Rectangle<float> (24.0f, 24.0f).withCentre (led.pos).getSmallestIntegerContainer()))
            glow (g, led.pos, led.colour, view.ledAmount (led));
    drawControls (g);
    drawDroneKeys (g);
    drawJoystick (g);
    drawCables (g);
    drawLearnMark (g);
    drawFocusRing (g);
    // The ring around the jack under a dragged plug, drawn only for an index inside the jack list.
    if (state.dropTarget >= 0 && state.dropTarget < (int) view.jacks.size())
    {
        g.setColour (juce::Colour (0xCCFFC040));
        g.drawEllipse (juce::Rectangle<float> (16.0f, 16.0f).withCentre (view.jacks[(size_t) state.dropTarget].socket),
                       2.0f);
    }
    drawBubble (g);
    sprites.setLive (false); // the settings page draws from the same cells
}

bool PanelPainter9::drawBackground (juce::Graphics& g, int colour)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int w = view.getWidth(), h = view.getHeight();
    // Backing size in physical pixels, at least 1 each way: an 800 × 500 view at scale 2 wants
    // 1600 × 1000.
    const int pw = juce::jmax (1, juce::roundToInt ((float) w * scale)),
              ph = juce::jmax (1, juce::roundToInt ((float) h * scale));
    const bool sameSize = scaledBackground.getWidth() == pw && scaledBackground.getHeight() == ph;
    // Stretching happens only while live and only with an image of the same colour already held,
    // so resize steps build no new copies.
    if (!sameSize && colour == scaledColour && scaledBackground.isValid() && live())
    {
        // Mid-resize: the copy of the last size, stretched to this one.
        g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        g.drawImageTransformed (scaledBackground,
                                juce::AffineTransform::scale ((float) w / (float) scaledBackground.getWidth(),
                                                              (float) h / (float) scaledBackground.getHeight()));
        return true;
    }
    // Rebuilt on a colour change, on a size change outside the live window, or when no image is
    // held.
    if (colour != scaledColour || !sameSize || !scaledBackground.isValid())
    {
        // The copy of this size, shared with every view showing it; the one
        // held until now is let go first, so the cache can drop it.
        scaledBackground = {};
        scaledBackground = PanelPhotos9::scaled (view.assets, colour, pw, ph);
        scaledColour = colour;
    }
    // A failed build returns false, and paint fills the panel with its plain colour.
    if (!scaledBackground.isValid())
        return false;
    drawAtDevicePixels9 (g, scaledBackground, { 0.0f, 0.0f });
    return true;
}

bool PanelPainter9::live() const
{
    return juce::Time::getMillisecondCounterHiRes() < liveUntil;
}

void PanelPainter9::resizing (double ms)
{
    // Each call replaces the deadline with ms from now, so repeated calls during a resize keep the
    // window open.
    liveUntil = juce::Time::getMillisecondCounterHiRes() + ms;
}

bool PanelPainter9::wantsSharpRepaint() const
{
    return stretched && !live();
}

PanelPainter9::~PanelPainter9()
{
    // The image is let go before the trim, so the shared cache can free it.
    scaledBackground = {};
    PanelPhotos9::trim();
}

void PanelPainter9::drawBars (juce::Graphics& g) const
{
    const auto& a = view.assets;
    const juce::Colour base (0xFFFF2F1A);
    for (const auto& bar : view.bars)
    {
        if (!g.clipRegionIntersects (bar.bounds (a).expanded (3.0f).getSmallestIntegerContainer()))
            continue;
        const float level = view.droneLevel (bar.drone);
        for (int s = 0; s < 5; ++s)
        {
            const auto seg = bar.segment (a, s);
            const int mute = bar.muteRow[s];
            // Above 0.5 counts as muted: the segment is filled flat, with no level and no halo.
            if (mute >= 0 && view.proc.panelValue (mute) > 0.5f)
            {
                g.setColour (juce::Colour (0xFF3A3A3A));
                g.fillRect (seg);
                continue;
            }
            // Unmuted segments run from 55% opacity at level 0 to full at level 1; the halo, 1.5
            // px wider, gets (level + 0.5) / 4. Level 0.5 gives 78% and a 25% halo.
            g.setColour (base.withAlpha (juce::jlimit (0.0f, 1.0f, 0.55f + 0.45f * level)));
            g.fillRect (seg);
            g.setColour (base.withAlpha (juce::jlimit (0.0f, 1.0f, (level + 0.5f) * 0.25f)));
            g.fillRect (seg.expanded (1.5f));
        }
    }
}

void PanelPainter9::drawOrbs (juce::Graphics& g) const
{
    for (size_t i = 0; i < view.orbs.size(); ++i)
    {
        const auto& orb = view.orbs[i];
        const float r = orb.radius;
        const auto c = orb.centre;
        // The light comes from the orb record, the hover from its index in the view's orb list.
        const float light = view.orbLight (orb), hover = view.orbHover (i);
        if (light > 0.01f)
        {
            // The glow fills an ellipse 2.3 r wide and 1.9 r tall, at 0.9 × light opacity capped
            // at 85%: light 0.5 gives 45%.
            juce::ColourGradient grad (juce::Colour (0xFFFF4A2A).withAlpha (juce::jmin (0.9f * light, 0.85f)),
                                       c.translated (0.0f, 0.1f * r), juce::Colour (0x00FF2A10),
                                       c.translated (1.15f * r, 0.0f), true);
            g.setGradientFill (grad);
            g.fillEllipse (juce::Rectangle<float> (2.3f * r, 1.9f * r).withCentre (c));
        }
        // Hover above 2% darkens a slightly smaller ellipse, up to 35% at full hover.
        if (hover > 0.02f)
        {
            g.setColour (juce::Colours::black.withAlpha (0.35f * hover));
            g.fillEllipse (juce::Rectangle<float> (2.0f * r, 1.7f * r).withCentre (c));
        }
    }
}

void PanelPainter9::drawPlates (juce::Graphics& g) const
{
    for (const auto& p : view.plates)
        if (view.plateHeld (p.index))
        {
            const auto r = p.rect.reduced (1.0f);
            g.setColour (juce::Colour (0x38FFD29A));
            g.fillRoundedRectangle (r, 2.0f);
            g.setColour (juce::Colour (0xCCFFB040));
            g.drawRoundedRectangle (r, 2.0f, 1.4f);
        }
}

juce::String PanelPainter9::displayValue() const
{
    const auto& page = PanelModel9::page (state.kbPage);
    // SEQ RECORD has no setting: while recording it shows the recorded length out of 16, otherwise
    // the prompt.
    if (page.settingId == nullptr)
    {
        if (view.proc.display().seqRecording())
            return "REC " + juce::String (view.proc.display().keySeqLength()) + "/16";
        return "press enc";
    }
    const int i = extIndex9 (page.settingId);
    // An id missing from the settings table shows nothing rather than reading past it.
    if (i < 0)
        return {};
    return formatExt9 (extParams9()[(size_t) i], view.proc.extValue (page.settingId));
}

void PanelPainter9::drawDisplay (juce::Graphics& g) const
{
    const auto& rect = view.model.displayRect;
    if (rect.isEmpty() || !g.clipRegionIntersects (rect.getSmallestIntegerContainer().expanded (2)))
        return;
    // The label takes the top 48% of the inset area and the value the rest, with the font at 36%
    // of the inset height: an inner height of 20 px gives a 9.6 px label line and a 7.2 px font.
    const auto inner = rect.reduced (2.0f, 1.5f);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 0.36f * inner.getHeight(), juce::Font::bold));
    auto lines = inner;
    const auto top = lines.removeFromTop (inner.getHeight() * 0.48f);
    g.setColour (juce::Colour (0xE69FE1FF));
    g.drawText (PanelModel9::page (state.kbPage).label, top, juce::Justification::centredLeft, false);
    g.setColour (juce::Colours::white);
    // The value is upper-cased and cut to 14 characters.
    g.drawText (displayValue().toUpperCase().substring (0, 14), lines, juce::Justification::centredLeft, false);
}

juce::String PanelPainter9::cartridgeText() const
{
    const auto names = panelChoices9 (P9::fx_cart_l);
    // Both slots are read as choice indices into the left slot's names.
    const int left = (int) view.proc.panelValue (P9::fx_cart_l);
    const int right = (int) view.proc.panelValue (P9::fx_cart_r);
    const auto l = names[left].toUpperCase(); // out of range reads as empty
    // One name when both slots hold the same choice, otherwise "LEFT / RIGHT".
    if (left == right)
        return l;
    return l + " / " + names[right].toUpperCase();
}

void PanelPainter9::drawCartridge (juce::Graphics& g) const
{
    const auto& slot = view.model.slotRect;
    if (slot.isEmpty() || !g.clipRegionIntersects (slot.getSmallestIntegerContainer().expanded (2)))
        return;
    const float px = view.assets.pxmm;
    // The label is inset 1.1 mm at the sides and 1 mm top and bottom; its text stays on one line
    // and may be squeezed to 70% of its width.
    const auto label = slot.reduced (1.1f * px, 1.0f * px);
    g.setColour (juce::Colour (0xFFE8E2D4));
    g.fillRoundedRectangle (label, 1.5f);
    g.setColour (juce::Colour (0xFF1A1A1A));
    g.setFont (col9::font (0.42f * label.getHeight(), true));
    g.drawFittedText (cartridgeText(), label.reduced (2.0f).getSmallestIntegerContainer(), juce::Justification::centred,
                      1, 0.7f);
}

void PanelPainter9::drawControls (juce::Graphics& g)
{
    const auto& a = view.assets;
    for (size_t i = 0; i < view.ctls.size(); ++i)
    {
        const auto& c = view.ctls[i];
        // Each control is tested against the clip through the view's bounds for it.
        if (!g.clipRegionIntersects (view.ctlBounds (c).getSmallestIntegerContainer()))
            continue;
        const float value = c.value();
        if (c.kind == CtlKind9::knob)
        {
            const auto it = a.knobs.find (c.spriteKey);
            // A knob whose sprite key is missing from the assets draws nothing.
            if (it == a.knobs.end())
                continue;
            const auto& s = it->second;
            sprites.draw (g, s, a.project (c.x, c.y, 0.0f), view.knobFrame (c, s.frames));
        }
        else if (c.kind == CtlKind9::button)
        {
            // A momentary button is lit only while it is the pressed control, a latching one while
            // its value is above 0.5; an unlit button, or one with no sprite, draws nothing.
            const bool lit = c.momentary ? state.pressed == (int) i : value > 0.5f;
            const auto it = a.buttons.find (c.spriteKey);
            if (!lit || it == a.buttons.end())
                continue;
            // Red buttons are projected 1 mm up, the others at the panel.
            sprites.draw (g, it->second, a.project (c.x, c.y, c.colour == "red" ? 1.0f : 0.0f), 0);
        }
        else
        {
            // Toggles are always drawn, with the sprite the view picks for the control.
            sprites.draw (g, view.toggleSprite (c), a.project (c.x, c.y, 0.0f), 0);
        }
    }
}

void PanelPainter9::drawDroneKeys (juce::Graphics& g)
{
    const auto& a = view.assets;
    for (const auto& k : view.dkeys)
        if (view.droneKeyDown (k.key))
        {
            sprites.draw (g, a.dkey, a.project (k.x, k.y, 0.0f), 0);
            glow (g, a.project (k.x, k.y - 7.6f, 4.3f), juce::Colour (0xFFFF3020), 1.0f);
        }
}

void PanelPainter9::drawJoystick (juce::Graphics& g)
{
    // An empty joystick box, from a layout with no joystick, draws nothing.
    if (view.model.joyRect.isEmpty())
        return;
    sprites.draw (g, view.assets.joy, view.joyCapPoint(), 0);
}

void PanelPainter9::drawCables (juce::Graphics& g)
{
    // Each rope keeps its drawn path until it moves: a paint makes none.
    const bool dragging = state.dragging;
    // A see-through look draws the ropes (their shadows, then their bodies)
    // into a layer laid over the panel at that opacity, so a rope's outline,
    // colour and highlight blend as one; the plugs stay solid, marking where
    // each cable is plugged.
    const float alpha = state.look.alpha();
    bool anyShown = false;
    // A see-through look needs a layer only when some rope's dirty bounds, or the dragged rope's,
    // meet the clip; otherwise no layer is opened.
    if (alpha < 1.0f)
    {
        const auto clip = g.getClipBounds();
        for (const auto& c : state.cables)
            anyShown = anyShown || clip.intersects (c.dirtyBounds().getSmallestIntegerContainer());
        anyShown = anyShown || (dragging && clip.intersects (state.dragRope.dirtyBounds().getSmallestIntegerContainer()));
    }
    const bool layered = alpha < 1.0f && anyShown;

    if (layered)
        g.beginTransparencyLayer (alpha);
    for (const auto& c : state.cables)
        drawCable (g, c.shape(), c.colour, true);
    if (dragging)
        drawCable (g, state.dragRope.shape(), state.dragColour, true);
    if (layered)
        g.endTransparencyLayer();

    // The plugs are drawn between the two rope passes, solid and outside any layer: the shadows
    // fall under them and the rope bodies are drawn over them.
    for (const auto& c : state.cables)
    {
        drawPlug (g, c.from, c.colour);
        drawPlug (g, c.to, c.colour);
    }
    if (dragging)
        drawPlug (g, state.dragFrom, state.dragColour);

    if (layered)
        g.beginTransparencyLayer (alpha);
    for (const auto& c : state.cables)
        drawCable (g, c.shape(), c.colour, false);
    if (dragging)
        drawCable (g, state.dragRope.shape(), state.dragColour, false);
    if (layered)
        g.endTransparencyLayer();
    // The lifted plug is drawn last, at the view's lifted-plug point, above every rope.
    if (dragging)
    {
        sprites.draw (g, view.plugSprite (state.dragColour), view.liftedPlugPoint(), 0, 1.06f);
    }
}

void PanelPainter9::drawLearnMark (juce::Graphics& g) const
{
    const auto* c = view.learnCtl();
    // Nothing is drawn when no control is waiting for a MIDI CC or its mark lies outside the clip.
    if (c == nullptr || !g.clipRegionIntersects (view.learnMarkArea (*c).getSmallestIntegerContainer()))
        return;
    // As on the settings page: a red frame, and "CC ?" on a dark tag that
    // reads on every panel colour.
    const juce::Colour red (col9::kLearnRed);
    g.setColour (red);
    g.drawRoundedRectangle (view.learnFrame (*c), 4.0f, 1.6f);
    const auto tag = view.learnTag (*c);
    g.setColour (juce::Colour (0xE6161617));
    g.fillRoundedRectangle (tag, 3.0f);
    g.setColour (red);
    g.setFont (col9::font (9.0f, true));
    g.drawText ("CC ?", tag, juce::Justification::centred, false);
}

void PanelPainter9::drawFocusRing (juce::Graphics& g) const
{
    // A focus index of kNone, or any index outside ctls, gives a null control and no ring.
    const auto* c = view.model.ctl (state.focused);
    if (c == nullptr || !g.clipRegionIntersects (PanelFocus9::ringArea (*c).getSmallestIntegerContainer()))
        return;
    // A dark halo under a warm line: it reads on the cream and on the black panel.
    const auto r = PanelFocus9::ring (*c);
    // Toggles get a rounded rectangle, knobs and buttons an ellipse, each stroked twice: a 3.6 px
    // band, then a 1.8 px line on top.
    const bool round = c->kind != CtlKind9::toggle;
    auto outline = [&] (float width)
    {
        if (round)
            g.drawEllipse (r, width);
        else
            g.drawRoundedRectangle (r, 4.0f, width);
    };
    g.setColour (juce::Colour (0x99000000));
    outline (3.6f);
    g.setColour (juce::Colour (0xFFFFC040));
    outline (1.8f);
}

void PanelPainter9::drawBubble (juce::Graphics& g) const
{
    const auto shown = view.readout();
    // Nothing is drawn when the view has no readout to show.
    if (!shown)
        return;
    const auto r = view.readoutRect (*shown);
    if (!g.clipRegionIntersects (r.getSmallestIntegerContainer()))
        return;
    g.setColour (juce::Colour (0xF0161617));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (juce::Colour (0xFF3A3A3D));
    g.drawRoundedRectangle (r, 5.0f, 1.0f);
    g.setFont (col9::font (11.0f, true));
    g.setColour (juce::Colour (0xFFB9B6AD));
    // The name sits in a 20 px band starting 2 px below the top; the value band starts 18 px down,
    // so the two bands overlap by 4 px.
    g.drawText (shown->name, r.withTrimmedTop (2.0f).withHeight (20.0f), juce::Justification::centred, false);
    g.setFont (col9::font (13.0f, true));
    g.setColour (juce::Colours::white);
    g.drawText (shown->value, r.withTrimmedTop (18.0f), juce::Justification::centred, false);
}

} // namespace nv
