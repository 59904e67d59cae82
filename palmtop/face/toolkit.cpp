/*
 * Joins the C core's toolkit to C++ in both directions. A Toolkit method hands its arguments to a
 * pdx_ function together with core_; when the core needs the machine, memory, a file or output, it
 * calls back through table_, whose context leads a static function of Binding to the same Toolkit.
 * The constructor therefore fills table_ before pdx_init_toolkit receives it. Save buffers are
 * counted in buffers_ and memory_used_, and the destructor frees those still listed. The program
 * ends as a ProgramEnd exception thrown from within a core call.
 */
#include "palmtop/face/toolkit.h"

#include <algorithm>
#include <new>
#include <ostream>
#include <string>

#include "palmtop/core/stdio_files.h"
#include "shared/file.h"
#include "shared/index_pair.h"
#include "shared/plain_file.h"

namespace palmdex {

std::size_t window_save_size(int x1, int y1, int x2, int y2) {
  return static_cast<std::size_t>(::pdx_window_save_size(x1, y1, x2, y2));
}

int title_x(int x1, int x2, int length) { return ::pdx_title_x(x1, x2, length); }

namespace {

// Keeps the low 16 bits as a signed value, so a coordinate beyond the range wraps: 40000 becomes
// -25536.
std::int16_t i16(int v) { return static_cast<std::int16_t>(v); }

}  // namespace

// The core's service table entries: each calls the Services of its toolkit, or gives what the
// program's surroundings give (memory, files, standard output, the end).
struct Toolkit::Binding {
  // The context must be the Toolkit pointer that the constructor stored; every entry that uses its
  // context relies on this cast.
  static Toolkit& of(void* context) { return *static_cast<Toolkit*>(context); }
  static Services& machine(void* context) { return of(context).services_; }

