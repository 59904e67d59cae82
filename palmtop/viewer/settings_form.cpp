#include "palmtop/viewer/settings_form.h"

#include <algorithm>

#include "shared/settings.h"

namespace palmdex {

static_assert(kViewerKeyLabels.size() == 90);

namespace {

constexpr std::int16_t kCellWidth = 10;
constexpr std::uint8_t kCharFunctionKey = 0x00;
constexpr std::uint8_t kLastDigit = 0x39;

// The form's own key labels: "Cancel" over F9 and "OK" over F10.
constexpr std::string_view kFormKeyLabels =
    "                                                             Cancel   OK                  ";
static_assert(kFormKeyLabels.size() == 90);

struct SettingsFieldLayout {
  FieldKind kind;
  std::int16_t x;
  std::int16_t y;
  int length;
  std::string_view label;
};

constexpr std::array<SettingsFieldLayout, 9> kSettingsFields = {{
    {FieldKind::kTextBox, 16, 50, 25, "1)"},
    {FieldKind::kTextBox, 16, 70, 25, "2)"},
    {FieldKind::kTextBox, 16, 90, 25, "3)"},
    {FieldKind::kTextBox, 16, 110, 25, "4)"},
    {FieldKind::kTextBox, 320, 50, 25, "5)"},
    {FieldKind::kTextBox, 320, 70, 25, "6)"},
    {FieldKind::kTextBox, 320, 90, 25, "7)"},
    {FieldKind::kTextBox, 320, 110, 25, "8)"},
    {FieldKind::kDigitBox, 16, 130, 2, "Min. chars per word:"},
}};
constexpr int kDateField = 10;
constexpr int kMinLengthField = 9;
constexpr std::string_view kDateLabel = "Date in index word (use SPACEBAR)";

constexpr std::int16_t kOkX = 535;
constexpr std::int16_t kOkY = 130;
constexpr std::int16_t kCancelX = 535;
constexpr std::int16_t kCancelY = 160;

FormField& field_at(Form& form, int number) {
  return form.fields[static_cast<std::size_t>(number)];
}
const FormField& field_at(const Form& form, int number) {
  return form.fields[static_cast<std::size_t>(number)];
}

std::int16_t offset_x(std::int16_t x, int cells) {
  return static_cast<std::int16_t>(x + kCellWidth * cells);
}

void highlight_button(Toolkit& toolkit, std::int16_t bx, std::int16_t by) {
  toolkit.invert_rectangle(static_cast<std::int16_t>(bx + 3), static_cast<std::int16_t>(by + 3),
                           static_cast<std::int16_t>(bx + 77), static_cast<std::int16_t>(by + 22));
}

bool is_enter(const Toolkit& toolkit) {
  return toolkit.last_key_code() == kKeyCodeEnter || toolkit.last_character() == kCharEnter;
}

std::uint8_t edit_check_box(Toolkit& toolkit, FormField& field) {
  const std::int16_t x = field.value_x;
  const std::int16_t y = field.y;
  const auto band_x2 = offset_x(x, field.max_length);
  const auto band_y2 = static_cast<std::int16_t>(y + 10);
  toolkit.set_rule(kRuleText);
  toolkit.text_cursor_off();
  toolkit.invert_rectangle(x, y, band_x2, band_y2);
  for (;;) {
    toolkit.read_key();
    const std::uint8_t c = toolkit.last_character();
    const std::uint8_t code = toolkit.last_key_code();
    if (c == kCharTab || c == kCharEsc || code == kKeyCodeEnter || code == kKeyCodeF9 ||
        code == kKeyCodeF10) {
      toolkit.invert_rectangle(x, y, band_x2, band_y2);
      break;
    }
    if (c == kCharBlank) {
      toolkit.set_rule(kRuleText);
      const bool set = field.text[0] != 0;
      draw_check_mark(toolkit, static_cast<std::int16_t>(x - 20), static_cast<std::int16_t>(y - 2),
                      set ? 0 : 1);
      field.text[0] = set ? 0 : 1;
    }
  }
  toolkit.text_cursor_off();
  return toolkit.last_key_code();
}

// True for the characters a text box takes from the keyboard (a digit box takes fewer).
bool taken_by_box(FieldKind kind, std::uint8_t c) {
  if (kind == FieldKind::kDigitBox && c > kLastDigit) return false;
  return (c >= 0x20 && c <= 0x7F) || c == kCharFunctionKey || c == kCharBackspace ||
         c == kCharTab || c == kCharEnter || c == kCharEsc;
}

std::uint8_t edit_text_box(Toolkit& toolkit, FormField& field) {
  const std::int16_t x = field.value_x;
  const std::int16_t y = field.y;
  const std::size_t max = field.max_length;
  // Never past the field's buffer, whatever length it was given.
  std::size_t n = std::min<std::size_t>(field.current_length, kFieldTextSize - 1);
  toolkit.set_rule(kRuleText);
  for (;;) {
    toolkit.text_cursor_on(static_cast<std::int16_t>(offset_x(x, static_cast<int>(n)) - 2), y);
    field.edit_length = static_cast<std::uint8_t>(n);
    field.text[n] = '\0';
    std::uint8_t c = 0;
    do {
      toolkit.read_key();
      c = toolkit.last_character();
    } while (!taken_by_box(field.kind, c));
    if (c == kCharEsc || c == kCharEnter || c == kCharTab || c == kCharFunctionKey) break;
    if (c == kCharBackspace) {
      if (n > 0) {
        toolkit.draw_text(offset_x(x, static_cast<int>(n) - 1), y, " ");
        --n;
      }
    } else if (n < max && n < kFieldTextSize - 1) {
      const char shown[] = {static_cast<char>(c), '\0'};
      toolkit.draw_text(offset_x(x, static_cast<int>(n)), y, std::string_view(shown, 1));
      field.text[n] = static_cast<char>(c);
      ++n;
    }
  }
  toolkit.text_cursor_off();
  return toolkit.last_key_code();
}

}  // namespace

void add_field(Toolkit& toolkit, Form& form, int number, FieldKind kind, std::int16_t x,
               std::int16_t y, int length, std::string_view label) {
  FormField& field = field_at(form, number);
  toolkit.set_font(kFont10x11);
  auto value_x = static_cast<std::int16_t>(x + kCellWidth * static_cast<int>(label.size()) + 11);
  field = FormField{};
  if (kind == FieldKind::kCheckBox) {
    toolkit.draw_rectangle(x, static_cast<std::int16_t>(y - 2), static_cast<std::int16_t>(x + 14),
                           static_cast<std::int16_t>(y + 10), RectFill::kOutline);
    x = static_cast<std::int16_t>(x + 20);
    value_x = x;
    field.text[0] = 0;
    if (length != 0) {
      draw_check_mark(toolkit, static_cast<std::int16_t>(x - 20), static_cast<std::int16_t>(y - 2),
                      1);
      field.text[0] = 1;
    }
  } else {
    toolkit.set_line_style(kLineDotted);
  }
  toolkit.draw_text(x, y, label);
  field.kind = kind;
  field.value_x = value_x;
  field.y = y;
  field.max_length =
      static_cast<std::uint16_t>(kind == FieldKind::kCheckBox ? label.size() : std::size_t(length));
  field.current_length = 0;
  field.edit_length = 0;
  if (kind != FieldKind::kCheckBox) {
    toolkit.draw_rectangle(static_cast<std::int16_t>(value_x - 3), static_cast<std::int16_t>(y - 2),
                           static_cast<std::int16_t>(value_x + kCellWidth * (length + 1) + 1),
                           static_cast<std::int16_t>(y + 12), RectFill::kOutline);
    field.text[0] = '\0';
  }
  toolkit.set_line_style(kLineSolid);
}

void set_field_text(Form& form, int number, std::string_view value) {
  FormField& field = field_at(form, number);
  const std::size_t n = std::min(value.size(), kFieldTextSize - 1);
  std::copy_n(value.begin(), n, field.text.begin());
  field.text[n] = '\0';
  field.current_length = static_cast<std::uint16_t>(n);
  field.edit_length = static_cast<std::uint8_t>(n);
}

std::string field_text(const Form& form, int number) {
  const FormField& field = field_at(form, number);
  const auto end = std::find(field.text.begin(), field.text.end(), '\0');
  return std::string(field.text.begin(), end);
}

std::uint8_t field_checked(const Form& form, int number) {
  return static_cast<std::uint8_t>(field_at(form, number).text[0]);
}

std::uint8_t edit_field(Toolkit& toolkit, Form& form, int number) {
  FormField& field = field_at(form, number);
  if (field.kind == FieldKind::kCheckBox) return edit_check_box(toolkit, field);
  return edit_text_box(toolkit, field);
}

int run_form(Toolkit& toolkit, Form& form, int count, std::int16_t ok_x, std::int16_t ok_y,
             std::int16_t cancel_x, std::int16_t cancel_y) {
  draw_form_buttons(toolkit, ok_x, ok_y, cancel_x, cancel_y);
  toolkit.set_rule(kRuleText);
  for (int f = 1; f <= count; ++f) {
    const FormField& field = field_at(form, f);
    if (field.current_length > 0) toolkit.draw_text(field.value_x, field.y, field_text(form, f));
  }

  int f = 1;
  for (;;) {
    const std::uint8_t code = edit_field(toolkit, form, f);
    FormField& field = field_at(form, f);
    field.current_length = field.edit_length;

    if (code == kKeyCodeTab || code == kKeyCodeEnter) {
      ++f;
      if (f > count) {
        highlight_button(toolkit, ok_x, ok_y);
        if (toolkit.last_character() == kCharEnter) return 1;
        // OK is highlighted: Enter or F10 accept, Esc or F9 cancel, Tab goes on to Cancel.
        // Any other key is passed over.
        bool back_to_first_field = false;
        while (!back_to_first_field) {
          toolkit.read_key();
          if (is_enter(toolkit) || toolkit.last_key_code() == kKeyCodeF10) return 1;
          if (toolkit.last_character() == kCharEsc || toolkit.last_key_code() == kKeyCodeF9) {
            return 0;
          }
          if (toolkit.last_character() != kCharTab) continue;
          highlight_button(toolkit, ok_x, ok_y);
          highlight_button(toolkit, cancel_x, cancel_y);
          // Cancel is highlighted: Enter, Esc or F9 cancel, F10 accepts, Tab returns to field 1.
          for (;;) {
            toolkit.read_key();
            if (is_enter(toolkit) || toolkit.last_character() == kCharEsc ||
                toolkit.last_key_code() == kKeyCodeF9) {
              return 0;
            }
            if (toolkit.last_key_code() == kKeyCodeF10) {
              highlight_button(toolkit, cancel_x, cancel_y);
              highlight_button(toolkit, ok_x, ok_y);
              return 1;
            }
            if (toolkit.last_character() == kCharTab) {
              highlight_button(toolkit, cancel_x, cancel_y);
              f = 1;
              back_to_first_field = true;
              break;
            }
          }
        }
        continue;
      }
    }
    if (toolkit.last_key_code() == kKeyCodeF10) {
      highlight_button(toolkit, ok_x, ok_y);
      return 1;
    }
    if (toolkit.last_key_code() == kKeyCodeF9 || toolkit.last_character() == kCharEsc) {
      highlight_button(toolkit, cancel_x, cancel_y);
      return 0;
    }
  }
}

void draw_form_buttons(Toolkit& toolkit, std::int16_t ok_x, std::int16_t ok_y,
                       std::int16_t cancel_x, std::int16_t cancel_y) {
  struct Button {
    std::int16_t x;
    std::int16_t y;
    std::string_view label;
    std::int16_t label_dx;
  };
  const std::array<Button, 2> buttons = {
      {{ok_x, ok_y, "OK", 29}, {cancel_x, cancel_y, "Cancel", 11}}};
  for (const Button& b : buttons) {
    for (std::int16_t i = 0; i < 3; ++i) {
      toolkit.draw_rectangle(static_cast<std::int16_t>(b.x + i), static_cast<std::int16_t>(b.y + i),
                             static_cast<std::int16_t>(b.x + 80 - i),
                             static_cast<std::int16_t>(b.y + 25 - i), RectFill::kOutline);
    }
    toolkit.draw_text(static_cast<std::int16_t>(b.x + b.label_dx),
                      static_cast<std::int16_t>(b.y + 8), b.label);
  }
  toolkit.set_colour(0);
  toolkit.set_rule(kRuleReplace);
  for (const Button& b : buttons) {
    const auto right = static_cast<std::int16_t>(b.x + 80);
    const auto bottom = static_cast<std::int16_t>(b.y + 25);
    toolkit.draw_point(b.x, b.y);
    toolkit.draw_point(right, b.y);
    toolkit.draw_point(b.x, bottom);
    toolkit.draw_point(right, bottom);
  }
  toolkit.set_colour(1);
}

void draw_check_mark(Toolkit& toolkit, std::int16_t x, std::int16_t y, std::uint16_t colour) {
  auto at = [](std::int16_t base, int d) { return static_cast<std::int16_t>(base + d); };
  toolkit.set_colour(colour);
  toolkit.set_line_style(kLineSolid);
  toolkit.set_rule(kRuleReplace);
  toolkit.draw_point(at(x, 1), at(y, 1));
  toolkit.draw_line(at(x, 2), at(y, 1), at(x, 12), at(y, 11));
  toolkit.draw_point(at(x, 13), at(y, 11));
  toolkit.draw_point(at(x, 1), at(y, 11));
  toolkit.draw_line(at(x, 2), at(y, 11), at(x, 12), at(y, 1));
  toolkit.draw_point(at(x, 13), at(y, 1));
  toolkit.set_colour(1);
}

void settings_form(Toolkit& toolkit, const std::filesystem::path& dir) {
  Form form;
  toolkit.open_window(kSlotSettings, kFrameDouble, 5, 10, 630, 190, "Palmdex konfiguration");
  toolkit.draw_key_bar(kFormKeyLabels);
  toolkit.draw_text(16, 30, "Database directorys:");

  for (std::size_t i = 0; i < kSettingsFields.size(); ++i) {
    const SettingsFieldLayout& layout = kSettingsFields[i];
    add_field(toolkit, form, static_cast<int>(i) + 1, layout.kind, layout.x, layout.y,
              layout.length, layout.label);
  }
  // Lines 0-7 pair with default kinds 0-3 (so that 4-7 default to empty), line 8 with kind 4.
  for (int f = 1; f <= kMinLengthField; ++f) {
    const int line = f - 1;
    const int kind = line == 8 ? 4 : line % 4;
    set_field_text(form, f, read_setting(dir, line, kind));
  }
  const bool date_on = read_setting(dir, 9, 5) == "1";
  add_field(toolkit, form, kDateField, FieldKind::kCheckBox, 16, 150, date_on ? 1 : 0, kDateLabel);

  const int result = run_form(toolkit, form, kDateField, kOkX, kOkY, kCancelX, kCancelY);

  toolkit.draw_key_bar(kViewerKeyLabels);
  toolkit.close_window(kSlotSettings);
  if (result == 1) {
    std::array<std::string, kPatternCount> patterns;
    for (int f = 1; f <= kPatternCount; ++f) {
      patterns[static_cast<std::size_t>(f) - 1] = field_text(form, f);
    }
    write_settings(dir, patterns, field_text(form, kMinLengthField),
                   field_checked(form, kDateField) == 1);
  }
  toolkit.set_rule(kRuleText);
}

}  // namespace palmdex
