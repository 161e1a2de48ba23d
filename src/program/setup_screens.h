#pragma once
// The text-mode Parameter Setup and Video Setup screens.

// Returns the key that ended the screen: 13 (Enter; graphics are then open) or 'x'.
int parameter_setup();
void video_setup();
