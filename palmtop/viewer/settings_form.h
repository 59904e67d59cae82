// The palmtop settings form: a small field engine (text boxes, digit boxes, a check box, an OK
// and a Cancel button, edited one after the other with Tab and Enter) and the settings screen
// built on it, which edits palmdex.cfg.
//
//   field  kind       label                                 label at   value at   max  line
//   1-4    text box   "1)".."4)"                            (16, 50+20i) (47, ..)  25   0-3
//   5-8    text box   "5)".."8)"                            (320, ..)  (351, ..)  25   4-7
//   9      digit box  "Min. chars per word:"                (16, 130)  (227, 130)  2   8
//   10     check box  "Date in index word (use SPACEBAR)"   box (16, 148), label (36, 150)  9
//
// Keys: Tab and Enter go to the next field (Enter in the check box accepts the form), F10
// accepts anywhere, F9 and Esc cancel anywhere; blank toggles the check box; Backspace deletes
// the last character of a text box.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "palmtop/toolkit.h"

namespace palmdex {

enum class FieldKind : std::uint16_t {
  kTextBox = 0,
  kDigitBox = 1,
  kCheckBox = 3,
};

inline constexpr std::size_t kFieldTextSize = 63;  // at most 62 characters and the terminator
inline constexpr int kMaxFormFields = 16;

struct FormField {
  FieldKind kind = FieldKind::kTextBox;
  std::int16_t value_x = 0;          // x of the value's first character (check box: its label)
  std::int16_t y = 0;                // top row of the field's text
  std::uint16_t max_length = 0;      // characters that may be typed (check box: label length)
  std::uint16_t current_length = 0;  // characters held
  std::uint8_t edit_length = 0;      // the length edit_field keeps while it runs
  // The value, zero-terminated; for a check box text[0] is the state, 1 set and 0 clear.
  std::array<char, kFieldTextSize> text{};
};

// The field records of one form, numbered from 1. Filled afresh each time a form opens.
struct Form {
  std::array<FormField, kMaxFormFields + 1> fields{};  // fields[0] unused
};

// Keys the form compares, as key codes (high byte of read_key) and characters (low byte).
inline constexpr std::uint8_t kKeyCodeTab = 0x0F;
inline constexpr std::uint8_t kKeyCodeEnter = 0x1C;
inline constexpr std::uint8_t kKeyCodeF9 = 0x43;
inline constexpr std::uint8_t kKeyCodeF10 = 0x44;
inline constexpr std::uint8_t kCharBackspace = 0x08;
inline constexpr std::uint8_t kCharTab = 0x09;
inline constexpr std::uint8_t kCharEnter = 0x0D;
inline constexpr std::uint8_t kCharEsc = 0x1B;
inline constexpr std::uint8_t kCharBlank = 0x20;

// Draws the field's label and box and fills in its record. Text and digit boxes get a dotted
// box for `length` characters and an empty text; for a check box, `length` is the initial state
// (non-zero: set) and the box stands at (x, y - 2) with the label 20 pixels to its right.
// Requires: 1 <= number <= kMaxFormFields.
void add_field(Toolkit& toolkit, Form& form, int number, FieldKind kind, std::int16_t x,
               std::int16_t y, int length, std::string_view label);

// The field's text becomes `value` (cut to 62 characters); current and edit length become its
// length. Nothing is drawn.
void set_field_text(Form& form, int number, std::string_view value);

// The field's text (up to its terminator).
std::string field_text(const Form& form, int number);

// The check box's state byte: 1 set, 0 clear.
std::uint8_t field_checked(const Form& form, int number);

// Lets the user edit one field until a key ends it; returns that key's key code (the toolkit's
// last key holds its character too). The edited length is left in the field's edit length.
std::uint8_t edit_field(Toolkit& toolkit, Form& form, int number);

// Draws the buttons and the values of fields 1..count, then edits the fields in turn.
// Returns 1 for OK, 0 for Cancel. While a button is highlighted, only Enter, Esc, F9, F10 and
// Tab act; every other key is read and passed over.
int run_form(Toolkit& toolkit, Form& form, int count, std::int16_t ok_x, std::int16_t ok_y,
             std::int16_t cancel_x, std::int16_t cancel_y);

// The two buttons, 81 x 26 pixels with a triple outline and rounded corners.
void draw_form_buttons(Toolkit& toolkit, std::int16_t ok_x, std::int16_t ok_y,
                       std::int16_t cancel_x, std::int16_t cancel_y);

// The check box's cross in the 15 x 13 box whose upper-left corner is (x, y): colour 1 draws
// it, colour 0 erases it. Leaves colour 1 and rule 0.
void draw_check_mark(Toolkit& toolkit, std::int16_t x, std::int16_t y, std::uint16_t colour);

// The settings screen: reads the ten lines of palmdex.cfg in `dir`, runs the form, and on OK
// rewrites the file (which fails silently when it cannot be written). Restores the screen
// beneath and the viewer's key bar; leaves the text rule in force.
void settings_form(Toolkit& toolkit, const std::filesystem::path& dir);

// The viewer's key labels, which the form puts back when it closes.
inline constexpr std::string_view kViewerKeyLabels =
    "Help   About   Quit           Konfig  View    Top   Bottom   PgUp    PgDn                 ";

}  // namespace palmdex
