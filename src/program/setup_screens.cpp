/*
 * Runs the text menus through which the user edits the shared Parameters. The main menu is a loop
 * that redraws the whole screen from Parameters, waits for one key and acts on it, so each change
 * shows up on the next pass. The video menu is called from that loop and returns to it.
 */
#include "program/setup_screens.h"

#include "pc/console.h"
#include "pc/graphics.h"
#include "program/open_graphics.h"
#include "program/parameters.h"

// Must stay a literal of its own: a hex escape takes in all hex digits after it, so the 200 that
// follows would become part of it if written in the same literal.
#define CP437_DOT "\xF9"  // the centred dot of code page 437

namespace {

// Any non-zero flag counts as on: 0 gives 1, while 1 and 2 both give 0.
std::int16_t toggled(std::int16_t flag) { return flag == 0 ? 1 : 0; }

void write_parameter_screen() {
  clrscr();
  con_printf("     * Zintavor Parameter Setup *\n");
  // One 0xC4 (code page 437 horizontal line) per character of the title after its indent.
  con_printf(
      "     "
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\n\n");
  // Screen row 4, after the title, the rule and a blank line. The gotoxy calls in parameter_setup
  // rely on these rows and on the label width, so change them together.
  con_printf("      b.    Bailout Value            = %d\n", Parameters.bailout);
  con_printf("      i.    Maximum Iterations       = %d\n", Parameters.max_iterations);
  con_printf("      c.    Argument Coloring Method = %d\n", Parameters.argument_coloring);
  con_printf("      q.    Quickdraw Mode           = %d\n", Parameters.quickdraw);
  con_printf("      o.    Boxdraw(debug)-Mode      = %d\n", Parameters.boxdraw);
  con_printf("      v.    Select Videomode\n");
  con_printf("      r.    Reset to standard-parameters\n");
  con_printf("      p.    Fractint .MAP-Filename   = %s\n", Parameters.map_filename);
  con_printf("      <CR>  Calculate new Picture\n");
  con_printf("      x.    Exit Program\n");
}

}  // namespace

int parameter_setup() {
  for (;;) {
    write_parameter_screen();
    const int key = getch();
    switch (key) {
      case 'b':
        // Column 40 is where the value starts: the label is padded to 37 characters, then come "="
        // and a space. Typing therefore begins over the old value.
        gotoxy(40, 4);
        con_scanf_int(&Parameters.bailout);
        break;
      case 'i':
        gotoxy(40, 5);
        con_scanf_int(&Parameters.max_iterations);
        break;
      case 'c':
        Parameters.argument_coloring = toggled(Parameters.argument_coloring);
        break;
      case 'q':
        Parameters.quickdraw = toggled(Parameters.quickdraw);
        break;
      case 'o':
        Parameters.boxdraw = toggled(Parameters.boxdraw);
        break;
      case 'p':
        gotoxy(40, 11);
        // sizeof gives the buffer's full size only while map_filename is an array, not a pointer.
        con_scanf_word(Parameters.map_filename, sizeof Parameters.map_filename);
        break;
      case 'v':
        video_setup();
        break;
      case 'r':
        // The reset runs with graphics open; closegraph then brings back text mode for the next
        // redraw.
        open_graphics();
        reset_parameters();
        closegraph();
        break;
      case kEnter:
        open_graphics();
        break;
      default:
        break;
    }
    // Tested after the switch because break leaves only the switch. Enter has opened graphics by
    // now; other keys, unknown ones included, redraw the menu.
    if (key == 'x' || key == kEnter) return key;
  }
}

void video_setup() {
  clrscr();
  con_printf("     * Zintavor Video Setup *\n");
  con_printf(
      "     "
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\xC4\xC4\xC4\xC4"
      "\n\n");
  con_printf("      0.    Standard VGA    ( 320" CP437_DOT "200" CP437_DOT "256)\n");
  con_printf("      1.    Detect Supervga ( 640" CP437_DOT "350" CP437_DOT "256)\n");
  con_printf("      2.    Detect Supervga ( 640" CP437_DOT "400" CP437_DOT "256)\n");
  con_printf("      3.    Detect Supervga ( 640" CP437_DOT "480" CP437_DOT "256)\n");
  con_printf("      4.    Detect Supervga ( 800" CP437_DOT "600" CP437_DOT "256)\n");
  con_printf("      5.    Detect Supervga (1024" CP437_DOT "768" CP437_DOT "256)\n");
  con_printf("      6..10 Tseng ET3000    (same as 1..4)\n");
  con_printf("     11..15 Tseng ET4000    (same as 1..5)\n");
  con_printf("     16..20 Paradise/Cirrus (same as 1..3)\n");
  con_printf("     21..25 Video Seven     (same as 1..3)\n");
  con_printf("     26..30 Trident/Poach51 (same as 1..4)\n");
  con_printf("\n\n\tEnter a Video-Mode: ");
  // Only stores the number; no mode is set here.
  con_scanf_int(&Parameters.video_mode);
}
