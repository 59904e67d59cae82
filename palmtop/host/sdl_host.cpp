#include "palmtop/host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "palmtop/face/toolkit.h"
#include "palmtop/host/emulated_machine.h"
#include "palmtop/host/key_names.h"
#include "shared/cp850.h"

namespace palmdex {

namespace {

// The LCD: dark pixels on a greyish green ground, with a margin of ground around the screen.
constexpr std::uint32_t kGround = 0xFFA9B89A;
constexpr std::uint32_t kFlashGround = 0xFFD6E2C8;
constexpr std::uint32_t kInk = 0xFF1E2A22;
constexpr int kMargin = 8;
constexpr Uint32 kFrameMs = 16;
constexpr Uint32 kFlashMs = 120;
// Keys delivered after the window was closed before the program is ended outright.
constexpr int kCloseKeysBeforeEnd = 24;

// The palmtop key for a PC key that gives no text: function, cursor and editing keys.
std::optional<Key> key_for_keysym(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F10) return function_key(static_cast<int>(sym - SDLK_F1) + 1);
  switch (sym) {
    case SDLK_ESCAPE: return kKeyEsc;
    case SDLK_BACKSPACE: return kKeyBackspace;
    case SDLK_TAB: return kKeyTab;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return kKeyEnter;
    case SDLK_HOME: return kKeyHome;
    case SDLK_END: return kKeyEnd;
    case SDLK_UP: return kKeyUp;
    case SDLK_DOWN: return kKeyDown;
    case SDLK_LEFT: return kKeyLeft;
    case SDLK_RIGHT: return kKeyRight;
    case SDLK_PAGEUP: return kKeyPgUp;
    case SDLK_PAGEDOWN: return kKeyPgDn;
    case SDLK_DELETE: return kKeyDel;
    default: return std::nullopt;
  }
}

// True when the video driver that SDL started shows nothing (offscreen, dummy) and SDL_VIDEODRIVER
// did not name it: with no display SDL falls back to such a driver by itself, and the viewer
// would then wait for keys that nobody can type. `wanted` is SDL_VIDEODRIVER, a comma-separated
// list of driver names, or null.
bool invisible_driver_not_asked_for(const char* driver, const char* wanted) {
  if (driver == nullptr) return false;
  const std::string_view name = driver;
  if (name != "offscreen" && name != "dummy") return false;
  std::string_view list = wanted != nullptr ? wanted : "";
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (item.size() == name.size() && SDL_strncasecmp(item.data(), name.data(), name.size()) == 0)
      return false;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return true;
}

// Without XDG_RUNTIME_DIR (and no absolute WAYLAND_DISPLAY) no Wayland display can be reached,
// and SDL's Wayland driver would only print the client library's complaint about it while SDL
// looks for a display. Unless SDL_VIDEODRIVER names the drivers, SDL is then asked to try every
// other driver it has, in its own order.
void leave_out_unreachable_wayland() {
  if (SDL_getenv("SDL_VIDEODRIVER") != nullptr) return;
  const char* runtime_dir = SDL_getenv("XDG_RUNTIME_DIR");
  const char* wayland_display = SDL_getenv("WAYLAND_DISPLAY");
  if (runtime_dir != nullptr && runtime_dir[0] != '\0') return;
  if (wayland_display != nullptr && wayland_display[0] == '/') return;
  std::string others;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string_view name = SDL_GetVideoDriver(i);
    if (name == "wayland") continue;
    if (!others.empty()) others += ',';
    others += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, others.c_str());
}

// What the viewer says when it finds no display to open its window on.
constexpr const char* kNoDisplay =
    "palmdex: cannot open a window: no display (set DISPLAY to an X display, or use "
    "palmdex-headless)\n";

class SdlFront {
 public:
  SdlFront(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture,
           EmulatedMachine& machine)
      : window_(window),
        renderer_(renderer),
        texture_(texture),
        machine_(machine),
        pixels_(static_cast<std::size_t>(kScreenWidth) * kScreenHeight) {}