  static void machine_identity(void* c, unsigned* first, unsigned* second) {
    const MachineIdentity id = machine(c).machine_identity();
    *first = id.first;
    *second = id.second;
  }
  static void system_code(void* c, unsigned code) {
    machine(c).system_code(static_cast<std::uint8_t>(code));
  }
  static unsigned read_key(void* c) {
    const Key key = machine(c).read_key();
    // Packs both halves of the key into one value, key code high and character low: code 3Bh with
    // character 0 gives 3B00h, code 1Eh with "a" gives 1E61h.
    return static_cast<unsigned>(key.key_code) << 8 | key.character;
  }
  static int key_waiting(void* c) { return machine(c).key_waiting() ? 1 : 0; }
  static void bell(void* c) { machine(c).bell(); }
  static void display_mode(void* c, unsigned mode) {
    machine(c).display_mode(static_cast<std::uint8_t>(mode));
  }
  static void fill_pattern(void* c, const unsigned char* pattern) {
    FillPattern p{};
    // Exactly 8 bytes are read from the core's pointer, so it must point to a whole pattern.
    std::copy_n(pattern, p.size(), p.begin());
    machine(c).fill_pattern(p);
  }
  static void rectangle(void* c, int x2, int y2, unsigned fill) {
    // The cast needs no table because the RectFill values are defined from the core's own FILL_
    // numbers.
    machine(c).rectangle(i16(x2), i16(y2), static_cast<RectFill>(fill));
  }
  static void line(void* c, int x2, int y2) { machine(c).line(i16(x2), i16(y2)); }
  static void point(void* c, int x, int y) { machine(c).point(i16(x), i16(y)); }
  static void move_to(void* c, int x, int y) { machine(c).move_to(i16(x), i16(y)); }
  static void colour(void* c, unsigned colour) {
    machine(c).colour(static_cast<std::uint8_t>(colour));
  }
  static void rule(void* c, unsigned rule) { machine(c).rule(static_cast<std::uint8_t>(rule)); }
  static void line_style(void* c, unsigned style) {
    machine(c).line_style(static_cast<std::uint16_t>(style));
  }
  static void get_image(void* c, int x1, int y1, int x2, int y2, void* buffer, unsigned long size) {
    // Pointer and size travel on as one span, which lets the machine compare the buffer with what
    // the rectangle needs.
    machine(c).get_image(i16(x1), i16(y1), i16(x2), i16(y2),
                         std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), size));
  }
  static void put_image(void* c, int x, int y, void* buffer, unsigned long size) {
    machine(c).put_image(
        i16(x), i16(y),
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(buffer), size));
  }
  static void text(void* c, int x, int y, const char* text) {
    machine(c).text(i16(x), i16(y), std::string_view(text));
  }
  static unsigned long get_font(void* c, unsigned code) {
    return machine(c).get_font(static_cast<std::uint16_t>(code));
  }
  static void select_font(void* c, unsigned long handle) {
    machine(c).select_font(static_cast<std::uint32_t>(handle));
  }
  static void text_cursor_on(void* c, const unsigned char* shape, int x, int y) {
    CursorShape s{};
    // Reads kCursorShapeSize bytes, so the core must pass a complete shape record.
    std::copy_n(shape, s.size(), s.begin());
    machine(c).text_cursor_on(s, i16(x), i16(y));
  }
  static void text_cursor_off(void* c) { machine(c).text_cursor_off(); }

  // Gives a zeroed buffer, or null when the limit or the heap refuses it; nothing is recorded on a
  // refusal. memory_used_ stays the sum of the sizes in buffers_.
  static void* alloc_image(void* c, unsigned long size) {
    Toolkit& tk = of(c);
    // The first test keeps the subtraction from wrapping below zero, and subtracting instead of
    // adding avoids overflow in the sum. With a limit of 1000 and 600 in use, 500 is refused
    // because 600 > 500, while 400 just fits.
    if (size > tk.memory_limit_ || tk.memory_used_ > tk.memory_limit_ - size) return nullptr;
    auto* buffer = new (std::nothrow) std::uint8_t[size]();
    if (buffer == nullptr) return nullptr;
    tk.buffers_[buffer] = size;
    tk.memory_used_ += size;
    return buffer;
  }
  static void free_image(void* c, void* buffer) {
    Toolkit& tk = of(c);
    const auto found = tk.buffers_.find(buffer);
    // A pointer that alloc_image did not give, or that was already freed, is not in the map and is
    // ignored, null included.
    if (found == tk.buffers_.end()) return;
    // The size must be taken from the entry before erase makes the iterator invalid.
    tk.memory_used_ -= found->second;
    tk.buffers_.erase(found);
    delete[] static_cast<std::uint8_t*>(buffer);
  }
  // Reading opens only regular files, and never blocks on a FIFO or a device of that name.
  static palmtop_file* open_file(void* c, const char* name, const char* mode) {
    const std::filesystem::path path = of(c).dir_ / name;
    // Only modes that begin with "r" are accepted; writing goes through save_file instead.
    if (mode[0] != 'r' || !is_plain_file(path)) return nullptr;
    // release gives up the C++ handle's ownership, so the stream stays open for the core to use
    // after this function returns.
    return pdx_file_of_stream(open_regular_file(path, mode).release());
  }
  static int save_file(void* c, const char* name, const char* bytes, unsigned length) {
    // The view is built from the length, so the bytes may include zeros and need no terminator.
    switch (save_whole_file(of(c).dir_ / name, std::string_view(bytes, length))) {
      case FileSave::saved: return SAVE_DONE;
      case FileSave::not_a_file: return SAVE_NOT_A_FILE;
      case FileSave::failed: break;
    }
    return SAVE_FAILED;
  }
  // Both files of one build, under the folder's lock; anything but two regular files is no index.
  static void open_index_files(void* c, palmtop_file** record_text, palmtop_file** word_index) {
    // Both streams come from a single call, so the core receives them as a pair and not from two
    // separate openings.
    IndexPair pair = open_index_pair(of(c).dir_);
    *record_text = pdx_file_of_stream(pair.record_text.release());
    *word_index = pdx_file_of_stream(pair.word_index.release());
  }
  static int plain_file_exists(void* c, const char* name) {
    return is_plain_file(of(c).dir_ / name) ? 1 : 0;
  }
  static void write_out(void* c, const char* text, unsigned length) {
    of(c).out_.write(text, length);
    // Flushed at once so that the text is out before a following end_program unwinds the stack.
    of(c).out_.flush();
  }
  // Control does not return to the core: the exception passes up through its C functions to
  // whichever C++ caller catches ProgramEnd.
  [[noreturn]] static void end_program(void*, int exit_code) { throw ProgramEnd{exit_code}; }
};

Toolkit::Toolkit(Services& services, std::ostream& out) : services_(services), out_(out) {
  table_.context = this;
// Each list entry serves as both the table's field name and the Binding function's name, so a new
// entry in the core's list does not compile until Binding has a function for it.
#define PALMDEX_BIND_SERVICE(entry, Name) table_.entry = &Binding::entry;
  PDX_MACHINE_SERVICES(PALMDEX_BIND_SERVICE)
#undef PALMDEX_BIND_SERVICE
  table_.alloc_image = &Binding::alloc_image;
  table_.free_image = &Binding::free_image;
  table_.open_file = &Binding::open_file;
  table_.save_file = &Binding::save_file;
  table_.open_index_files = &Binding::open_index_files;
  table_.plain_file_exists = &Binding::plain_file_exists;
  table_.write_out = &Binding::write_out;
  table_.end_program = &Binding::end_program;
  ::pdx_init_toolkit(&core_, &table_);
}

