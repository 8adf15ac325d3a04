/*
 * Turns computer key presses into touch-plate and drone-key presses and releases. A key code maps
 * to its place in `kPlateKeys` or `kDroneKeys`. Presses set a bit in the panel's `keyPlates` or
 * `keyDroneKeys` masks and call the same plate queue and drone-key command the pointer uses.
 * Releases are found by polling every held key whenever any key changes state, and by a focus
 * listener that lets go of everything once focus leaves the window.
 */
#include "ui/panel/KeyPlayer9.h"

#include "processor/DRV9Processor.h"
#include "ui/panel/PanelView9.h"

#include <cstring>

namespace nv
{
namespace
{

// The key's place in `keys` (upper-case letters and digits), or -1.
int placeIn (const char* keys, int keyCode)
{
    // Upper-casing first lets 'x' and 'X' both find 'X', at index 2 of the plate keys.
    const int c = (int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) keyCode);
    // Zero must be refused here, because `strchr` would match the string's terminator and return
    // its index.
    if (c <= 0 || c > 127)
        return -1;
    const char* at = std::strchr (keys, c);
    return at != nullptr ? (int) (at - keys) : -1;
}

} // namespace

KeyPlayer9::KeyPlayer9 (DRV9Processor& processor, PanelView9& panelView, juce::Component& within)
    : proc (processor)
    , panel (panelView)
    , window (within)
{
    // Registered here and removed in the destructor, so the desktop never calls a destroyed
    // listener.
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

KeyPlayer9::~KeyPlayer9()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    // Releasing on destruction keeps a held key from leaving a plate or drone key sounding.
    releaseAll();
}

int KeyPlayer9::plateOf (int keyCode)
{
    return placeIn (kPlateKeys, keyCode);
}

int KeyPlayer9::droneKeyOf (int keyCode)
{
    const int i = placeIn (kDroneKeys, keyCode);
    // Drone keys count from 1: '3' sits at index 2 and gives key 3.
    return i >= 0 ? i + 1 : -1;
}

bool KeyPlayer9::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    const auto mods = key.getModifiers();
    // Returning false passes the key on, so shortcuts with modifiers and every key while the
    // switch is off still reach the host.
    if (!proc.computerKeys() || mods.isCommandDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    auto& st = panel.gestures.state();
    if (const int plate = plateOf (key.getKeyCode()); plate >= 0)
    {
        // A held key repeats: it is pressed once. A press the full queue
        // refused is not held (its release would end nothing).
        if ((st.keyPlates >> plate & 1) == 0 && panel.pushPlate (plate, kPressure))
        {
            st.keyPlates |= 1 << plate;
            panel.repaintPlate (plate);
        }
        // The key is consumed even when its plate was already held, so auto-repeat never reaches
        // the host either.
        return true;
    }
    if (const int k = droneKeyOf (key.getKeyCode()); k >= 1)
    {
        if ((st.keyDroneKeys >> (k - 1) & 1) == 0)
        {
            // The command takes a 0-based key, while the masks and repaints use bit k-1 of the
            // 1-based key.
            proc.commands().holdDroneKey (k - 1, true);
            st.keyDroneKeys |= 1 << (k - 1);
            panel.repaintDroneKey (k);
        }
        return true;
    }
    return false;
}

bool KeyPlayer9::keyStateChanged (bool, juce::Component*)
{
    const auto& st = panel.state();
    bool released = false;
    // The callback does not say which key changed, so every held plate and drone key is checked
    // against the current key state.
    for (int p = 0; p < 12; ++p)
        if ((st.keyPlates >> p & 1) != 0 && !isKeyDown (kPlateKeys[p]))
        {
            releasePlate (p);
            released = true;
        }
    for (int k = 1; k <= 6; ++k)
        if ((st.keyDroneKeys >> (k - 1) & 1) != 0 && !isKeyDown (kDroneKeys[k - 1]))
        {
            releaseDroneKey (k);
            released = true;
        }
    return released;
}

void KeyPlayer9::releaseAll()
{
    for (int p = 0; p < 12; ++p)
        if ((panel.state().keyPlates >> p & 1) != 0)
            releasePlate (p);
    for (int k = 1; k <= 6; ++k)
        if ((panel.state().keyDroneKeys >> (k - 1) & 1) != 0)
            releaseDroneKey (k);
}

void KeyPlayer9::releasePlate (int plate)
{
    panel.gestures.state().keyPlates &= ~(1 << plate);
    panel.releasePlate (plate);
    panel.repaintPlate (plate);
}

void KeyPlayer9::releaseDroneKey (int key)
{
    panel.gestures.state().keyDroneKeys &= ~(1 << (key - 1));
    // Releasing the key from the keyboard does not stop a drone key the pointer is still holding.
    if (panel.state().heldKey != key) // the pointer may still hold it
        proc.commands().holdDroneKey (key - 1, false);
    panel.repaintDroneKey (key);
}

void KeyPlayer9::globalFocusChanged (juce::Component* focused)
{
    // A null focus means focus went to no component, for example to another application.
    if (focused == nullptr || (focused != &window && !window.isParentOf (focused)))
        releaseAll();
}

} // namespace nv
