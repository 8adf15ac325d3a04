// Cables hang as ropes: a new cable sags under gravity and comes to rest,
// pinned at both plug tops, with its segments never much longer than its
// rest length allows; a cable that survives a preset load keeps its shape.

#include "PanelTestSupport.h"

#include "processor/Preset9.h"

namespace
{

class PanelRope : public PanelFixture
{
protected:
    // Ticks of 25 ms until the cable sleeps, or -1.
    int ticksToRest (const nv::PanelView9::CableView& c, int limit)
    {
        for (int i = 1; i <= limit; ++i)
        {
            tick();
            if (c.asleep())
                return i;
        }
        return -1;
    }
};

TEST_F (PanelRope, FarCableSagsThenRestsWithinAboutASecond)
{
    // Drone 1's envelope output to drone 5's CV input: across the whole panel.
    proc->setCables ({ { jack ("d1_env"), jack ("d5_cvin"), "red" } });
    view->rebuildCables();
    ASSERT_EQ (view->cables.size(), 1u);
    const auto& c = view->cables[0];
    const auto a = view->jackTop (c.from), b = view->jackTop (c.to);
    const float slack = a.getDistanceFrom (b) * 1.12f + 26.0f;
    EXPECT_FLOAT_EQ (c.slack, slack);
    EXPECT_FLOAT_EQ (c.energy, 1.0f);
    const float startMiddle = c.pts[10].y;

    tick();
    EXPECT_FALSE (c.asleep()) << "a new cable must move on its first tick, not freeze as its starting parabola";

    const int ticks = ticksToRest (c, 200);
    ASSERT_GT (ticks, 0) << "never came to rest";
    // With 3.5 % damping per step it takes about 1.7 s across the whole panel.
    EXPECT_LE (ticks, 80) << "rests after " << ticks * 25 << " ms";
    EXPECT_LT (c.energy, nv::PanelRope9::kSleepEnergy);

    // It hangs deeper than the starting parabola: the rope is longer than that curve.
    EXPECT_GT (c.pts[10].y, startMiddle + 5.0f);
    EXPECT_EQ (c.pts[0], a);
    EXPECT_EQ (c.pts[21], b);
    const float segment = slack / 21.0f;
    for (int i = 0; i < 21; ++i)
        EXPECT_LT (c.pts[(size_t) i].getDistanceFrom (c.pts[(size_t) i + 1]), segment * 1.05f) << "segment " << i;

    // Asleep, it is neither simulated nor repainted.
    const auto shape = c.pts;
    EXPECT_TRUE (tick().empty());
    EXPECT_EQ (c.pts, shape);
}

TEST_F (PanelRope, ShortCableStaysNearlyStraight)
{
    // Two neighbouring jacks of drone 1.
    proc->setCables ({ { jack ("d1_env"), jack ("d1_cvin"), "blue" } });
    view->rebuildCables();
    const auto& c = view->cables[0];
    ASSERT_GT (ticksToRest (c, 200), 0);
    const auto a = view->jackTop (c.from), b = view->jackTop (c.to);
    float sag = 0.0f;
    for (const auto& p : c.pts)
        sag = std::max (sag, p.y - std::max (a.y, b.y));
    EXPECT_LT (sag, 0.6f * a.getDistanceFrom (b) + 20.0f);
}

TEST_F (PanelRope, SurvivingCableKeepsItsShapeThroughAPresetLoad)
{
    const nv::Cable9 kept{ jack ("lfoa_out"), jack ("d1_cvin"), "red" };
    proc->setCables ({ kept, { jack ("ega_out"), jack ("flt_cvl"), "blue" } });
    view->rebuildCables();
    for (int i = 0; i < 10; ++i) // half way between the parabola and rest
        tick();
    const auto shape = view->cables[0].pts;
    const auto prev = view->cables[0].prev;

    nv::Preset9 preset;
    preset.name = "Two cables";
    for (int row = 0; row < nv::kPanelCount9; ++row)
        preset.panel[row] = nv::panelParam9 (row).def;
    preset.cables = { { jack ("d2_env"), jack ("vcoa_fm"), "green" }, kept };
    proc->loadPresetData (preset);
    view->rebuildCables();

    ASSERT_EQ (view->cables.size(), 2u);
    const auto& survivor = view->cables[1];
    EXPECT_EQ (survivor.from, kept.src);
    EXPECT_EQ (survivor.pts, shape);
    EXPECT_EQ (survivor.prev, prev);
    const auto& fresh = view->cables[0];
    EXPECT_FLOAT_EQ (fresh.energy, 1.0f);
    EXPECT_EQ (fresh.pts, fresh.prev);
}

} // namespace
