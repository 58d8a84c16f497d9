// The settings reader: whatever a settings file holds, reading it never fails,
// always gives allowed values, and reading only the two members agrees with
// reading the whole document.

#include <algorithm>

#include "fuzz_check.h"
#include "json.h"
#include "settings.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const Settings read = settings_from_text(text);
  fuzz::check(std::find(IDLE_CHOICES.begin(), IDLE_CHOICES.end(), read.idle_threshold_seconds) != IDLE_CHOICES.end(),
              "idle threshold outside the allowed values");
  fuzz::check(std::find(JIGGLE_CHOICES.begin(), JIGGLE_CHOICES.end(), read.jiggle_interval) != JIGGLE_CHOICES.end(),
              "jiggle interval outside the allowed values");

  Settings whole;
  try {
    whole = settings_from_data(parse_json(text));
  } catch (const JsonError&) {
    whole = Settings();
  }
  fuzz::check(read == whole, "the members reader and the whole-document reader disagree");

  // What is read is saved in the one written form, which reads back the same.
  fuzz::check(settings_from_text(settings_to_json(read)) == read, "saved settings read back differently");
  return 0;
}
