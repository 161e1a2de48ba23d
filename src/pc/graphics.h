#pragma once
// The DOS graphics library the program draws with, kept in the screen model.
// Every operation that needs open graphics ends the process with the library's fatal
// message (status 255) when called while graphics are closed.

enum WriteModes { COPY_PUT = 0, XOR_PUT = 1 };
enum FillPatterns { EMPTY_FILL = 0, SOLID_FILL = 1 };

// Registers a loadable driver by name (first 8 characters, trailing blanks cut, upper-cased)
// and returns its number; the same name again returns the same number.
int installuserdriver(const char* name, int (*detect)(void));
// Opens graphics with the driver file <NAME>.BGI found in path ("" = current directory).
// On failure graphics stay closed and nothing is printed.
void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
void closegraph();
int getmaxx();
int getmaxy();
// Off the screen: 0.
unsigned getpixel(int x, int y);
void putpixel(int x, int y, int color);
// Colours keep their low 8 bits. putpixel and bar copy; only lines follow the write mode.
void setcolor(int color);
void rectangle(int left, int top, int right, int bottom);
void setfillstyle(int pattern, int color);
void bar(int left, int top, int right, int bottom);
void setwritemode(int mode);
// Each component keeps its low 6 bits, as the VGA DAC does; an index outside 0..255 is
// ignored. An opening starts from the VGA's own 256-colour start-up palette.
void setrgbpalette(int colornum, int red, int green, int blue);