  // Takes every pending event; returns true when a key was pushed to the machine.
  bool pump() {
    bool pushed = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) pushed = handle(event) || pushed;
    if (closed_ && machine_.keys_left() == 0) pushed = push_close_key() || pushed;
    if (SDL_GetTicks() - last_present_ >= kFrameMs) refresh();
    return pushed;
  }

  // Waits until a key has arrived in the machine's queue.
  void wait_key() {
    for (;;) {
      if (closed_ && machine_.keys_left() == 0) push_close_key();
      if (machine_.keys_left() > 0) break;
      refresh();
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(kFrameMs))) handle(event);
    }
  }

  void bell() {
    flash_until_ = SDL_GetTicks() + kFlashMs;
    present();
  }

  // Presents the screen when it may look different from what the window shows: drawn on, the
  // display mode set, the cursor switched or moved, or the bell's flash begun or over. A program
  // waiting for a key then costs nothing.
  void refresh() {
    const bool flash = SDL_TICKS_PASSED(flash_until_, SDL_GetTicks()) == SDL_FALSE;
    if (machine_.drawing_calls() != shown_drawing_calls_ || machine_.cursor() != shown_cursor_ ||
        machine_.display_modes().size() != shown_modes_ || flash != shown_flash_)
      present();
  }

  void present() {
    last_present_ = SDL_GetTicks();
    shown_drawing_calls_ = machine_.drawing_calls();
    shown_cursor_ = machine_.cursor();
    shown_modes_ = machine_.display_modes().size();
    const Framebuffer shown = machine_.displayed_screen();
    const bool flash = SDL_TICKS_PASSED(flash_until_, last_present_) == SDL_FALSE;
    shown_flash_ = flash;
    const std::uint32_t ground = flash ? kFlashGround : kGround;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        pixels_[static_cast<std::size_t>(y * kScreenWidth + x)] = shown.get(x, y) ? kInk : ground;
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), kScreenWidth * 4);
    SDL_SetRenderDrawColor(renderer_, static_cast<Uint8>(ground >> 16),
                           static_cast<Uint8>(ground >> 8), static_cast<Uint8>(ground), 255);
    SDL_RenderClear(renderer_);
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    // The largest integer scale that fits the window, the screen centred.
    int scale =
        std::max(1, std::min((w - 2 * kMargin) / kScreenWidth, (h - 2 * kMargin) / kScreenHeight));
    SDL_Rect target{(w - kScreenWidth * scale) / 2, (h - kScreenHeight * scale) / 2,
                    kScreenWidth * scale, kScreenHeight * scale};
    SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    SDL_RenderPresent(renderer_);
  }

 private:
  bool handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT: closed_ = true; return false;
      case SDL_KEYDOWN:
        if (const auto key = key_for_keysym(event.key.keysym.sym)) {
          machine_.push_key(*key);
          return true;
        }
        return false;
      case SDL_TEXTINPUT: {
        // SDL gives UTF-8; the palmtop's keyboard gives code page 850 characters.
        bool pushed = false;
        for (const char c : utf8_to_cp850(event.text.text)) {
          const auto code = static_cast<unsigned char>(c);
          const auto key =
              code >= 0x80 ? std::optional<Key>(Key{code, 0x00}) : key_for_character(c);
          if (key) {
            machine_.push_key(*key);
            pushed = true;
          }
        }
        return pushed;
      }
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          present();
        return false;
      default: return false;
    }
  }

  // After the window is closed: F3 (quit), then Esc and F3 by turns, so that a pop-up or the
  // settings form in the way is left first; a program that still asks for keys is ended.
  bool push_close_key() {
    if (close_keys_ >= kCloseKeysBeforeEnd) throw ProgramEnd{0};
    machine_.push_key(close_keys_ % 2 == 0 ? function_key(3) : kKeyEsc);
    ++close_keys_;
    return true;
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  EmulatedMachine& machine_;
  std::vector<std::uint32_t> pixels_;
  Uint32 last_present_ = 0;
  std::uint64_t shown_drawing_calls_ = ~std::uint64_t{0};
  std::optional<std::pair<int, int>> shown_cursor_;
  std::size_t shown_modes_ = 0;
  bool shown_flash_ = false;
  Uint32 flash_until_ = 0;
  bool closed_ = false;
  int close_keys_ = 0;
};

// The machine of the SDL front: its bell flashes the window.
class WindowMachine : public EmulatedMachine {
 public:
  void bell() override {
    EmulatedMachine::bell();
    if (front_ != nullptr) front_->bell();
  }
  void attach(SdlFront* front) { front_ = front; }

 private:
  SdlFront* front_ = nullptr;
};

// SDL started, and the window, renderer and texture as far as they were made; all released, in
// the reverse order, when the session ends.
struct SdlSession {
  SdlSession() = default;
  SdlSession(const SdlSession&) = delete;
  SdlSession& operator=(const SdlSession&) = delete;
  ~SdlSession() {
    if (texture != nullptr) SDL_DestroyTexture(texture);
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
  }
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
};

}  // namespace

int run_in_sdl_window(const std::function<int(Services&)>& program, const SdlOptions& options) {
  leave_out_unreachable_wayland();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "palmdex: cannot open a window (no display?): %s\n", SDL_GetError());
    return 1;
  }
  // From here on SDL and whatever of the window was made are released on every way out, an
  // exception from the program included.
  SdlSession session;
  if (invisible_driver_not_asked_for(SDL_GetCurrentVideoDriver(), SDL_getenv("SDL_VIDEODRIVER"))) {
    std::fputs(kNoDisplay, stderr);
    return 1;
  }
  const int scale = std::clamp(options.scale, 1, 4);
  session.window = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    kScreenWidth * scale + 2 * kMargin,
                                    kScreenHeight * scale + 2 * kMargin, SDL_WINDOW_RESIZABLE);
  if (session.window != nullptr) session.renderer = SDL_CreateRenderer(session.window, -1, 0);
  if (session.renderer != nullptr) {
    session.texture = SDL_CreateTexture(session.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
  }
  if (session.texture == nullptr) {
    std::fprintf(stderr, "palmdex: cannot open a window (no display?): %s\n", SDL_GetError());
    return 1;
  }
  SDL_StartTextInput();

  WindowMachine machine;
  machine.set_recording(false);
  machine.set_identity(options.identity);
  SdlFront front(session.window, session.renderer, session.texture, machine);
  machine.attach(&front);
  machine.set_key_poller([&front] { return front.pump(); });
  machine.set_key_wait([&front] { front.wait_key(); });

  try {
    return program(machine);
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
}

}  // namespace palmdex