Toolkit::~Toolkit() {
  ::pdx_release_windows(&core_);
  // Runs after the core has released its windows, for buffers still listed. It deletes directly
  // instead of calling free_image, which would erase entries from the map during the loop.
  for (auto& [buffer, size] : buffers_) delete[] static_cast<std::uint8_t*>(buffer);
}

DrawingState Toolkit::drawing_state() const {
  DrawingState s;
  s.font = static_cast<std::uint16_t>(core_.state.font);
  s.rule = static_cast<std::uint16_t>(core_.state.rule);
  s.colour = static_cast<std::uint16_t>(core_.state.colour);
  s.x = i16(core_.state.x);
  s.y = i16(core_.state.y);
  s.line_style = static_cast<std::uint16_t>(core_.state.line_style);
  // A null pointer means no pattern was set yet, and the optional then stays empty. Otherwise the
  // bytes are copied, so the snapshot does not change with later settings.
  if (core_.state.fill_pattern != nullptr) {
    FillPattern p{};
    std::copy_n(core_.state.fill_pattern, p.size(), p.begin());
    s.fill_pattern = p;
  }
  return s;
}

// ---- Start and end

void Toolkit::check_machine() { ::pdx_check_machine(&core_); }
void Toolkit::enter_graphics() { ::pdx_enter_graphics(&core_); }
void Toolkit::send_system_code(std::uint8_t code) { ::pdx_send_system_code(&core_, code); }
void Toolkit::leave_program(int exit_code) {
  ::pdx_leave_program(&core_, exit_code);
  throw ProgramEnd{exit_code};  // not reached: the core's end_program throws
}

// ---- Drawing state

void Toolkit::set_font(std::uint16_t code) { ::pdx_set_font(&core_, code); }
void Toolkit::set_rule(std::uint16_t rule) { ::pdx_set_rule(&core_, rule); }
void Toolkit::set_colour(std::uint16_t colour) { ::pdx_set_colour(&core_, colour); }
void Toolkit::set_line_style(std::uint16_t style) { ::pdx_set_line_style(&core_, style); }
void Toolkit::set_fill_pattern(const FillPattern& pattern) {
  // The core remembers the pointer, not the bytes, so it is given the member copy; the caller's
  // pattern may be a temporary that is gone by the next time the core sends it.
  stored_pattern_ = pattern;
  ::pdx_set_fill_pattern(&core_, stored_pattern_.data());
}
void Toolkit::move_to(std::int16_t x, std::int16_t y) { ::pdx_move_to(&core_, x, y); }

// ---- Drawing

void Toolkit::draw_line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
  ::pdx_draw_line(&core_, x1, y1, x2, y2);
}
// A string_view need not end in a zero byte, so a std::string copy supplies one for the core. The
// copy lives until the call returns; the title, label and caption methods below do the same.
void Toolkit::draw_text(std::int16_t x, std::int16_t y, std::string_view text) {
  ::pdx_draw_text(&core_, x, y, std::string(text).c_str());
}

// ---- Keyboard

std::uint16_t Toolkit::read_key() { return static_cast<std::uint16_t>(::pdx_read_key(&core_)); }
bool Toolkit::key_waiting() { return ::pdx_key_waiting(&core_) != 0; }

// ---- Windows and bars

int Toolkit::open_window(int slot, int style, std::int16_t x1, std::int16_t y1, std::int16_t x2,
                         std::int16_t y2, std::string_view title) {
  return ::pdx_open_window(&core_, slot, style, x1, y1, x2, y2, std::string(title).c_str());
}
void Toolkit::close_window(int slot) { ::pdx_close_window(&core_, slot); }
bool Toolkit::window_open(int slot) const { return ::pdx_window_open(&core_, slot) != 0; }
void Toolkit::draw_title_bar(std::string_view text) {
  ::pdx_draw_title_bar(&core_, std::string(text).c_str());
}
void Toolkit::draw_key_bar(std::string_view labels) {
  ::pdx_draw_key_bar(&core_, std::string(labels).c_str());
}
void Toolkit::show_message(std::string_view text) {
  ::pdx_show_message(&core_, std::string(text).c_str());
}
void Toolkit::draw_pane_frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                              std::string_view caption) {
  ::pdx_draw_pane_frame(&core_, x1, y1, x2, y2, std::string(caption).c_str());
}

}  // namespace palmdex
