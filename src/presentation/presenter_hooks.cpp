/*
 * Holds two optional query callbacks, each null until its setter is called; setting null removes
 * one again.
 */
#include "presentation/presenter_hooks.h"

namespace {
PresenterQuery g_hires = nullptr;
PresenterQuery g_side_panel = nullptr;
}  // namespace

void set_hires_callback(PresenterQuery q) { g_hires = q; }
void set_side_panel_callback(PresenterQuery q) { g_side_panel = q; }
PresenterQuery hires_callback() { return g_hires; }
PresenterQuery side_panel_callback() { return g_side_panel; }
