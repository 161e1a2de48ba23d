#pragma once
// Opening graphics with the user driver and the selected mode, and loading the palette.
void open_graphics();
void load_palette();
