// The kill test's driver: starts as Tarnwick does (reading the settings, which
// also clears what an earlier, killed run left behind), then saves the settings
// over and over, cycling through every allowed record, until it is killed.
// It writes one byte to standard output when the saving begins; with
// "--start-only" it stops after the start.

#include <cstring>
#include <string>

#include <unistd.h>

#include "settings.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::filesystem::path path = argv[1];
  tarnwick::Settings settings = tarnwick::load_settings(path);
  if (argc > 2 && std::strcmp(argv[2], "--start-only") == 0) return 0;
  // Tells the kill test that the saving begins.
  if (::write(STDOUT_FILENO, "r", 1) != 1) return 3;
  // Each run starts at another record, so that consecutive runs write different texts.
  for (auto round = static_cast<unsigned long>(::getpid());; ++round) {
    settings.idle_threshold_seconds = tarnwick::IDLE_CHOICES[round % tarnwick::IDLE_CHOICES.size()];
    settings.jiggle_interval = tarnwick::JIGGLE_CHOICES[(round / 4) % tarnwick::JIGGLE_CHOICES.size()];
    tarnwick::save_settings(settings, path);
  }
}
