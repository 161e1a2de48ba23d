#pragma once
// What the program's state says about the picture on the screen, kept with saved images so
// that they can be drawn again.
#include "pc/screen_model.h"

zin::PictureText describe_picture();
