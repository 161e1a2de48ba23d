#pragma once
// The window of zintavor: the device that shows the screen model in an SDL window, at 4:3
// as a CRT showed every mode, and feeds it the keys a PC keyboard gave.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/screen_model.h"

namespace zin {

class SdlWindow final : public Device {
 public:
  // Pixels computed so far by the renderer, for the title; may be null.
  using PixelCounter = std::uint64_t (*)();

  // Opens the window, or gives null and the reason (no display, ...) in `error`.
  static std::unique_ptr<SdlWindow> open(PixelCounter pixels_computed, std::string* error);
  ~SdlWindow() override;

  void wait_for_key() override;
  void poll() override;
  void mode_changed() override;
  void output(std::string_view bytes) override;

  // Shows the screen as it is now, as the window does once per frame while drawing.
  void show();

  struct Impl;

 private:
  explicit SdlWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zin
