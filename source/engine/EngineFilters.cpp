// The filter pair inside the engine's sub-step.

#include "engine/Engine9.h"

namespace nv
{

void Engine9::setupFilters()
{
    FilterControls9& c = filterControls;
    c.freqL = panel[flt_freq_l];
    c.resL = panel[flt_res_l];
    c.modL = panel[flt_mod_l];
    c.bandPassL = panel[flt_bp_l];
    c.freqR = panel[flt_freq_r];
    c.resR = panel[flt_res_r];
    c.modR = panel[flt_mod_r];
    c.bandPassR = panel[flt_bp_r];
    c.link = panel[flt_link];
    c.gain = panel[flt_gain];
    c.dist = panel[flt_dist];
    c.mismatch = mismatch;
    filters.setControls (c, osRate);
}

void Engine9::takeFilterInputs (float inL, float inR, float (&in)[4])
{
    // flt_cvr follows flt_cvl's cable until a cable of its own is plugged.
    // The filter pair runs on these later in render() (Filter9::begin and
    // finish), with the CV as the jacks stand at this point of the sub-step.
    in[0] = inL;
    in[1] = inR;
    in[2] = jack (jk9::flt_cvl);
    in[3] = jack (jk9::flt_cvr);
}

} // namespace nv
